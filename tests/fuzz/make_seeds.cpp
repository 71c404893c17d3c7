// Writes the fuzz seed corpus and the hostile-header regression inputs.
//
//   tavrin_fuzz_seeds CORPUS_DIR REGRESSION_DIR
//
// Seeds are real raster streams from libcups's own writer (version 3, version 2 compressed,
// PWG) plus a big-endian version 3 stream made by swapping a written header. The regression
// inputs are those streams with hostile header values patched in, cut short, or broken at the
// sync word. The stream from CUPS's filter chain is added by make-seeds.sh (it needs cupsfilter).

#include <cups/raster.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Offsets in the page header, counted from the byte after the sync word.
constexpr std::size_t kWidth = 372, kHeight = 376, kBitsPerPixel = 388, kBytesPerLine = 392,
                      kInteger0 = 452;
// The numeric fields of the header: everything from AdvanceDistance to the end of cupsReal.
constexpr std::size_t kNumericBegin = 256, kNumericEnd = 580;
constexpr std::size_t kSyncSize = 4, kHeaderSize = 1796;

ssize_t AppendToBytes(void* context, unsigned char* buffer, size_t length) {
    auto* out = static_cast<Bytes*>(context);
    out->insert(out->end(), buffer, buffer + length);
    return static_cast<ssize_t>(length);
}

struct PageSpec {
    unsigned width = 576;
    unsigned bitsPerPixel = 1;
    unsigned bytesPerLine = 0;  // 0: (width * bitsPerPixel + 7) / 8
    std::vector<bool> blank;    // one entry per line
    unsigned options[5] = {5, 3, 1, 5, 5};
};

// Label-like content: bands of "text" whose rows repeat in pairs (so that version 2 line
// repeats occur), separated by blank lines; the right part of each line stays empty.
Bytes Line(const PageSpec& spec, unsigned bytesPerLine, unsigned y) {
    Bytes line(bytesPerLine, 0);
    if (spec.blank[y]) return line;
    const unsigned row = y / 2;
    const unsigned inked = bytesPerLine * 3 / 4;
    for (unsigned x = 0; x < inked; ++x) {
        const unsigned cell = x / 3;
        if ((cell * 7 + row / 8) % 5 == 0) continue;  // gaps between words
        line[x] = static_cast<std::uint8_t>((x * 37u + row * 11u) ^ (row * x));
    }
    line[0] |= 0x80;  // never all zero
    return line;
}

cups_page_header2_t Header(const PageSpec& spec, unsigned height) {
    cups_page_header2_t h{};
    h.HWResolution[0] = h.HWResolution[1] = 203;
    h.cupsWidth = spec.width;
    h.cupsHeight = height;
    h.PageSize[0] = spec.width * 72 / 203;
    h.PageSize[1] = height * 72 / 203;
    h.cupsBitsPerColor = spec.bitsPerPixel;
    h.cupsBitsPerPixel = spec.bitsPerPixel;
    h.cupsBytesPerLine =
        spec.bytesPerLine ? spec.bytesPerLine : (spec.width * spec.bitsPerPixel + 7) / 8;
    h.cupsColorOrder = CUPS_ORDER_CHUNKED;
    h.cupsColorSpace = spec.bitsPerPixel == 1 ? CUPS_CSPACE_K : CUPS_CSPACE_SW;
    h.NumCopies = 1;
    for (int i = 0; i < 5; ++i) h.cupsInteger[i] = spec.options[i];
    std::snprintf(h.cupsPageSizeName, sizeof h.cupsPageSizeName, "Label72x25");
    return h;
}

Bytes Write(cups_mode_t mode, const std::vector<PageSpec>& pages) {
    Bytes out;
    cups_raster_t* ras = cupsRasterOpenIO(AppendToBytes, &out, mode);
    for (const auto& spec : pages) {
        const auto height = static_cast<unsigned>(spec.blank.size());
        cups_page_header2_t header = Header(spec, height);
        if (!cupsRasterWriteHeader2(ras, &header)) {
            std::fprintf(stderr, "cupsRasterWriteHeader2 failed: %s\n", cupsLastErrorString());
            std::exit(1);
        }
        for (unsigned y = 0; y < height; ++y) {
            Bytes line = Line(spec, header.cupsBytesPerLine, y);
            cupsRasterWritePixels(ras, line.data(), header.cupsBytesPerLine);
        }
    }
    cupsRasterClose(ras);
    return out;
}

