/*
 * Reads the page headers of a CUPS raster stream and turns their values into the settings the
 * printer commands are built from. The sync word stands only before page 1, so the format found
 * there is kept in the caller's RasterFormat, and later pages must be read in order with that same
 * object. ReadCupsHeader gives no value for an empty job, a cancel and a faulty input alike; the
 * InputStream can tell the first two apart. ParseSettings works on the decoded header alone and
 * brings each value into its allowed range.
 */
#include "page_header.h"

#include "output_log.h"

#include <algorithm>
#include <exception>
#include <span>
#include <string>
#include <string_view>

namespace Program {
namespace {

// Byte offsets in the page header, counted from the first byte after the sync word.
constexpr std::size_t kOffsetBitsPerColor = 384;
constexpr std::size_t kOffsetColorOrder = 396;
constexpr std::size_t kOffsetWidth = 372;
constexpr std::size_t kOffsetHeight = 376;
constexpr std::size_t kOffsetBitsPerPixel = 388;
constexpr std::size_t kOffsetBytesPerLine = 392;
constexpr std::size_t kOffsetColorSpace = 400;
constexpr std::size_t kOffsetCompression = 404;
constexpr std::size_t kOffsetRowCount = 408;
constexpr std::size_t kOffsetRowFeed = 412;
constexpr std::size_t kOffsetRowStep = 416;
// First of a run of 32-bit values: entry i starts at 452 + 4 * i, so entry 4 stands at 468.
constexpr std::size_t kOffsetCupsInteger = 452;

// cupsColorSpace values whose samples grow towards white: W, RGB, RGBW, SW, sRGB, AdobeRGB.
constexpr std::array<std::uint32_t, 6> kOneMeansWhiteColorSpaces = {0, 1, 17, 18, 19, 20};

using HeaderBytes = std::array<std::uint8_t, kPageHeaderSize>;

// Puts the value together byte by byte, so neither the host's byte order nor the alignment
// matters. The bytes 00 00 01 80 give 384 when read as big-endian. The offset must leave four
// bytes inside the header.
std::uint32_t ValueAt(const HeaderBytes& bytes, std::size_t offset, bool bigEndian)
{
    const auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(bytes[offset + i]); };
    return bigEndian ? (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3)
                     : (b(3) << 24) | (b(2) << 16) | (b(1) << 8) | b(0);
}

// Gives one character for each byte, so positions in the text match those in the sync word. A byte
// above 0x7F becomes '?', which occurs in no accepted sync word and keeps the log line ASCII.
std::string SyncText(std::span<const std::uint8_t> sync)
{
    std::string text;
    for (const std::uint8_t byte : sync) {
        text.push_back(byte > 0x7F ? '?' : static_cast<char>(byte));
    }
    return text;
}

// Rows are 16 bytes long even when `below` falls inside one, so the last row must still end within
// the header. From 440 to 520 this makes five rows, the last one starting at 504.
void DumpRows(const HeaderBytes& bytes, std::size_t from, std::size_t below, int offsetDigits)
{
    for (std::size_t offset = from; offset < below; offset += 16) {
        Debug("Offset " + FormatHex(offset, offsetDigits) + ": " +
              FormatHexBytes(std::span<const std::uint8_t>(bytes).subspan(offset, 16)));
    }
}

// Reads the same 32 bits as two's complement: 0xFFFFFFFE becomes -2.
std::int32_t Signed(std::uint32_t value) { return static_cast<std::int32_t>(value); }

// Reads and checks the sync word in front of the first page header.
std::optional<RasterFormat> ReadSyncWord(InputStream& input)
{
    std::array<std::uint8_t, 4> sync{};
    const std::size_t syncCount = input.Read(sync);
    Debug("Read " + std::to_string(syncCount) + " bytes sync word");
    if (syncCount < sync.size() && input.Canceled()) {
        return std::nullopt; // no fault of the input: the job was cancelled while it was awaited
    }
    // Tested after the cancel, which can also leave zero bytes, and before the short count, so
    // that an empty job is not logged as an error.
    if (syncCount == 0) {
        Debug("No input data - this may be a test print or empty job");
        return std::nullopt;
    }
    if (syncCount < sync.size()) {
        Error("Expected 4 bytes for sync word, got " + std::to_string(syncCount));
        return std::nullopt;
    }

    const std::string text = SyncText(sync);
    Debug("Sync word: '" + text + "' (hex: " + FormatHexBytes(sync) + ")");
    // A little-endian writer puts the same word out in reverse, so each version has two spellings.
    const bool v3 = text == "RaS3" || text == "3SaR";
    const bool v2 = text == "RaS2" || text == "2SaR";
    if (!v3 && !v2) {
        Error("Unknown CUPS raster format. Expected 'RaS2', 'RaS3', '2SaR', or '3SaR', got '" + text + "'");
        return std::nullopt;
    }
    Debug(std::string("Detected CUPS raster format: ") + (v3 ? "v3" : "v2") + " (sync: '" + text + "')");
    // "RaS?" is the writer's big-endian byte order, "?SaR" the little-endian one.
    return RasterFormat{.BigEndian = text[0] == 'R', .CompressedLines = v2};
}

std::optional<CupsPageHeader> ReadHeader(InputStream& input, std::uint32_t page, RasterFormat& format)
{
    Debug("Reading CUPS raster header");
    if (page == 1) {
        const auto sync = ReadSyncWord(input);
        if (!sync) {
            return std::nullopt;
        }
        // Assigned only once the sync word is accepted; a rejected one leaves the caller's format
        // as it was.
        format = *sync;
    }
    // Where the header bytes stand, for the log: right after the sync word on the first page.
    const std::string place = page == 1 ? "after sync word" : "of page " + std::to_string(page) + " header";

    HeaderBytes bytes{};
    const std::size_t count = input.Read(bytes);
    Debug("Read " + std::to_string(count) + " bytes " + place);
    // A cancel can cut the header short as well; returning here keeps the errors below for faulty
    // input.
    if (count < bytes.size() && input.Canceled()) {
        return std::nullopt;
    }
    // An input that ends before a header is an error on every page. A caller that wants to see the
    // normal end of a job has to ask HasMore before it comes here for a further page.
    if (count == 0) {
        Error("No data " + place);
        return std::nullopt;
    }
    // A header cut short would read as zeros: an empty page, or blank lines, printed as if
    // they were the job.
    if (count < bytes.size()) {
        Error("Expected " + std::to_string(kPageHeaderSize) + " bytes for page header, got " + std::to_string(count));
        return std::nullopt;
    }

    Debug("Raw bytes " + place + " (first 128 bytes):");
    DumpRows(bytes, 0, std::min<std::size_t>(count, 128), 2);
    Debug("Parsing CUPS v3 header using official specification offsets");

    // Every header field is read in the byte order that the sync word announced on page 1.
    const auto at = [&](std::size_t offset) { return ValueAt(bytes, offset, format.BigEndian); };

    CupsPageHeader header;
    header.Width = at(kOffsetWidth);
    header.Height = at(kOffsetHeight);
    header.BitsPerPixel = at(kOffsetBitsPerPixel);
    header.BytesPerLine = at(kOffsetBytesPerLine);
    header.ColorSpace = at(kOffsetColorSpace);
    header.Compression = at(kOffsetCompression);
    header.RowCount = at(kOffsetRowCount);
    header.RowFeed = at(kOffsetRowFeed);
    header.RowStep = at(kOffsetRowStep);
    for (std::size_t i = 0; i < header.CupsInteger.size(); ++i) {
        header.CupsInteger[i] = at(kOffsetCupsInteger + 4 * i);
    }
    // Taken from the sync word, not from the header bytes: version 2 streams are the ones marked
    // as having compressed lines.
    header.CompressedLines = format.CompressedLines;
    header.BitsPerColor = at(kOffsetBitsPerColor);
    header.ColorOrder = at(kOffsetColorOrder);

    Debug("Raw CUPS header bytes around cupsInteger area (offsets 440-520):");
    DumpRows(bytes, 440, std::min<std::size_t>(count, 520), 3);

    const auto& ints = header.CupsInteger;
    Debug("CUPS Header - Width: " + std::to_string(header.Width) + ", Height: " + std::to_string(header.Height));
    Debug("BitsPerColor: " + std::to_string(header.BitsPerColor) + ", BitsPerPixel: " +
          std::to_string(header.BitsPerPixel) + ", BytesPerLine: " + std::to_string(header.BytesPerLine));
    Debug("ColorOrder: " + std::to_string(header.ColorOrder) + ", ColorSpace: " + std::to_string(header.ColorSpace) +
          ", Compression: " + std::to_string(header.Compression));
    Debug("PPD Option Values from cupsInteger array (corrected offsets):");
    Debug("PrintDensity (cupsInteger0): " + std::to_string(ints[0]) + " (expected 1-10)");
    Debug("PrintSpeed (cupsInteger1): " + std::to_string(ints[1]) + " (expected 1-5)");
    Debug("PaperType (cupsInteger2): " + std::to_string(ints[2]) + " (expected 0-2: 0=Normal, 1=Labels, 2=Continuous)");
    Debug("HorizontalOffset (cupsInteger3): " + std::to_string(ints[3]) + " (expected -5 to +5, raw hex: 0x" +
          FormatHex(ints[3], 8) + ")");
    Debug("VerticalOffset (cupsInteger4): " + std::to_string(ints[4]) + " (expected -5 to +5, raw hex: 0x" +
          FormatHex(ints[4], 8) + ")");
    // Still the value as it travels; ParseSettings takes off the 5 later, so a 2 here ends as -3.
    Debug("HorizontalOffset as signed int: " + std::to_string(Signed(ints[3])));
    Debug("VerticalOffset as signed int: " + std::to_string(Signed(ints[4])));
    return header;
}

} // namespace

