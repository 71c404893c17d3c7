// Writes the fuzz seed corpus and the hostile-header regression inputs.
//
//   tavrin_fuzz_seeds CORPUS_DIR REGRESSION_DIR
//
// Seeds are real raster streams from libcups's own writer (version 3, version 2 compressed,
// PWG) plus a big-endian version 3 stream made by swapping a written header; their lines come
// in pairs, so that version 2 line repeats occur. The regression
// inputs are those streams with hostile header values patched in, cut short, or broken at the
// sync word. The stream from CUPS's filter chain is added by make-seeds.sh (it needs cupsfilter).

#include "tools/raster_fixture.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;
using tests::tools::patchHeaderValue;
using tests::tools::RasterWriteMode;

namespace field = tests::tools::headerField;
constexpr std::size_t kWidth = field::width, kHeight = field::height, kBitsPerColor = field::bitsPerColor,
                      kBitsPerPixel = field::bitsPerPixel, kBytesPerLine = field::bytesPerLine,
                      kColorSpace = field::colorSpace, kInteger0 = field::cupsInteger0;
constexpr std::size_t kSyncSize = tests::tools::kSyncWordSize, kHeaderSize = tests::tools::kPageHeaderSize;
constexpr std::uint32_t kColorSpaceSGray = 18;

struct PageRecipe {
    unsigned width = 576;
    unsigned bytesPerLine = 0; // 0: (width + 7) / 8
    std::vector<bool> blank;   // one entry per line
    std::array<unsigned, 5> options = {5, 3, 1, 5, 5};
};

// Label-like content: bands of "text" whose rows repeat in pairs (so that version 2 line
// repeats occur), separated by blank lines; the right part of each line stays empty.
Bytes Line(unsigned bytesPerLine, bool blank, unsigned y)
{
    Bytes line(bytesPerLine, 0);
    if (blank || line.empty())
        return line;
    const unsigned row = y / 2;
    const unsigned inked = bytesPerLine * 3 / 4;
    for (unsigned x = 0; x < inked; ++x) {
        const unsigned cell = x / 3;
        if ((cell * 7 + row / 8) % 5 == 0)
            continue; // gaps between words
        line[x] = static_cast<std::uint8_t>((x * 37u + row * 11u) ^ (row * x));
    }
    line[0] |= 0x80; // never all zero
    return line;
}

Bytes Write(tests::tools::RasterWriteMode mode, const std::vector<PageRecipe>& recipes)
{
    std::vector<tests::tools::RasterFixturePage> pages;
    for (const auto& recipe : recipes) {
        tests::tools::RasterFixturePage page;
        page.width = recipe.width;
        page.bytesPerLine = recipe.bytesPerLine ? recipe.bytesPerLine : (recipe.width + 7) / 8;
        page.options = recipe.options;
        for (unsigned y = 0; y < recipe.blank.size(); ++y)
            page.lines.push_back(Line(page.bytesPerLine, recipe.blank[y], y));
        pages.push_back(std::move(page));
    }
    return tests::tools::writeRasterStream(pages, mode);
}

// Lines: data, one blank, data, 260 blank (two runs), data band, 10 blank at the end.
std::vector<bool> MixedLines()
{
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

PageRecipe Mixed()
{
    PageRecipe recipe;
    recipe.blank = MixedLines();
    return recipe;
}

PageRecipe Small(unsigned width, unsigned lines)
{
    PageRecipe recipe;
    recipe.width = width;
    recipe.blank.assign(lines, false);
    for (unsigned y = 3; y < lines; y += 5)
        recipe.blank[y] = true;
    return recipe;
}

Bytes Prefix(const Bytes& stream, std::size_t size)
{
    return Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(size));
}

