// The page raster loop: one page of the raster stream becomes one label of the printer's job.
#pragma once

#include "input_stream.h"
#include "page_header.h"

#include <cstdint>
#include <span>
#include <vector>

namespace Program {

// What SendRasterData returns.
inline constexpr std::int32_t kPageHandled = 0; // the page was sent, or the input was empty
inline constexpr std::int32_t kPageFailed = -1; // failed or cancelled; Main reports a failure unless cancelled
// Ended with its reason already logged as the job's error line, and nothing more to say: input
// with bytes but no page header, a page format the printer cannot print, a failed write.
inline constexpr std::int32_t kPageFailedReported = -2;

// Reads the header and the lines of page `page` (counted from 1) from `input` and sends the
// page setup, the configuration, and the lines as blank-line runs and data lines; the first
// page also sends the job start before them and takes the stream's `format` from its sync
// word. Only pages of one bit per pixel in which a set bit is black are sent; any other page is
// refused before a byte of it goes out. The form feed and the job end are Main's.
std::int32_t SendRasterData(InputStream& input, std::uint32_t page, RasterFormat& format);

// Fits one input line to the printer line: exactly `target` bytes, left-aligned, cut or
// zero-filled at the right. `line` holds the first bytes of an input line `lineLength` bytes
// long (a longer line is only partly held in memory); the log gives that length.
std::vector<std::uint8_t> ProcessBitmapLine(std::span<const std::uint8_t> line, std::uint32_t cupsWidth,
                                            std::int32_t target, std::uint64_t lineLength);
// The same for a line held whole.
inline std::vector<std::uint8_t> ProcessBitmapLine(std::span<const std::uint8_t> line, std::uint32_t cupsWidth,
                                                   std::int32_t target)
{
    return ProcessBitmapLine(line, cupsWidth, target, line.size());
}

// True when every byte is zero (an empty line counts as blank).
bool IsEmptyLine(std::span<const std::uint8_t> bytes);

} // namespace Program
