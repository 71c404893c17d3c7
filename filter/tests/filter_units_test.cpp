// The filter's pure rules: header values to job settings, settings to command bytes, and the
// fitting of input lines to the printer line.
#include "command_stream.h"
#include "page_header.h"
#include "page_loop.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

template <typename Array>
Bytes bytesOf(const Array& array)
{
    return Bytes(array.begin(), array.end());
}

// Rows are filled by position, and so is the nested expected value. Reordering the members here or
// in PrinterSettings would silently change what the rows mean.
struct SettingsCase {
    // Becomes the suffix of the generated test name, so it must be unique and hold only letters,
    // digits and underscores.
    const char* name;
    // In pixels, whereas expected.Width is in bytes: 576 pixels become 72.
    std::uint32_t width;
    std::uint32_t height;
    // Density, speed, paper type, horizontal offset and vertical offset, in that order. The
    // offsets are stored with 5 added, so 5 means 0, 0 means -5 and 10 means +5.
    std::array<std::uint32_t, 5> options;
    Program::PrinterSettings expected;
};

class ParseSettingsTest : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(ParseSettingsTest, ClampsHeaderValuesToPrinterSettings)
{
    const auto& c = GetParam();
    Program::CupsPageHeader header;
    header.Width = c.width;
    header.Height = c.height;
    for (std::size_t i = 0; i < c.options.size(); ++i) {
        header.CupsInteger[i] = c.options[i];
    }
    const auto s = Program::ParseSettings(header);
    EXPECT_EQ(s.Width, c.expected.Width);
    EXPECT_EQ(s.Height, c.expected.Height);
    EXPECT_EQ(s.PrintDensity, c.expected.PrintDensity);
    EXPECT_EQ(s.PrintSpeed, c.expected.PrintSpeed);
    EXPECT_EQ(s.PaperType, c.expected.PaperType);
    EXPECT_EQ(s.HorizontalOffset, c.expected.HorizontalOffset);
    EXPECT_EQ(s.VerticalOffset, c.expected.VerticalOffset);
}

