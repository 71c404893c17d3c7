// Real CUPS raster streams for tests, written with libcups's own raster writer.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tests::tools {

enum class RasterWriteMode {
    V3,           // "3SaR" on this machine: uncompressed, native (little-endian) header
    V2Compressed, // "2SaR": compressed lines
    Pwg,          // "RaS2": compressed lines, big-endian header
};

struct RasterFixturePage {
    unsigned width = 576;      // cupsWidth, pixels
    unsigned bytesPerLine = 0; // 0: (width + 7) / 8
    // cupsInteger0..4: density, speed, paper type, horizontal and vertical offset + 5
    std::array<unsigned, 5> options = {5, 3, 1, 5, 5};
    std::vector<std::vector<std::uint8_t>> lines; // each bytesPerLine long; cupsHeight = lines.size()
};

// One stream holding every page, as libcups writes it. Throws std::runtime_error on failure.
std::vector<std::uint8_t> writeRasterStream(const std::vector<RasterFixturePage>& pages, RasterWriteMode mode);

// A label-like page: bands of text-like strokes (distinct per line, so a lost or repeated line
// shows) separated by blank runs; `blankRun` blank lines between bands, and at the end.
std::vector<std::vector<std::uint8_t>> labelPattern(unsigned widthBytes, unsigned lines, unsigned blankRun = 20);

// The first page of a stream as libcups's own reader sees it (lines of cupsBytesPerLine bytes).
// Throws std::runtime_error when libcups cannot read it.
RasterFixturePage readFirstPageWithCups(const std::vector<std::uint8_t>& stream);

// Byte offsets of the 32-bit page-header fields that tests patch, counted after the sync word,
// and the sizes of the sync word and of the header.
namespace headerField {
inline constexpr std::size_t width = 372;        // cupsWidth
inline constexpr std::size_t height = 376;       // cupsHeight
inline constexpr std::size_t bitsPerColor = 384; // cupsBitsPerColor
inline constexpr std::size_t bitsPerPixel = 388; // cupsBitsPerPixel
inline constexpr std::size_t bytesPerLine = 392; // cupsBytesPerLine
inline constexpr std::size_t colorOrder = 396;   // cupsColorOrder
inline constexpr std::size_t colorSpace = 400;   // cupsColorSpace
inline constexpr std::size_t cupsInteger0 = 452; // cupsInteger[n] is at cupsInteger0 + 4 n
} // namespace headerField
inline constexpr std::size_t kSyncWordSize = 4;
inline constexpr std::size_t kPageHeaderSize = 1796;

// Writes `value` over the 32-bit header field at `offset` (counted after the sync word), in the
// stream's own byte order, for hostile or unusual headers that libcups will not write.
void patchHeaderValue(std::vector<std::uint8_t>& stream, std::size_t offset, std::uint32_t value);

// Turns a little-endian "3SaR" stream into the same page as a big-endian "RaS3" stream.
std::vector<std::uint8_t> toBigEndianV3(std::vector<std::uint8_t> stream);

// Reads a whole file; throws std::runtime_error when it cannot.
std::vector<std::uint8_t> readFileBytes(const std::string& path);

} // namespace tests::tools