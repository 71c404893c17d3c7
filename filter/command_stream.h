// The printer command stream on standard output: the one writer and the commands of a job.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "page_header.h"
#include "printer_commands.h"

namespace Program {

// Writes the bytes to standard output unbuffered, waiting while the output is full. A refused
// write is logged and the rest of the bytes dropped; a reader that has gone away (EPIPE) drops
// them silently. Never fails towards its caller.
void SendData(std::span<const std::uint8_t> bytes);

// Sends the job start and the page setup; always 0.
std::int32_t SendPrintJobStart(const PrinterSettings& settings);

// Sends density, speed, paper type and the two paddings. `width` and `height` are the page's
// cupsWidth and cupsHeight; the paper type follows the width.
void SendPrinterConfiguration(std::uint32_t width, std::uint32_t height, const PrinterSettings& settings);

// The commands as the writer sends them, filled from their templates.
std::array<Byte, 11> BuildPageSetup(const PrinterSettings& settings);
std::array<Byte, 8> BuildDensity(std::int32_t density);
std::array<Byte, 8> BuildSpeed(std::int32_t speed);
std::array<Byte, 8> BuildPaperType(Byte paperType);
std::array<Byte, 9> BuildHorizontalPadding(std::int32_t offsetMillimetres);
std::array<Byte, 11> BuildVerticalPadding(std::int32_t offsetMillimetres);
Byte PaperTypeForWidth(std::uint32_t widthPixels);

}  // namespace Program
