// The documents the end-to-end tests print, made at run time so that each test knows exactly
// where its ink is: a PDF label of black boxes, a short text file and a PNG of two bars.
#pragma once

#include <array>
#include <filesystem>
#include <string_view>
#include <vector>

namespace tests::cups {

inline constexpr int dotsPerInch = 203;
inline constexpr int labelWidthDots = 576; // 72 bytes per printer line

struct LabelSize {
    std::string_view keyword; // the PPD's PageSize choice
    double lengthPoints;      // as the PPD gives it
    int lengthMm;
};
inline constexpr std::array<LabelSize, 4> labelSizes{{
    {"Label72x25", 70.87, 25},
    {"Label72x50", 141.73, 50},
    {"Label72x75", 212.60, 75},
    {"Label72x100", 283.46, 100},
}};
inline constexpr double labelWidthPoints = 204.30;

// The label's length in printer lines.
int lengthLines(const LabelSize& size);

// A filled black rectangle in printer dots: columns [left, right), lines [top, bottom).
struct InkBox {
    int left, top, right, bottom;
};

// A box near the top left corner and a bar in the bottom right corner that runs to both edges
// of the label, so that a lost first or last line or a cut right edge shows.
std::vector<InkBox> labelBoxes(const LabelSize& size);

// A one-page PDF of the label's exact size holding the boxes.
void writeLabelPdf(const std::filesystem::path& path, const LabelSize& size, const std::vector<InkBox>& boxes);

// A few short lines of plain text.
void writeTextDocument(const std::filesystem::path& path);

// A 300 x 100 pixel PNG, white with a black bar of 30 pixels at its left and right edges.
inline constexpr int barsWidthPixels = 300;
inline constexpr int barsHeightPixels = 100;
inline constexpr int barWidthPixels = 30;
void writeBarsPng(const std::filesystem::path& path);

} // namespace tests::cups