// The CUPS raster sync word and page headers, and the job settings taken from them.
#pragma once

#include "input_stream.h"

#include <array>
#include <cstdint>
#include <optional>

namespace Program {

// Values of the published 1796-byte page header that the filter keeps.
struct CupsPageHeader {
    std::uint32_t Width = 0;        // cupsWidth, pixels per line
    std::uint32_t Height = 0;       // cupsHeight, lines
    std::uint32_t BitsPerPixel = 0; // cupsBitsPerPixel
    std::uint32_t BytesPerLine = 0; // cupsBytesPerLine
    std::uint32_t ColorSpace = 0;   // cupsColorSpace
    std::uint32_t Compression = 0;  // cupsCompression
    std::uint32_t RowCount = 0;
    std::uint32_t RowFeed = 0;
    std::uint32_t RowStep = 0;
    std::array<std::uint32_t, 16> CupsInteger{}; // cupsInteger[0..15]; 0..4 carry the job options

    // How the lines that follow are coded (the stream's, from its sync word): "RaS2"/"2SaR"
    // streams carry compressed lines, whose pixel unit depends on the colour order and the bits
    // per colour or pixel.
    bool CompressedLines = false;
    std::uint32_t BitsPerColor = 0; // cupsBitsPerColor
    std::uint32_t ColorOrder = 0;   // cupsColorOrder
};

// How the whole stream is coded, as its sync word says: the byte order of every page header's
// values and whether the lines are compressed. Read once, before the first page header.
struct RasterFormat {
    bool BigEndian = false;
    bool CompressedLines = false;
};

// Job settings, clamped to what the printer accepts.
struct PrinterSettings {
    std::int32_t Width = 0;  // printer line width in bytes, at most kMaxLineBytes
    std::int32_t Height = 0; // page height in lines, at most kMaxPageLines
    std::int32_t PrintDensity = 0;
    std::int32_t PrintSpeed = 0;
    std::int32_t PaperType = 0;
    std::int32_t HorizontalOffset = 0; // millimetres, -5..5
    std::int32_t VerticalOffset = 0;   // millimetres, -5..5
};

inline constexpr std::size_t kPageHeaderSize = 1796;
// A data line's count is one byte, and the page setup's height 16 bits.
inline constexpr std::int32_t kMaxLineBytes = 255;
inline constexpr std::int32_t kMaxPageLines = 65535;

// Reads the header of page `page` (counted from 1): for the first page the sync word before it,
// which sets `format`; later pages are read in that format. On success the stream stands on
// the first byte of the page's first raster line. Logs every step; no header on any failure, a
// header cut short included. A cancel while the header is awaited gives no header and no error
// line.
std::optional<CupsPageHeader> ReadCupsHeader(InputStream& input, std::uint32_t page, RasterFormat& format);

// True for the colour spaces in which a set bit (a higher sample) is lighter: white, grey and
// the RGB family. The printer's own format is the opposite, a set bit prints.
bool OneMeansWhite(std::uint32_t colorSpace);

// Turns the header into clamped job settings, logging them (and a warning for a page that the
// printer cannot take whole).
PrinterSettings ParseSettings(const CupsPageHeader& header);

} // namespace Program
