/*
 * Puts together the lines of the log and the page count and writes them to standard error,
 * ignoring failed writes so that a lost log line does not stop the job.
 */
#include "output_log.h"

#include "fd_writer.h"

#include <unistd.h>

namespace Program {
namespace {

// Indexed by the number of the OutputLevel, so the order must match the enumeration.
constexpr std::string_view kPrefixes[] = {
    "ERROR: (IPP) - ",
    "WARNING: (IPP) - ",
    "INFO: (IPP) - ",
    "DEBUG: (IPP) - ",
};

constexpr char kHexDigits[] = "0123456789ABCDEF";

// One write per line keeps lines whole when CUPS interleaves several filters' logs.
void WriteLine(std::string_view prefix, std::string_view message)
{
    std::string line;
    line.reserve(prefix.size() + message.size() + 1);
    line.append(prefix).append(message).push_back('\n');
    WriteFully(STDERR_FILENO, std::span(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()),
               OnCancel::Interrupted);
}

} // namespace

void WriteOutput(OutputLevel level, std::string_view message)
{
    const auto index = static_cast<int>(level);
    // Keeps a number cast to OutputLevel from indexing outside the prefix table.
    if (index < 0 || index > 3) {
        return;
    }
    WriteLine(kPrefixes[index], message);
}

void WritePageDone(std::uint32_t page) { WriteLine("PAGE: ", std::to_string(page) + " 1"); }

std::string FormatHexBytes(std::span<const std::uint8_t> bytes)
{
    std::string text;
    if (bytes.empty()) {
        return text;
    }
    text.reserve(bytes.size() * 3);
    for (const std::uint8_t byte : bytes) {
        if (!text.empty()) {
            text.push_back(' ');
        }
        text.push_back(kHexDigits[byte >> 4]);
        text.push_back(kHexDigits[byte & 0x0F]);
    }
    return text;
}

std::string FormatHex(std::uint64_t value, int digits)
{
    std::string text(static_cast<std::size_t>(digits), '0');
    // Fills from the right until the value or the room is used up: 0x1A with four digits gives
    // 001A, while 0x1234 with two keeps only 34.
    for (auto it = text.rbegin(); it != text.rend() && value != 0; ++it) {
        *it = kHexDigits[value & 0x0F];
        value >>= 4;
    }
    return text;
}

} // namespace Program