// Lines: data, one blank, data, 260 blank (two runs), data band, 10 blank at the end.
std::vector<bool> MixedLines() {
    std::vector<bool> blank;
    auto add = [&](unsigned count, bool isBlank) { blank.insert(blank.end(), count, isBlank); };
    add(24, false);
    add(1, true);
    add(16, false);
    add(260, true);
    add(9, false);
    add(10, true);
    return blank;
}

PageSpec Mixed() {
    PageSpec spec;
    spec.blank = MixedLines();
    return spec;
}

PageSpec Small(unsigned width, unsigned lines) {
    PageSpec spec;
    spec.width = width;
    spec.blank.assign(lines, false);
    for (unsigned y = 3; y < lines; y += 5) spec.blank[y] = true;
    return spec;
}

bool BigEndian(const Bytes& stream) { return std::memcmp(stream.data(), "RaS", 3) == 0; }

void Patch(Bytes& stream, std::size_t field, std::uint32_t value) {
    std::uint8_t* p = stream.data() + kSyncSize + field;
    for (int i = 0; i < 4; ++i) {
        const int shift = BigEndian(stream) ? 24 - 8 * i : 8 * i;
        p[i] = static_cast<std::uint8_t>(value >> shift);
    }
}

// A version 3 stream of this machine's (little-endian) order, turned big-endian.
Bytes SwapToBigEndian(Bytes stream) {
    std::memcpy(stream.data(), "RaS3", 4);
    for (std::size_t i = kSyncSize + kNumericBegin; i < kSyncSize + kNumericEnd; i += 4)
        std::reverse(stream.begin() + static_cast<std::ptrdiff_t>(i),
                     stream.begin() + static_cast<std::ptrdiff_t>(i + 4));
    return stream;
}

Bytes Prefix(const Bytes& stream, std::size_t size) {
    return Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(size));
}

