/*
 * Builds CUPS raster streams in memory for tests and reads them back, with libcups doing the
 * encoding and decoding. Pages go through a header builder and then line by line into an anonymous
 * memory file, whose bytes are returned; the reader stages a stream in such a file and takes its
 * first page out again. Two byte-level helpers change a finished stream, finding the fields by
 * fixed offsets after the sync word. Failures of libcups are gathered in one flag, so that the
 * descriptor is closed before an exception is thrown.
 */
#include "tools/raster_fixture.h"

#include <cups/raster.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>

namespace tests::tools {
namespace {

cups_mode_t cupsMode(RasterWriteMode mode)
{
    switch (mode) {
    case RasterWriteMode::V3: return CUPS_RASTER_WRITE;
    case RasterWriteMode::V2Compressed: return CUPS_RASTER_WRITE_COMPRESSED;
    case RasterWriteMode::Pwg: return CUPS_RASTER_WRITE_PWG;
    }
    return CUPS_RASTER_WRITE;
}

cups_page_header2_t headerFor(const RasterFixturePage& page)
{
    cups_page_header2_t header{};
    header.HWResolution[0] = 203;
    header.HWResolution[1] = 203;
    header.cupsWidth = page.width;
    header.cupsHeight = static_cast<unsigned>(page.lines.size());
    header.cupsBitsPerColor = 1;
    header.cupsBitsPerPixel = 1;
    // Rounds up to whole bytes: 576 pixels give 72 bytes, 577 give 73. A nonzero bytesPerLine is
    // taken as it is, even if it does not fit the width.
    header.cupsBytesPerLine = page.bytesPerLine != 0 ? page.bytesPerLine : (page.width + 7) / 8;
    header.cupsColorOrder = CUPS_ORDER_CHUNKED;
    header.cupsColorSpace = CUPS_CSPACE_K;
    header.cupsNumColors = 1;
    // PageSize is in points, 72 to the inch, and the division truncates: 576 pixels at 203 dpi
    // give 204 points.
    header.PageSize[0] = page.width * 72 / 203;
    header.PageSize[1] = header.cupsHeight * 72 / 203;
    for (std::size_t i = 0; i < page.options.size(); ++i) {
        header.cupsInteger[i] = page.options[i];
    }
    return header;
}

} // namespace

std::vector<std::uint8_t> writeRasterStream(const std::vector<RasterFixturePage>& pages, RasterWriteMode mode)
{
    const int fd = memfd_create("raster-fixture", MFD_CLOEXEC);
    if (fd < 0) {
        throw std::runtime_error("memfd_create failed");
    }
    cups_raster_t* raster = cupsRasterOpen(fd, cupsMode(mode));
    bool ok = raster != nullptr;
    for (const auto& page : pages) {
        if (!ok)
            break;
        cups_page_header2_t header = headerFor(page);
        ok = cupsRasterWriteHeader2(raster, &header) != 0;
        for (const auto& line : page.lines) {
            if (!ok)
                break;
            std::vector<unsigned char> copy(line.begin(), line.end());
            // Lines shorter than the header's line length are filled with zeros and longer ones
            // are cut, so libcups never reads past the buffer.
            copy.resize(header.cupsBytesPerLine, 0);
            ok = cupsRasterWritePixels(raster, copy.data(), header.cupsBytesPerLine) == header.cupsBytesPerLine;
        }
    }
    if (raster != nullptr) {
        // Closing the raster stream does not close the descriptor, which is still needed to read
        // the bytes back.
        cupsRasterClose(raster);
    }
    std::vector<std::uint8_t> bytes;
    const off_t size = lseek(fd, 0, SEEK_END);
    if (ok && size >= 0) {
        bytes.resize(static_cast<std::size_t>(size));
        // pread starts at offset 0 whatever the file position is, so the seek to the end that gave
        // the size needs no rewind.
        ok = pread(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
    }
    close(fd);
    if (!ok) {
        throw std::runtime_error("libcups could not write the raster fixture");
    }
    return bytes;
}

std::vector<std::vector<std::uint8_t>> labelPattern(unsigned widthBytes, unsigned lines, unsigned blankRun)
{
    std::vector<std::vector<std::uint8_t>> page(lines, std::vector<std::uint8_t>(widthBytes, 0));
    constexpr unsigned kBand = 24; // a line of "text"
    for (unsigned y = 0; y < lines; ++y) {
        const unsigned inCycle = y % (kBand + blankRun);
        // With the default run of 20 a cycle is 44 lines. For 100 lines, bands cover 0 to 23 and
        // 44 to 67; the one due at 88 is left out because the last 20 lines stay blank.
        if (inCycle >= kBand || y + blankRun >= lines) {
            continue; // blank space between bands and at the end of the page
        }
        for (unsigned x = 0; x < widthBytes; ++x) {
            // Glyph-like strokes, a left margin, and a value that changes from line to line.
            if (x < 2 || (x / 6) % 4 == 3)
                continue;
            // The OR keeps every stroke byte nonzero, so a band line wider than two bytes cannot
            // pass for a blank one.
            page[y][x] = static_cast<std::uint8_t>((x * 37U + y * 11U + inCycle) | 0x11U);
        }
    }
    return page;
}

RasterFixturePage readFirstPageWithCups(const std::vector<std::uint8_t>& stream)
{
    const int fd = memfd_create("raster-read", MFD_CLOEXEC);
    // Writing leaves the position at the end of the file, so it must go back to 0 before libcups
    // reads the sync word.
    if (fd < 0 || write(fd, stream.data(), stream.size()) != static_cast<ssize_t>(stream.size()) ||
        lseek(fd, 0, SEEK_SET) != 0) {
        if (fd >= 0)
            close(fd);
        throw std::runtime_error("cannot stage the raster stream");
    }
    cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
    cups_page_header2_t header{};
    bool ok = raster != nullptr && cupsRasterReadHeader2(raster, &header) != 0;
    RasterFixturePage page;
    if (ok) {
        page.width = header.cupsWidth;
        page.bytesPerLine = header.cupsBytesPerLine;
        for (std::size_t i = 0; i < page.options.size(); ++i) {
            page.options[i] = header.cupsInteger[i];
        }
        for (unsigned y = 0; ok && y < header.cupsHeight; ++y) {
            std::vector<std::uint8_t> line(header.cupsBytesPerLine);
            ok = cupsRasterReadPixels(raster, line.data(), header.cupsBytesPerLine) == header.cupsBytesPerLine;
            page.lines.push_back(std::move(line));
        }
    }
    if (raster != nullptr) {
        cupsRasterClose(raster);
    }
    close(fd);
    if (!ok) {
        throw std::runtime_error("libcups cannot read the raster stream");
    }
    return page;
}

void patchHeaderValue(std::vector<std::uint8_t>& stream, std::size_t offset, std::uint32_t value)
{
    // Big-endian streams start with 'R' (\"RaS2\", \"RaS3\"), little-endian ones with the version
    // digit.
    const bool bigEndian = stream.at(0) == 'R';
    for (std::size_t i = 0; i < 4; ++i) {
        // The value 576 (0x240) becomes 00 00 02 40 in a big-endian stream and 40 02 00 00 in a
        // little-endian one.
        const unsigned shift = bigEndian ? 24 - 8 * static_cast<unsigned>(i) : 8 * static_cast<unsigned>(i);
        stream.at(kSyncWordSize + offset + i) = static_cast<std::uint8_t>(value >> shift);
    }
}

std::vector<std::uint8_t> toBigEndianV3(std::vector<std::uint8_t> stream)
{
    // The size check also keeps the swaps below, which end at byte 584, inside the stream.
    if (stream.size() < kSyncWordSize + kPageHeaderSize || stream[0] != '3') {
        throw std::runtime_error("not a little-endian version 3 stream");
    }
    stream[0] = 'R';
    stream[1] = 'a';
    stream[2] = 'S';
    stream[3] = '3';
    // The header's numbers are the 32-bit values from offset 256 (after four strings) up to
    // offset 580, where its strings start again; one-bit lines have no byte order.
    for (std::size_t at = kSyncWordSize + 256; at < kSyncWordSize + 580; at += 4) {
        std::swap(stream[at], stream[at + 3]);
        std::swap(stream[at + 1], stream[at + 2]);
    }
    return stream;
}

std::vector<std::uint8_t> readFileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot read " + path);
    }
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

} // namespace tests::tools