void Save(const fs::path& dir, const std::string& name, const Bytes& bytes)
{
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", (dir / name).c_str());
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv)
try {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR REGRESSION_DIR\n", argv[0]);
        return 2;
    }
    const fs::path corpus = argv[1], regression = argv[2];
    fs::create_directories(corpus);
    fs::create_directories(regression);

    const Bytes v3 = Write(tests::tools::RasterWriteMode::V3, {Mixed()});
    const Bytes v2 = Write(tests::tools::RasterWriteMode::V2Compressed, {Mixed()});
    const Bytes pwg = Write(tests::tools::RasterWriteMode::Pwg, {Mixed()});
    Save(corpus, "v3-mixed.ras", v3);
    Save(corpus, "v2-mixed.ras", v2);
    Save(corpus, "pwg-mixed.ras", pwg);
    Save(corpus, "v3-big-endian.ras", tests::tools::toBigEndianV3(v3));
    Save(corpus, "v3-two-pages.ras", Write(tests::tools::RasterWriteMode::V3, {Small(576, 12), Small(576, 12)}));
    // Every page is read: compressed pages of three sizes, one after the other.
    Save(corpus, "v2-three-sizes.ras",
         Write(tests::tools::RasterWriteMode::V2Compressed, {Small(576, 12), Small(320, 8), Small(200, 6)}));
    Save(corpus, "v3-odd-width.ras", Write(tests::tools::RasterWriteMode::V3, {Small(577, 16)}));
    Save(corpus, "v2-wide-page.ras", Write(tests::tools::RasterWriteMode::V2Compressed, {Small(2100, 24)}));

    PageRecipe padded = Small(576, 16);
    padded.bytesPerLine = 80; // 8 bytes beyond the printer line, to be dropped
    Save(corpus, "v3-padded-lines.ras", Write(tests::tools::RasterWriteMode::V3, {padded}));

    // 8-bit grey lines: written as 64-byte lines of a 64-pixel page, then declared 8 bits deep
    // (the byte-wise compression of version 2 is the same for both depths).
    PageRecipe gray = Small(64, 16);
    gray.bytesPerLine = 64;
    Bytes gray8 = Write(tests::tools::RasterWriteMode::V2Compressed, {gray});
    tests::tools::patchHeaderValue(gray8, kBitsPerColor, 8);
    tests::tools::patchHeaderValue(gray8, kBitsPerPixel, 8);
    tests::tools::patchHeaderValue(gray8, kColorSpace, kColorSpaceSGray);
    Save(corpus, "v2-gray8.ras", gray8);

    PageRecipe options = Small(576, 8);
    options.options = {99, 9, 7, 0xFFFFFFFF, 11};
    Save(corpus, "v3-options-out-of-range.ras", Write(tests::tools::RasterWriteMode::V3, {options}));

    Bytes derived = Write(tests::tools::RasterWriteMode::V3, {Small(576, 8)});
    tests::tools::patchHeaderValue(derived, kBytesPerLine, 0); // line length from width and bits per pixel
    Save(corpus, "v3-bytes-per-line-0.ras", derived);

    // Hostile headers over real line data: each must end quickly, with bounded memory.
    const Bytes v3s = Write(tests::tools::RasterWriteMode::V3, {Small(576, 16)});
    const Bytes v2s = Write(tests::tools::RasterWriteMode::V2Compressed, {Small(576, 16)});
    const Bytes pwgs = Write(tests::tools::RasterWriteMode::Pwg, {Small(576, 16)});
    struct Hostile {
        const char* name;
        const Bytes* base;
        std::vector<std::pair<std::size_t, std::uint32_t>> fields;
    };
    const std::vector<Hostile> hostile = {
        {"v3-bytes-per-line-max.ras", &v3s, {{kBytesPerLine, 0xFFFFFFFF}}},
        {"v3-width-max.ras", &v3s, {{kWidth, 0xFFFFFFFF}}},
        {"v3-width-and-bytes-per-line-max.ras", &v3s, {{kWidth, 0xFFFFFFFF}, {kBytesPerLine, 0xFFFFFFFF}}},
        {"v3-derived-line-length-wraps.ras",
         &v3s,
         {{kWidth, 0xFFFFFFFF}, {kBitsPerPixel, 0xFFFFFFFF}, {kBytesPerLine, 0}}},
        {"v3-height-max-short-stream.ras", &v3s, {{kHeight, 0xFFFFFFFF}}},
        {"v3-empty-lines-height-max.ras", &v3s, {{kWidth, 0}, {kBytesPerLine, 0}, {kHeight, 0xFFFFFFFF}}},
        {"v3-height-over-16-bits-short-stream.ras", &v3s, {{kHeight, 70000}}},
        {"v2-bytes-per-line-max.ras", &v2s, {{kBytesPerLine, 0xFFFFFFFF}}},
        {"v2-width-max.ras", &v2s, {{kWidth, 0xFFFFFFFF}}},
        {"v2-height-max-short-stream.ras", &v2s, {{kHeight, 0xFFFFFFFF}}},
        {"pwg-height-max-short-stream.ras", &pwgs, {{kHeight, 0xFFFFFFFF}, {kBytesPerLine, 0xFFFFFFF0}}},
        {"v3-options-min.ras",
         &v3s,
         {{kInteger0, 0x80000000},
          {kInteger0 + 4, 0x80000000},
          {kInteger0 + 8, 0x80000000},
          {kInteger0 + 12, 0x80000000},
          {kInteger0 + 16, 0x80000004}}},
    };
    for (const auto& h : hostile) {
        Bytes stream = *h.base;
        for (const auto& [field, value] : h.fields)
            tests::tools::patchHeaderValue(stream, field, value);
        Save(regression, h.name, stream);
    }

    // Version 2 page of 255-byte lines, each repeated 256 times: 1.5 KB stand for a page of
    // 76800 lines (19 MB), which the filter must neither hold nor send beyond 65535 lines.
    Bytes repeats = Prefix(v2, kSyncSize + kHeaderSize);
    tests::tools::patchHeaderValue(repeats, kWidth, 2040);
    tests::tools::patchHeaderValue(repeats, kBytesPerLine, 255);
    tests::tools::patchHeaderValue(repeats, kHeight, 0xFFFFFFFF);
    for (int i = 0; i < 300; ++i) {
        // 256 x (128 bytes 0x80, then 127 bytes 0x81)
        const std::uint8_t line[] = {0xFF, 0x7F, 0x80, 0x7E, 0x81};
        repeats.insert(repeats.end(), std::begin(line), std::end(line));
    }
    Save(regression, "v2-line-repeats-height-max.ras", repeats);

    // Version 2 lines of 4 GiB each, made of one pixel and the code that clears the rest of the
    // line: decoding must cost the held part of a line, not the length the header claims.
    Bytes cleared = Prefix(v2, kSyncSize + kHeaderSize);
    tests::tools::patchHeaderValue(cleared, kBytesPerLine, 0xFFFFFFFF);
    tests::tools::patchHeaderValue(cleared, kHeight, 0xFFFFFFFF);
    for (int i = 0; i < 300; ++i) {
        const std::uint8_t line[] = {0xFF, 0x00, static_cast<std::uint8_t>(i % 2 ? 0x81 : 0), 0x80};
        cleared.insert(cleared.end(), std::begin(line), std::end(line));
    }
    Save(regression, "v2-cleared-lines-of-4-gib.ras", cleared);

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
} catch (const std::exception& failure) {
    std::fprintf(stderr, "%s\n", failure.what());
    return 1;
}