void Save(const fs::path& dir, const std::string& name, const Bytes& bytes) {
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", (dir / name).c_str());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR REGRESSION_DIR\n", argv[0]);
        return 2;
    }
    const fs::path corpus = argv[1], regression = argv[2];
    fs::create_directories(corpus);
    fs::create_directories(regression);

    const Bytes v3 = Write(CUPS_RASTER_WRITE, {Mixed()});
    const Bytes v2 = Write(CUPS_RASTER_WRITE_COMPRESSED, {Mixed()});
    const Bytes pwg = Write(CUPS_RASTER_WRITE_PWG, {Mixed()});
    Save(corpus, "v3-mixed.ras", v3);
    Save(corpus, "v2-mixed.ras", v2);
    Save(corpus, "pwg-mixed.ras", pwg);
    Save(corpus, "v3-big-endian.ras", SwapToBigEndian(v3));
    Save(corpus, "v3-two-pages.ras", Write(CUPS_RASTER_WRITE, {Small(576, 12), Small(576, 12)}));
    Save(corpus, "v3-odd-width.ras", Write(CUPS_RASTER_WRITE, {Small(577, 16)}));
    Save(corpus, "v2-wide-page.ras", Write(CUPS_RASTER_WRITE_COMPRESSED, {Small(2100, 24)}));

    PageSpec padded = Small(576, 16);
    padded.bytesPerLine = 80;  // 8 bytes beyond the printer line, to be dropped
    Save(corpus, "v3-padded-lines.ras", Write(CUPS_RASTER_WRITE, {padded}));

    PageSpec gray = Small(64, 16);
    gray.bitsPerPixel = 8;
    Save(corpus, "v2-gray8.ras", Write(CUPS_RASTER_WRITE_COMPRESSED, {gray}));

    PageSpec options = Small(576, 8);
    const unsigned outOfRange[5] = {99, 9, 7, 0xFFFFFFFF, 11};
    std::copy(std::begin(outOfRange), std::end(outOfRange), options.options);
    Save(corpus, "v3-options-out-of-range.ras", Write(CUPS_RASTER_WRITE, {options}));

    Bytes derived = Write(CUPS_RASTER_WRITE, {Small(576, 8)});
    Patch(derived, kBytesPerLine, 0);  // line length from width and bits per pixel
    Save(corpus, "v3-bytes-per-line-0.ras", derived);

    // Hostile headers over real line data: each must end quickly, with bounded memory.
    const Bytes v3s = Write(CUPS_RASTER_WRITE, {Small(576, 16)});
    const Bytes v2s = Write(CUPS_RASTER_WRITE_COMPRESSED, {Small(576, 16)});
    const Bytes pwgs = Write(CUPS_RASTER_WRITE_PWG, {Small(576, 16)});
    struct Hostile {
        const char* name;
        const Bytes* base;
        std::vector<std::pair<std::size_t, std::uint32_t>> fields;
    };
    const std::vector<Hostile> hostile = {
        {"v3-bytes-per-line-max.ras", &v3s, {{kBytesPerLine, 0xFFFFFFFF}}},
        {"v3-width-max.ras", &v3s, {{kWidth, 0xFFFFFFFF}}},
        {"v3-width-and-bytes-per-line-max.ras", &v3s, {{kWidth, 0xFFFFFFFF}, {kBytesPerLine, 0xFFFFFFFF}}},
        {"v3-derived-line-length-wraps.ras", &v3s,
         {{kWidth, 0xFFFFFFFF}, {kBitsPerPixel, 0xFFFFFFFF}, {kBytesPerLine, 0}}},
        {"v3-height-max-short-stream.ras", &v3s, {{kHeight, 0xFFFFFFFF}}},
        {"v3-empty-lines-height-max.ras", &v3s, {{kWidth, 0}, {kBytesPerLine, 0}, {kHeight, 0xFFFFFFFF}}},
        {"v3-height-over-16-bits-short-stream.ras", &v3s, {{kHeight, 70000}}},
        {"v2-bytes-per-line-max.ras", &v2s, {{kBytesPerLine, 0xFFFFFFFF}}},
        {"v2-width-max.ras", &v2s, {{kWidth, 0xFFFFFFFF}}},
        {"v2-height-max-short-stream.ras", &v2s, {{kHeight, 0xFFFFFFFF}}},
        {"pwg-height-max-short-stream.ras", &pwgs, {{kHeight, 0xFFFFFFFF}, {kBytesPerLine, 0xFFFFFFF0}}},
        {"v3-options-min.ras", &v3s,
         {{kInteger0, 0x80000000}, {kInteger0 + 4, 0x80000000}, {kInteger0 + 8, 0x80000000},
          {kInteger0 + 12, 0x80000000}, {kInteger0 + 16, 0x80000004}}},
    };
    for (const auto& h : hostile) {
        Bytes stream = *h.base;
        for (const auto& [field, value] : h.fields) Patch(stream, field, value);
        Save(regression, h.name, stream);
    }

    // Version 2 page whose every line repeats 256 times: a few bytes stand for 65536+ lines.
    Bytes repeats = Prefix(v2, kSyncSize + kHeaderSize);
    Patch(repeats, kHeight, 0xFFFFFFFF);
    for (int i = 0; i < 300; ++i) {
        const std::uint8_t line[] = {0xFF, 0x47, 0x80};  // 256 x (a run of 72 bytes 0x80)
        repeats.insert(repeats.end(), std::begin(line), std::end(line));
    }
    Save(regression, "v2-line-repeats-height-max.ras", repeats);

    // Streams cut short, and sync words the filter does not take.
    Save(regression, "sync-only.ras", Prefix(v3, kSyncSize));
    Save(regression, "sync-short.ras", Prefix(v3, 2));
    Save(regression, "header-short.ras", Prefix(v3, kSyncSize + 400));
    Save(regression, "v2-cut-inside-line.ras", Prefix(v2, kSyncSize + kHeaderSize + 7));
    Bytes v1 = v3s;
    std::memcpy(v1.data(), "RaSt", 4);
    Save(regression, "sync-version-1.ras", v1);
    Save(regression, "empty.ras", {});
    return 0;
}