INSTANTIATE_TEST_SUITE_P(
    HeaderValues, ParseSettingsTest,
    ::testing::Values(
        SettingsCase{"typical", 576, 200, {5, 3, 1, 5, 5}, {72, 200, 5, 3, 1, 0, 0}},
        SettingsCase{"partialByteCountsWhole", 577, 1, {5, 3, 1, 5, 5}, {73, 1, 5, 3, 1, 0, 0}},
        SettingsCase{"zeroWidth", 0, 0, {5, 3, 1, 5, 5}, {0, 0, 5, 3, 1, 0, 0}},
        SettingsCase{"lowerBounds", 576, 1, {0, 0, 0, 0, 0}, {72, 1, 1, 1, 0, -5, -5}},
        SettingsCase{"upperBounds", 576, 1, {99, 9, 7, 10, 11}, {72, 1, 10, 5, 2, 5, 5}},
        // 0xFFFFFFFF is -1 as a signed value; minus 5 it is -6, clamped to -5
        SettingsCase{"allOnesAreNegative",
                     576,
                     1,
                     {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
                     {72, 1, 1, 1, 0, -5, -5}},
        // 0x80000004 - 5 wraps to +0x7FFFFFFF: clamped high, not low
        SettingsCase{"offsetSubtractionWraps", 576, 1, {5, 3, 1, 0x80000004, 0x80000004}, {72, 1, 5, 3, 1, 5, 5}},
        // lines wider than a data line can carry, and pages taller than the page setup can say
        SettingsCase{"widePageCropped", 2041, 1, {5, 3, 1, 5, 5}, {255, 1, 5, 3, 1, 0, 0}},
        SettingsCase{"widthNearLimitDoesNotWrap", 0xFFFFFFFF, 1, {5, 3, 1, 5, 5}, {255, 1, 5, 3, 1, 0, 0}},
        SettingsCase{"tallPageCut", 576, 0xFFFFFFFF, {5, 3, 1, 5, 5}, {72, 65535, 5, 3, 1, 0, 0}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(PrinterCommands, ParametersAreFilledIntoTheirTemplates)
{
    Program::PrinterSettings settings;
    settings.Width = 72;
    settings.Height = 200;
    EXPECT_EQ(bytesOf(Program::BuildPageSetup(settings)),
              (Bytes{0x1D, 0x28, 0x4B, 0x06, 0x00, 0x35, 0x30, 0x48, 0x00, 0xC8, 0x00}));
    settings.Width = 255;
    settings.Height = 65535;
    EXPECT_EQ(bytesOf(Program::BuildPageSetup(settings)),
              (Bytes{0x1D, 0x28, 0x4B, 0x06, 0x00, 0x35, 0x30, 0xFF, 0x00, 0xFF, 0xFF}));

    EXPECT_EQ(bytesOf(Program::BuildDensity(10)), (Bytes{0x1D, 0x28, 0x4B, 0x03, 0x00, 0x30, 0x30, 0x0A}));
    EXPECT_EQ(bytesOf(Program::BuildDensity(40)).back(), 15);
    EXPECT_EQ(bytesOf(Program::BuildSpeed(5)), (Bytes{0x1D, 0x28, 0x4B, 0x03, 0x00, 0x31, 0x30, 0x05}));
    EXPECT_EQ(bytesOf(Program::BuildSpeed(9)).back(), 8);
    EXPECT_EQ(bytesOf(Program::BuildPaperType(2)), (Bytes{0x1D, 0x28, 0x4B, 0x03, 0x00, 0x33, 0x30, 0x02}));

    EXPECT_EQ(bytesOf(Program::BuildHorizontalPadding(-3)),
              (Bytes{0x1D, 0x28, 0x4B, 0x04, 0x00, 0x36, 0x30, 0x00, 0x03}));
    EXPECT_EQ(bytesOf(Program::BuildHorizontalPadding(2)),
              (Bytes{0x1D, 0x28, 0x4B, 0x04, 0x00, 0x36, 0x30, 0x02, 0x00}));
    EXPECT_EQ(bytesOf(Program::BuildHorizontalPadding(0)),
              (Bytes{0x1D, 0x28, 0x4B, 0x04, 0x00, 0x36, 0x30, 0x00, 0x00}));
    EXPECT_EQ(bytesOf(Program::BuildVerticalPadding(-3)),
              (Bytes{0x1D, 0x28, 0x4B, 0x06, 0x00, 0x37, 0x30, 0x00, 0x00, 0x03, 0x00}));
    EXPECT_EQ(bytesOf(Program::BuildVerticalPadding(5)),
              (Bytes{0x1D, 0x28, 0x4B, 0x06, 0x00, 0x37, 0x30, 0x05, 0x00, 0x00, 0x00}));

    EXPECT_EQ(bytesOf(Program::JobStartCommand), (Bytes{0x1D, 0x28, 0x4B, 0x03, 0x00, 0x34, 0x30, 0x01}));
    EXPECT_EQ(bytesOf(Program::JobEndCommand), (Bytes{0x1D, 0x28, 0x4B, 0x03, 0x00, 0x34, 0x30, 0x00}));
}

TEST(PrinterCommands, PaperTypeFollowsThePixelWidth)
{
    const std::vector<std::pair<std::uint32_t, int>> cases = {{0, 0},   {240, 0}, {241, 1},       {300, 1},
                                                              {301, 2}, {576, 2}, {0xFFFFFFFF, 2}};
    for (const auto& [width, expected] : cases) {
        EXPECT_EQ(Program::PaperTypeForWidth(width), expected) << "cupsWidth " << width;
    }
}

TEST(ProcessBitmapLine, FitsLinesLeftAlignedToTheTarget)
{
    const Bytes line = {0x81, 0x42, 0x24, 0x18};
    // exact: a copy
    EXPECT_EQ(Program::ProcessBitmapLine(line, 32, 4), line);
    // longer input line than the page's width (cupsBytesPerLine padding): cut at the right
    EXPECT_EQ(Program::ProcessBitmapLine(line, 16, 2), (Bytes{0x81, 0x42}));
    // shorter input line: zero-filled at the right, never shifted
    EXPECT_EQ(Program::ProcessBitmapLine(Bytes{0xFF}, 24, 3), (Bytes{0xFF, 0x00, 0x00}));
    // page wider than the printer: cropped to the target
    EXPECT_EQ(Program::ProcessBitmapLine(line, 32, 3), (Bytes{0x81, 0x42, 0x24}));
    EXPECT_EQ(Program::ProcessBitmapLine(line, 32, 0), Bytes{});
}

TEST(IsEmptyLine, OnlyAllZeroLinesAreBlank)
{
    EXPECT_TRUE(Program::IsEmptyLine(Bytes{}));
    EXPECT_TRUE(Program::IsEmptyLine(Bytes(72, 0)));
    Bytes lastBitSet(72, 0);
    lastBitSet.back() = 0x01;
    EXPECT_FALSE(Program::IsEmptyLine(lastBitSet));
}

} // namespace
