// The printer command stream on standard output: the one writer and the commands of a job.
#pragma once

#include "page_header.h"
#include "printer_commands.h"

#include <array>
#include <cstdint>
#include <span>

namespace Program {

// Whether the bytes of a SendData call are a command of their own or the rest of one whose
// first part has gone out (a data line's raster bytes after its head).
enum class CommandPart { Whole, Rest };

// Writes the bytes to standard output unbuffered, waiting while the output is full. The first
// write that fails, a reader that has gone away (EPIPE) included, is logged once and stops the
// command stream: nothing more is sent in this job. A cancel while the output takes nothing
// stops it too, without a log line; the rest of a command already begun still gets a short
// moment to go out. Never fails towards its caller: the page loop and Main ask OutputStopped().
void SendData(std::span<const std::uint8_t> bytes, CommandPart part = CommandPart::Whole);

// Starts a job's command stream: nothing stopped, nothing failed. Main calls it once per job.
void BeginCommandStream();
// True once SendData stopped the command stream, for a failed write or a cancel.
bool OutputStopped();
// True once a write to standard output failed; its reason is the job's error line.
bool OutputFailed();

// Sends the job start, once per job before its first page; always 0.
std::int32_t SendPrintJobStart();

// Sends the page setup (line width and page height) at the start of every page.
void SendPageSetup(const PrinterSettings& settings);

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

} // namespace Program
