#include "page_loop.h"

#include "command_stream.h"
#include "job_cancel.h"
#include "output_log.h"
#include "page_header.h"
#include "raster_line_reader.h"

#include <algorithm>
#include <exception>
#include <string>

namespace Program {
namespace {

// No further line is read once the job is cancelled or its output has stopped.
bool Stopped() { return Canceled() || OutputStopped(); }

std::string FirstBytes(std::span<const std::uint8_t> bytes)
{
    return FormatHexBytes(bytes.first(std::min<std::size_t>(bytes.size(), 16))) + "...";
}

// Sends the held blank lines as runs of at most 255, stopping when the job is cancelled.
void SendEmptyLines(std::uint32_t& held)
{
    while (held > 0 && !Stopped()) {
        const auto n = static_cast<std::uint8_t>(std::min<std::uint32_t>(held, kMaxEmptyLinesPerRun));
        Debug("Sending " + std::to_string(n) + " empty lines");
        auto command = EmptyLinesCommand;
        command[1] = n;
        SendData(command);
        held -= n;
    }
}

// Reads and drops the page's lines past those the printer takes, so that the next page's header
// is read where it begins. An input that ends among them ends the page as it is.
void SkipLinesPastTheLabel(RasterLineReader& reader, std::uint32_t count, std::uint64_t lineLength)
{
    if (count == 0 || lineLength == 0) {
        return; // lines of no bytes take nothing from the input
    }
    std::uint32_t skipped = 0;
    while (skipped < count && !Stopped() && reader.ReadLine()) {
        ++skipped;
    }
    Debug("Read and dropped " + std::to_string(skipped) + " lines past the last line sent");
}

// What a page loop that stopped early returns.
std::int32_t StoppedResult() { return OutputFailed() ? kPageFailedReported : kPageFailed; }

std::int32_t SendPage(InputStream& input, const CupsPageHeader& header, std::uint32_t page)
{
    const PrinterSettings settings = ParseSettings(header);
    if (page == 1) {
        SendPrintJobStart();
    }
    SendPageSetup(settings);
    if (OutputStopped()) {
        return StoppedResult();
    }

    // 64-bit: a header may claim any line length; nothing of it is allocated beyond a bounded prefix.
    const std::uint64_t cupsLine = header.BytesPerLine != 0
                                       ? std::uint64_t{header.BytesPerLine}
                                       : (std::uint64_t{header.Width} * header.BitsPerPixel + 7) / 8;
    const std::int32_t printerWidth = settings.Width;

    Info("Page size: " + std::to_string(header.Width) + "x" + std::to_string(header.Height) + " pixels");
    Info("CUPS line: " + std::to_string(cupsLine) + " bytes, Printer expects: " + std::to_string(printerWidth) +
         " bytes");
    Info("Color space: " + std::to_string(header.ColorSpace) +
         ", Bits per pixel: " + std::to_string(header.BitsPerPixel));

    SendPrinterConfiguration(header.Width, header.Height, settings);
    if (OutputStopped()) {
        return StoppedResult();
    }
    Debug("Using printer horizontal padding command instead of manual padding bytes");
    if (header.CompressedLines) {
        Debug("Lines are compressed (v2 format) - decoding them before sending");
    }

    const auto lines = static_cast<std::uint32_t>(settings.Height);
    Debug("Processing " + std::to_string(lines) + " lines of raster data");

    RasterLineReader reader(input, header, cupsLine);
    std::uint32_t dataLines = 0;
    std::uint32_t emptySeen = 0;
    std::uint32_t emptyHeld = 0;
    auto dataHead = DataLineCommand;
    dataHead[1] = static_cast<std::uint8_t>(printerWidth);

    for (std::uint32_t i = 0; i < lines && !Stopped(); ++i) {
        if (!reader.ReadLine()) {
            if (input.Canceled()) {
                break; // cancelled while the line was awaited: nothing of it has been sent
            }
            Error("Unexpected end of stream at line " + std::to_string(i));
            return kPageFailed;
        }
        const auto line = reader.Line();
        const std::vector<std::uint8_t> processed =
            ProcessBitmapLine(line, header.Width, printerWidth, reader.LineLength());
        if (i < 5) {
            Debug("Line " + std::to_string(i) + " CUPS: " + FirstBytes(line));
            Debug("Line " + std::to_string(i) + " Printer: " + FirstBytes(processed));
        }
        if (IsEmptyLine(processed)) {
            ++emptyHeld;
            ++emptySeen;
        } else {
            ++dataLines;
            SendEmptyLines(emptyHeld);
            Debug("Sending data line " + std::to_string(i) + " with " + std::to_string(printerWidth) + " bytes");
            SendData(dataHead);
            SendData(processed, CommandPart::Rest);
        }
        if (i > 0 && i % 100 == 0) {
            Debug("Processed " + std::to_string(i) + "/" + std::to_string(lines) + " lines (" +
                  std::to_string(dataLines) + " data, " + std::to_string(emptySeen) + " empty)");
        }
    }
    if (!Stopped()) {
        SendEmptyLines(emptyHeld);
    }
    Debug("Raster processing complete - " + std::to_string(dataLines) + " data lines, " + std::to_string(emptySeen) +
          " empty lines sent");
    if (!Stopped()) {
        SkipLinesPastTheLabel(reader, header.Height - lines, cupsLine);
    }
    return Stopped() ? StoppedResult() : kPageHandled;
}

// The printer prints a set bit: pages of more bits per pixel, or in which a set bit is white,
// would print as something else than the document.
bool PrinterCanPrint(const CupsPageHeader& header)
{
    return header.BitsPerPixel == 1 && !OneMeansWhite(header.ColorSpace);
}

} // namespace

std::int32_t SendRasterData(InputStream& input, std::uint32_t page, RasterFormat& format)
{
    Debug("Starting raster data processing");
    const auto header = ReadCupsHeader(input, page, format);
    if (!header) {
        if (input.Canceled()) {
            return kPageFailed;
        }
        Error("Failed to read page header - no valid CUPS raster data");
        Debug("This might be a text file or unsupported format");
        // Only a job without any data gets the blank label; anything else is no page at all.
        if (!input.EndedEmpty()) {
            return kPageFailedReported;
        }
        Debug("Sending minimal print job anyway");
        Debug("Sending minimal blank page");
        return kPageHandled;
    }
    if (!PrinterCanPrint(*header)) {
        Error("Unsupported page format: cupsBitsPerPixel " + std::to_string(header->BitsPerPixel) +
              ", cupsColorSpace " + std::to_string(header->ColorSpace) +
              " - the printer takes 1 bit per pixel with black as a set bit");
        return kPageFailedReported;
    }
    try {
        return SendPage(input, *header, page);
    } catch (const std::exception& failure) {
        Error(std::string("Failed to process raster data: ") + failure.what());
        return kPageFailed;
    }
}

std::vector<std::uint8_t> ProcessBitmapLine(std::span<const std::uint8_t> line, std::uint32_t cupsWidth,
                                            std::int32_t target, std::uint64_t lineLength)
{
    const auto targetBytes = static_cast<std::size_t>(std::max(target, 0));
    const std::uint64_t bitmap = (std::uint64_t{cupsWidth} + 7) / 8;
    Debug("Processing line - CUPS width: " + std::to_string(cupsWidth) +
          ", line length: " + std::to_string(lineLength) + ", target: " + std::to_string(target) + " bytes");
    Debug("Actual bitmap should be " + std::to_string(bitmap) + " bytes for " + std::to_string(cupsWidth) + " pixels");

    if (lineLength == targetBytes && bitmap == targetBytes) {
        Debug("Perfect match - using CUPS line directly (" + std::to_string(lineLength) + " bytes)");
        return {line.begin(), line.end()};
    }

    std::vector<std::uint8_t> result(targetBytes, 0);
    std::size_t copied = 0;
    if (bitmap <= targetBytes) {
        Debug("CUPS bitmap (" + std::to_string(bitmap) + " bytes) smaller than target (" + std::to_string(target) +
              " bytes) - left-aligning");
        copied = static_cast<std::size_t>(std::min<std::uint64_t>(bitmap, line.size()));
        Debug("Left-aligned " + std::to_string(copied) + " bytes at start of buffer");
    } else {
        Debug("CUPS bitmap (" + std::to_string(bitmap) + " bytes) larger than target (" + std::to_string(target) +
              " bytes) - left-aligning (crop right)");
        copied = std::min(line.size(), targetBytes);
        Debug("Left-aligned " + std::to_string(copied) + " bytes (cropped " + std::to_string(bitmap - targetBytes) +
              " bytes from right)");
    }
    std::copy_n(line.begin(), copied, result.begin());
    return result;
}

bool IsEmptyLine(std::span<const std::uint8_t> bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t byte) { return byte == 0; });
}

} // namespace Program
