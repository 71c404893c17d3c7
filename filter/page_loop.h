// The page raster loop: the first page of the raster stream becomes the printer's job.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "input_stream.h"

namespace Program {

// What SendRasterData returns.
inline constexpr std::int32_t kPageHandled = 0;  // the page was sent, or the input was empty
inline constexpr std::int32_t kPageFailed = -1;  // failed or cancelled; Main reports a failure unless cancelled
// Ended with its reason already logged as the job's error line, and nothing more to say: input
// with bytes but no page header, a page format the printer cannot print, a failed write.
inline constexpr std::int32_t kPageFailedReported = -2;

// Reads the header and the first page's lines from `input` and sends the job start, the
// configuration, and the lines as blank-line runs and data lines. Only pages of one bit per
// pixel in which a set bit is black are sent; any other page is refused before a byte goes out.
std::int32_t SendRasterData(InputStream& input);

// Fits one input line to the printer line: exactly `target` bytes, left-aligned, cut or
// zero-filled at the right.
std::vector<std::uint8_t> ProcessBitmapLine(std::span<const std::uint8_t> line, std::uint32_t cupsWidth,
                                            std::int32_t target);

// True when every byte is zero (an empty line counts as blank).
bool IsEmptyLine(std::span<const std::uint8_t> bytes);

}  // namespace Program