// A color space that is not in the list, an unknown number included, gives false.
bool OneMeansWhite(std::uint32_t colorSpace)
{
    return std::find(kOneMeansWhiteColorSpaces.begin(), kOneMeansWhiteColorSpaces.end(), colorSpace) !=
           kOneMeansWhiteColorSpaces.end();
}

std::optional<CupsPageHeader> ReadCupsHeader(InputStream& input, std::uint32_t page, RasterFormat& format)
{
    // InputStream::Read throws when the system refuses a read. Caught here, this looks to the
    // caller like any other header that could not be read, with its reason in the log. On page 1
    // the format may already be set by then.
    try {
        return ReadHeader(input, page, format);
    } catch (const std::exception& failure) {
        Error(std::string("Failed to read CUPS header: ") + failure.what());
        return std::nullopt;
    }
}

PrinterSettings ParseSettings(const CupsPageHeader& header)
{
    const auto& ints = header.CupsInteger;
    // The offsets travel as value + 5; the subtraction wraps in 32 bits like the header value.
    const std::int32_t horizontalRaw = Signed(ints[3] - 5U);
    // A raw 2 wraps to 0xFFFFFFFD, which is -3 as a signed number; 0 gives -5 and 10 gives 5.
    const std::int32_t verticalRaw = Signed(ints[4] - 5U);

    // 64-bit: a cupsWidth near 2^32 must not wrap to a narrow line.
    const std::uint64_t lineBytes = (std::uint64_t{header.Width} + 7) / 8;

    PrinterSettings settings;
    // The limit is applied in 64 bits before the cast, so a huge width cannot turn negative.
    // Pixels that do not fill a byte still take one: 385 pixels make (385 + 7) / 8 = 49 bytes.
    settings.Width = static_cast<std::int32_t>(std::min<std::uint64_t>(lineBytes, kMaxLineBytes));
    settings.Height = static_cast<std::int32_t>(std::min<std::uint64_t>(header.Height, kMaxPageLines));
    // Read as signed before the clamp, so 0xFFFFFFFF counts as -1 and ends at the lower bound 1,
    // not at 10. A 0 becomes 1 too.
    settings.PrintDensity = std::clamp(Signed(ints[0]), 1, 10);
    settings.PrintSpeed = std::clamp(Signed(ints[1]), 1, 5);
    settings.PaperType = std::clamp(Signed(ints[2]), 0, 2);
    // Clamped after the 5 is taken off: a raw 12 is 7 by now and ends as 5.
    settings.HorizontalOffset = std::clamp(horizontalRaw, -5, 5);
    settings.VerticalOffset = std::clamp(verticalRaw, -5, 5);

    // Compares the uncapped number, since settings.Width can no longer exceed the limit. 2040
    // pixels make 255 bytes and still fit; 2041 make 256 and bring the warning.
    if (lineBytes > static_cast<std::uint64_t>(kMaxLineBytes)) {
        Warning("Page is " + std::to_string(lineBytes) + " bytes (" + std::to_string(header.Width) +
                " pixels) wide; the printer takes at most 255 bytes per line, "
                "every line is cropped at the right to 255 bytes");
    }
    if (header.Height > static_cast<std::uint32_t>(kMaxPageLines)) {
        Warning("Page has " + std::to_string(header.Height) +
                " lines; the printer takes at most 65535 lines per page, "
                "only the first 65535 lines are sent");
    }

    Info("Print job settings from CUPS header:");
    Info("Page size - Width:" + std::to_string(settings.Width) + " bytes (" + std::to_string(header.Width) +
         " pixels) Height:" + std::to_string(settings.Height) + " lines");
    Info("PPD Options from cupsInteger values:");
    Info("PrintDensity: " + std::to_string(settings.PrintDensity) + " (cupsInteger0: " + std::to_string(ints[0]) + ")");
    Info("PrintSpeed: " + std::to_string(settings.PrintSpeed) + " (cupsInteger1: " + std::to_string(ints[1]) + ")");
    Info("PaperType: " + std::to_string(settings.PaperType) + " (cupsInteger2: " + std::to_string(ints[2]) + ")");
    // Shows all three stages of the value: a raw 12 is logged as 5, followed by 12 -> 7.
    Info("HorizontalOffset: " + std::to_string(settings.HorizontalOffset) +
         " (cupsInteger3: " + std::to_string(ints[3]) + " -> " + std::to_string(horizontalRaw) + ")");
    Info("VerticalOffset: " + std::to_string(settings.VerticalOffset) + " (cupsInteger4: " + std::to_string(ints[4]) +
         " -> " + std::to_string(verticalRaw) + ")");
    return settings;
}

} // namespace Program
