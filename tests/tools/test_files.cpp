#include "tools/test_files.h"

#include <fstream>
#include <sstream>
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
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    ::chmod(path.c_str(), mode);
}

} // namespace tests::tools