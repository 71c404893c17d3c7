// The filter's log: one prefixed line per event on standard error, in the form CUPS reads.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Program {

enum class OutputLevel : int {
    Error = 0,
    Warning = 1,
    Info = 2,
    Debug = 3,
};

// Writes the level's prefix, the message and a newline to standard error in one write, at
// once. A level outside the enumeration writes nothing; write failures are not reported.
void WriteOutput(OutputLevel level, std::string_view message);

// WriteOutput at one level.
inline void Error(std::string_view message) { WriteOutput(OutputLevel::Error, message); }
inline void Warning(std::string_view message) { WriteOutput(OutputLevel::Warning, message); }
inline void Info(std::string_view message) { WriteOutput(OutputLevel::Info, message); }
inline void Debug(std::string_view message) { WriteOutput(OutputLevel::Debug, message); }

// Tells CUPS that page `page` of the job went out to the printer, as one copy: the line
// "PAGE: <page> 1", without a level prefix, by which the scheduler counts the job's pages.
void WritePageDone(std::uint32_t page);

// "1D 28 4B": two upper-case hex digits per byte, one blank between bytes.
std::string FormatHexBytes(std::span<const std::uint8_t> bytes);

// Upper-case hexadecimal of a value, zero-padded to `digits`.
std::string FormatHex(std::uint64_t value, int digits);

} // namespace Program
