#include "raster_fixture.h"

#include <cups/raster.h>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>

namespace tavrin::testing {
namespace {

cups_mode_t cupsMode(RasterWriteMode mode) {
    switch (mode) {
        case RasterWriteMode::V3: return CUPS_RASTER_WRITE;
        case RasterWriteMode::V2Compressed: return CUPS_RASTER_WRITE_COMPRESSED;
        case RasterWriteMode::Pwg: return CUPS_RASTER_WRITE_PWG;
    }
    return CUPS_RASTER_WRITE;
}

cups_page_header2_t headerFor(const RasterFixturePage& page) {
    cups_page_header2_t header{};
    header.HWResolution[0] = 203;
    header.HWResolution[1] = 203;
    header.cupsWidth = page.width;
    header.cupsHeight = static_cast<unsigned>(page.lines.size());
    header.cupsBitsPerColor = 1;
    header.cupsBitsPerPixel = 1;
    header.cupsBytesPerLine = page.bytesPerLine != 0 ? page.bytesPerLine : (page.width + 7) / 8;
    header.cupsColorOrder = CUPS_ORDER_CHUNKED;
    header.cupsColorSpace = CUPS_CSPACE_K;
    header.cupsNumColors = 1;
    header.PageSize[0] = page.width * 72 / 203;
    header.PageSize[1] = header.cupsHeight * 72 / 203;
    for (std::size_t i = 0; i < page.options.size(); ++i) {
        header.cupsInteger[i] = page.options[i];
    }
    return header;
}

}  // namespace

std::vector<std::uint8_t> writeRasterStream(const std::vector<RasterFixturePage>& pages, RasterWriteMode mode) {
    const int fd = memfd_create("raster-fixture", MFD_CLOEXEC);
    if (fd < 0) {
        throw std::runtime_error("memfd_create failed");
    }
    cups_raster_t* raster = cupsRasterOpen(fd, cupsMode(mode));
    bool ok = raster != nullptr;
    for (const auto& page : pages) {
        if (!ok) break;
        cups_page_header2_t header = headerFor(page);
        ok = cupsRasterWriteHeader2(raster, &header) != 0;
        for (const auto& line : page.lines) {
            if (!ok) break;
            std::vector<unsigned char> copy(line.begin(), line.end());
            copy.resize(header.cupsBytesPerLine, 0);
            ok = cupsRasterWritePixels(raster, copy.data(), header.cupsBytesPerLine) == header.cupsBytesPerLine;
        }
    }
    if (raster != nullptr) {
        cupsRasterClose(raster);
    }
    std::vector<std::uint8_t> bytes;
    const off_t size = lseek(fd, 0, SEEK_END);
    if (ok && size >= 0) {
        bytes.resize(static_cast<std::size_t>(size));
        ok = pread(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
    }
    close(fd);
    if (!ok) {
        throw std::runtime_error("libcups could not write the raster fixture");
    }
    return bytes;
}

std::vector<std::vector<std::uint8_t>> labelPattern(unsigned widthBytes, unsigned lines, unsigned blankRun) {
    std::vector<std::vector<std::uint8_t>> page(lines, std::vector<std::uint8_t>(widthBytes, 0));
    constexpr unsigned kBand = 24;  // a line of "text"
    for (unsigned y = 0; y < lines; ++y) {
        const unsigned inCycle = y % (kBand + blankRun);
        if (inCycle >= kBand || y + blankRun >= lines) {
            continue;  // blank space between bands and at the end of the page
        }
        for (unsigned x = 0; x < widthBytes; ++x) {
            // Glyph-like strokes, a left margin, and a value that changes from line to line.
            if (x < 2 || (x / 6) % 4 == 3) continue;
            page[y][x] = static_cast<std::uint8_t>((x * 37U + y * 11U + inCycle) | 0x11U);
        }
    }
    return page;
}

std::vector<std::uint8_t> readFileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot read " + path);
    }
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace tavrin::testing
