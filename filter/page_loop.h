// The page raster loop: the first page of the raster stream becomes the printer's job.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "input_stream.h"

namespace Program {

// Reads the header and the first page's lines from `input` and sends the job start, the
// configuration, and the lines as blank-line runs and data lines. 0 when the page was handled
// or there was no usable header at all; -1 when it failed or the job was cancelled.
std::int32_t SendRasterData(InputStream& input);

// Fits one input line to the printer line: exactly `target` bytes, left-aligned, cut or
// zero-filled at the right.
std::vector<std::uint8_t> ProcessBitmapLine(std::span<const std::uint8_t> line, std::uint32_t cupsWidth,
                                            std::int32_t target);

// True when every byte is zero (an empty line counts as blank).
bool IsEmptyLine(std::span<const std::uint8_t> bytes);

}  // namespace Program
