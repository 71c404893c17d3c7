// Whole files for tests: read one as it is, or write one with a mode of the test's choosing.
#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>

namespace tests::tools {

// The file's bytes; empty when it cannot be read.
std::string readFileText(const std::filesystem::path& path);

// Writes `text` to `path` (replacing it) and gives it `mode`, whatever the umask; throws
// std::runtime_error when it cannot.
void writeFileText(const std::filesystem::path& path, const std::string& text, mode_t mode);

} // namespace tests::tools