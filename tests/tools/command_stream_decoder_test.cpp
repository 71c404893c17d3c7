// The decoder must reject what a printer could not parse, since every filter test trusts it.
#include "tools/command_stream_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tests::tools {

namespace {

using Bytes = std::vector<std::uint8_t>;
using tests::tools::decodeCommandStream;

const Bytes kStart = {0x1D, 0x28, 0x4B, 0x03, 0x00, 0x34, 0x30, 0x01};
// Width and height are sent low byte first: 02 00 is 2 bytes per line (16 pixels) and 04 00 is 4
// lines.
const Bytes kSetup2x4 = {0x1D, 0x28, 0x4B, 0x06, 0x00, 0x35, 0x30, 0x02, 0x00, 0x04, 0x00};
// The first value is 0 and the second 3, so the signed padding comes out as 0 - 3 = -3 mm.
const Bytes kVertical = {0x1D, 0x28, 0x4B, 0x06, 0x00, 0x37, 0x30, 0x00, 0x00, 0x03, 0x00};
// Two commands in one constant, the form feed and then the job end, so a stream that ends with it
// gains two entries in `commands`.
const Bytes kEnd = {0x0C, 0x1D, 0x28, 0x4B, 0x03, 0x00, 0x34, 0x30, 0x00};

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(CommandStreamDecoder, RebuildsTheImageAndSettings)
{
    const auto job =
        decodeCommandStream(join({kStart, kSetup2x4, kVertical, {0x15, 0x01}, {0x16, 0x02, 0xF0, 0x0F}, kEnd}));
    ASSERT_EQ(job.error, "");
    EXPECT_TRUE(job.jobStartSeen);
    EXPECT_TRUE(job.jobEndSeen);
    EXPECT_EQ(job.formFeedCount, 1);
    EXPECT_EQ(job.verticalPaddingMm, -3);
    // one blank, one data row, then blank up to the page setup's 4 lines
    const std::vector<Bytes> rows = {{0, 0}, {0xF0, 0x0F}, {0, 0}, {0, 0}};
    EXPECT_EQ(job.rows, rows);
    // Start, page setup, vertical padding, empty lines, data line, form feed and job end make
    // seven; the blank rows filled in at the bottom are not commands.
    EXPECT_EQ(job.commands.size(), 7U);
}

TEST(CommandStreamDecoder, SplitsAJobIntoItsLabels)
{
    const Bytes setup1x1 = {0x1D, 0x28, 0x4B, 0x06, 0x00, 0x35, 0x30, 0x01, 0x00, 0x01, 0x00};
    const auto labels = tests::tools::decodeLabels(
        join({kStart, kSetup2x4, {0x16, 0x02, 0xF0, 0x0F}, {0x0C}, setup1x1, {0x16, 0x01, 0xAA}, kEnd}));
    ASSERT_EQ(labels.size(), 2U);
    EXPECT_TRUE(labels[0].jobStartSeen);
    EXPECT_FALSE(labels[0].jobEndSeen);
    // The lone form feed comes before the second page setup, so it counts for the first label.
    EXPECT_EQ(labels[0].formFeedCount, 1);
    // One data line was sent, and the label is filled up to its own height of 4 lines, not to the
    // 1 line of the setup that follows.
    EXPECT_EQ(labels[0].rows, (std::vector<Bytes>{{0xF0, 0x0F}, {0, 0}, {0, 0}, {0, 0}}));
    EXPECT_FALSE(labels[1].jobStartSeen);
    EXPECT_TRUE(labels[1].jobEndSeen);
    EXPECT_EQ(labels[1].formFeedCount, 1);
    EXPECT_EQ(labels[1].rows, (std::vector<Bytes>{{0xAA}}));
}

TEST(CommandStreamDecoder, ReportsMalformedStreams)
{
    const std::vector<std::pair<Bytes, std::string>> cases = {
        {join({kStart, {0x16, 0x03, 0xFF}}), "truncated data line"},
        {join({kStart, {0x15}}), "truncated empty-lines command"},
        {join({kStart, {0x15, 0x00}}), "empty-lines run of 0 lines"},
        {join({kStart, {0x99}}), "unknown byte 0x99"},
        {{0x1D, 0x28, 0x4B, 0x03, 0x00, 0x38, 0x30, 0x01}, "unknown function code 0x38"},
        {{0x1D, 0x28, 0x4B, 0x04, 0x00, 0x30, 0x30, 0x05, 0x00}, "function 0x30 with count 4"},
        {{0x1D, 0x28, 0x4B, 0x03, 0x00, 0x30, 0x31, 0x05}, "bad subcode 0x31"},
        {{0x1D, 0x28, 0x4B, 0x06, 0x00, 0x35, 0x30, 0x48}, "truncated framed command parameters"},
    };
    for (const auto& [stream, error] : cases) {
        // rfind with position 0 can match only at the start, so the expected text must open the
        // message but more may follow it.
        EXPECT_EQ(decodeCommandStream(stream).error.rfind(error, 0), 0U)
            << error << " / got: " << decodeCommandStream(stream).error;
    }
}

} // namespace

} // namespace tests::tools
