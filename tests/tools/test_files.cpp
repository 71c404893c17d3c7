#include "tools/test_files.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

namespace tests::tools {

std::string readFileText(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void writeFileText(const std::filesystem::path& path, const std::string& text, mode_t mode)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    // A stand-in or a configuration that is not there would make a test pass or fail for nothing.
    if (!file.flush() || ::chmod(path.c_str(), mode) != 0)
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace tests::tools