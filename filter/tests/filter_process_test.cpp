// The filter program run as CUPS runs it: real raster streams written by libcups (and one by
// CUPS's own filter chain) go in, and the command stream that comes out is decoded back into
// the page the printer would print.
#include "tools/child_process.h"
#include "tools/command_stream_decoder.h"
#include "tools/raster_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <iostream>
#include <netinet/in.h>
#include <regex>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using tests::tools::ChildProcess;
using tests::tools::CommandKind;
using tests::tools::DecodedJob;
using tests::tools::ProcessResult;
using tests::tools::RasterFixturePage;
using tests::tools::RasterWriteMode;
using Bytes = std::vector<std::uint8_t>;
namespace field = tests::tools::headerField;
constexpr std::size_t kHead = tests::tools::kSyncWordSize + tests::tools::kPageHeaderSize;
using Rows = std::vector<Bytes>;

const std::string kFilter = TAVRIN_FILTER_PATH;
const std::string kPpd = TAVRIN_PPD_PATH;
const std::string kSamplePdf = TAVRIN_SAMPLE_PDF;
const std::string kCupsFilter = TAVRIN_CUPSFILTER;

const Bytes kTrailer = {0x0C, 0x1D, 0x28, 0x4B, 0x03, 0x00, 0x34, 0x30, 0x00};
const std::string kSuccessLine = "INFO: (IPP) - Job completed successfully, 1 page(s) processed\n";

std::vector<std::string> filterArgs(std::vector<std::string> extra = {})
{
    std::vector<std::string> argv = {kFilter, "42", "alice", "label", "1", "PrintDensity=9 ignored=yes"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return argv;
}

ProcessResult runFilter(const Bytes& stream) { return tests::tools::runProcess(filterArgs(), stream); }

bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::size_t countOf(const std::string& text, const std::string& needle)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}

std::string writeTempFile(const std::string& name, const Bytes& bytes)
{
    const std::string path = ::testing::TempDir() + name + "-" + std::to_string(::getpid());
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        throw std::runtime_error("cannot write " + path);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path;
}

// What the printer should print for a page read by libcups: each line cut or zero-filled to the
// printer line, at most 255 bytes wide and 65535 lines tall.
Rows printedRows(const RasterFixturePage& page)
{
    const auto width = static_cast<std::size_t>(std::min((page.width + 7U) / 8U, 255U));
    const std::size_t height = std::min<std::size_t>(page.lines.size(), 65535);
    Rows rows;
    for (std::size_t y = 0; y < height; ++y) {
        Bytes row(width, 0);
        std::copy_n(page.lines[y].begin(), std::min(width, page.lines[y].size()), row.begin());
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<CommandKind> kinds(const DecodedJob& job)
{
    std::vector<CommandKind> result;
    for (const auto& command : job.commands)
        result.push_back(command.kind);
    return result;
}

std::vector<int> emptyRuns(const DecodedJob& job)
{
    std::vector<int> runs;
    for (const auto& command : job.commands) {
        if (command.kind == CommandKind::EmptyLines)
            runs.push_back(command.parameters.at(0));
    }
    return runs;
}

bool isLineCommand(CommandKind kind) { return kind == CommandKind::EmptyLines || kind == CommandKind::DataLine; }

// Each "PAGE: " line of the log, as "page copies".
std::vector<std::string> pageLines(const std::string& log)
{
    std::vector<std::string> lines;
    const std::regex pageLine("(^|\n)PAGE: ([^\n]*)");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), pageLine); it != std::sregex_iterator(); ++it) {
        lines.push_back((*it)[2]);
    }
    return lines;
}

// "1 1", "2 1", ...: every label counted once, in order, as one copy.
std::vector<std::string> countedPages(std::size_t count)
{
    std::vector<std::string> lines;
    for (std::size_t page = 1; page <= count; ++page)
        lines.push_back(std::to_string(page) + " 1");
    return lines;
}

// One whole label of a job: its page setup and configuration, then only line commands, then
// its form feed; the job start in front of the first label, the job end after the last; and
// the image of the page.
void expectLabel(const DecodedJob& label, const RasterFixturePage& page, bool first, bool last)
{
    ASSERT_EQ(label.error, "");
    const auto order = kinds(label);
    std::vector<CommandKind> head = {
        CommandKind::PageSetup, CommandKind::Density,           CommandKind::Speed,
        CommandKind::PaperType, CommandKind::HorizontalPadding, CommandKind::VerticalPadding};
    if (first)
        head.insert(head.begin(), CommandKind::JobStart);
    std::vector<CommandKind> tail = {CommandKind::FormFeed};
    if (last)
        tail.push_back(CommandKind::JobEnd);
    ASSERT_GE(order.size(), head.size() + tail.size());
    EXPECT_TRUE(std::equal(head.begin(), head.end(), order.begin()));
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), order.end() - static_cast<std::ptrdiff_t>(tail.size())));
    EXPECT_TRUE(std::all_of(order.begin() + static_cast<std::ptrdiff_t>(head.size()),
                            order.end() - static_cast<std::ptrdiff_t>(tail.size()), isLineCommand));
    const Rows expected = printedRows(page);
    EXPECT_EQ(label.pageWidthBytes, expected.empty() ? std::min((page.width + 7) / 8, 255U) : expected[0].size());
    EXPECT_EQ(label.pageHeightLines, static_cast<int>(expected.size()));
    EXPECT_EQ(label.rows.size(), expected.size());
    EXPECT_TRUE(label.rows == expected) << "the printed image differs from the input page";
    EXPECT_EQ(label.paperType, page.width <= 240 ? 0 : page.width <= 300 ? 1 : 2);
}

// A label cut short: the data lines up to the cut went out whole, and neither its form feed nor
// the job end.
void expectCutLabel(const DecodedJob& label, int dataLines)
{
    EXPECT_EQ(label.error, "");
    EXPECT_EQ(label.dataLineCount, dataLines);
    EXPECT_EQ(label.formFeedCount, 0);
    EXPECT_FALSE(label.jobEndSeen);
}

// A completed job: one label per page, in order, and every one of them counted.
void expectCompletedJob(const ProcessResult& result, const std::vector<RasterFixturePage>& pages)
{
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 0) << result.err.substr(result.err.size() > 2000 ? result.err.size() - 2000 : 0);
    EXPECT_TRUE(endsWith(result.err, "INFO: (IPP) - Job completed successfully, " + std::to_string(pages.size()) +
                                         " page(s) processed\n"));
    EXPECT_EQ(pageLines(result.err), countedPages(pages.size()));
    const std::vector<DecodedJob> labels = tests::tools::decodeLabels(result.out);
    ASSERT_EQ(labels.size(), pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE("label " + std::to_string(i + 1));
        expectLabel(labels[i], pages[i], i == 0, i + 1 == pages.size());
    }
}

void expectCompletedJob(const ProcessResult& result, const RasterFixturePage& page)
{
    expectCompletedJob(result, std::vector<RasterFixturePage>{page});
}

// A label with text-like bands, identical neighbouring lines (compressed streams repeat
// them) and a solid bar (long runs).
RasterFixturePage labelPage(unsigned bytesPerLine = 0)
{
    RasterFixturePage page;
    page.bytesPerLine = bytesPerLine;
    page.options = {8, 2, 0, 2, 9};
    page.lines = tests::tools::labelPattern(72, 300, 40);
    for (auto& line : page.lines)
        line.resize(bytesPerLine != 0 ? bytesPerLine : 72, 0);
    for (std::size_t y = 100; y < 106; ++y)
        page.lines[y] = page.lines[99];
    std::fill(page.lines[150].begin(), page.lines[150].begin() + 72, 0xFF);
    if (bytesPerLine > 72) {
        page.lines[10][bytesPerLine - 1] = 0xAA; // padding bytes past the page width are never printed
    }
    return page;
}

struct RoundTripCase {
    Bytes stream;
    RasterFixturePage page; // as libcups reads it back
};

RoundTripCase makeRoundTripCase(const std::string& name)
{
    using tests::tools::writeRasterStream;
    if (name == "CupsFilterChainFromPdf") {
        const std::string raster = ::testing::TempDir() + "tavrin-sample-" + std::to_string(::getpid()) + ".ras";
        const auto result = tests::tools::runProcess(
            {"/bin/sh", "-c",
             "'" + kCupsFilter + "' -p '" + kPpd +
                 "' -m application/vnd.cups-raster -o PrintDensity=8 -o PrintSpeed=2 "
                 "-o PaperType=0 -o HorizontalOffset=OffsetMinus3 -o VerticalOffset=OffsetPlus4 '" +
                 kSamplePdf + "' > '" + raster + "'"});
        if (result.exitStatus != 0)
            throw std::runtime_error("cupsfilter failed: " + result.err);
        Bytes stream = tests::tools::readFileBytes(raster);
        std::remove(raster.c_str());
        return {stream, tests::tools::readFirstPageWithCups(stream)};
    }
    const bool padded = name == "V3BytesPerLine80";
    const RasterFixturePage page = labelPage(padded ? 80 : 0);
    const RasterWriteMode mode = name == "V2Compressed"   ? RasterWriteMode::V2Compressed
                                 : name == "PwgBigEndian" ? RasterWriteMode::Pwg
                                                          : RasterWriteMode::V3;
    Bytes stream = writeRasterStream({page}, mode);
    const RasterFixturePage read = tests::tools::readFirstPageWithCups(stream);
    if (name == "V3BigEndian")
        stream = tests::tools::toBigEndianV3(stream);
    if (name == "V3BytesPerLineZero")
        tests::tools::patchHeaderValue(stream, field::bytesPerLine, 0);
    return {stream, read};
}

class RoundTrip : public ::testing::TestWithParam<std::string> {};

TEST_P(RoundTrip, PrintedImageIsTheInputPage)
{
    const RoundTripCase c = makeRoundTripCase(GetParam());
    ASSERT_FALSE(c.page.lines.empty());
    const ProcessResult result = runFilter(c.stream);
    expectCompletedJob(result, c.page);

    const DecodedJob job = tests::tools::decodeCommandStream(result.out);
    // Every fixture asks for density 8, speed 2, horizontal -3 mm and vertical +4 mm, except that
    // libcups's PWG writer does not carry cupsInteger3 and 4 (they arrive as 0, that is -5 mm).
    const bool offsetsLost = GetParam() == "PwgBigEndian";
    ASSERT_EQ(c.page.options[3], offsetsLost ? 0U : 2U);
    EXPECT_EQ(job.density, 8);
    EXPECT_EQ(job.speed, 2);
    EXPECT_EQ(job.horizontalA, 0);
    EXPECT_EQ(job.horizontalB, offsetsLost ? 5 : 3);
    EXPECT_EQ(job.verticalA, offsetsLost ? 0 : 4);
    EXPECT_EQ(job.verticalB, offsetsLost ? 5 : 0);
    EXPECT_GT(job.dataLineCount, 10);
    EXPECT_EQ(result.err.find("WARNING"), std::string::npos);
    // the printer description file's choices arrive in cupsInteger0 to 4 (offsets as value + 5)
    std::vector<std::string> settingsLines = {"INFO: (IPP) - PrintDensity: 8 (cupsInteger0: 8)\n",
                                              "INFO: (IPP) - PrintSpeed: 2 (cupsInteger1: 2)\n",
                                              "INFO: (IPP) - PaperType: 0 (cupsInteger2: 0)\n"};
    if (!offsetsLost) {
        settingsLines.push_back("INFO: (IPP) - HorizontalOffset: -3 (cupsInteger3: 2 -> -3)\n");
        settingsLines.push_back("INFO: (IPP) - VerticalOffset: 4 (cupsInteger4: 9 -> 4)\n");
    }
    for (const auto& line : settingsLines) {
        EXPECT_NE(result.err.find(line), std::string::npos) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RoundTrip,
                         ::testing::Values("V3", "V3BytesPerLine80", "V3BytesPerLineZero", "V3BigEndian",
                                           "V2Compressed", "PwgBigEndian", "CupsFilterChainFromPdf"),
                         [](const auto& p) { return p.param; });

TEST(FilterProcess, ReadsTheInputFileNamedBySixthArgument)
{
    const RasterFixturePage page = labelPage();
    const std::string path = writeTempFile("tavrin-input", writeRasterStream({page}, RasterWriteMode::V3));
    // standard input holds garbage: the file must be what is read
    const Bytes garbage(100, 0x55);
    const ProcessResult result = tests::tools::runProcess(filterArgs({path}), garbage);
    std::remove(path.c_str());
    expectCompletedJob(result, page);
}

TEST(FilterProcess, LogsTheJobAsItRuns)
{
    RasterFixturePage page;
    page.options = {5, 3, 1, 5, 5};
    page.lines = tests::tools::labelPattern(72, 200, 20);
    const ProcessResult result = runFilter(writeRasterStream({page}, RasterWriteMode::V3));
    expectCompletedJob(result, page);
    const auto& log = result.err;
    EXPECT_TRUE(std::regex_search(
        log, std::regex(R"(^DEBUG: \(IPP\) - === CUPS Filter Debug - \d\d/\d\d/\d{4} \d\d:\d\d:\d\d ===\n)")))
        << log.substr(0, 80);
    for (const char* line : {
             "DEBUG: (IPP) - Args: 42 alice label 1 PrintDensity=9 ignored=yes\n",
             "INFO: (IPP) - Starting job 42 for user alice, title: label, copies: 1\n",
             "INFO: (IPP) - Processing page 1\n",
             "DEBUG: (IPP) - Sync word: '3SaR' (hex: 33 53 61 52)\n",
             "DEBUG: (IPP) - Read 1796 bytes after sync word\n",
             "DEBUG: (IPP) - CUPS Header - Width: 576, Height: 200\n",
             "INFO: (IPP) - Page size - Width:72 bytes (576 pixels) Height:200 lines\n",
             "INFO: (IPP) - PrintDensity: 5 (cupsInteger0: 5)\n",
             "INFO: (IPP) - HorizontalOffset: 0 (cupsInteger3: 5 -> 0)\n",
             "DEBUG: (IPP) - Sending page setup - Width: 72 bytes, Height: 200 lines\n",
             "DEBUG: (IPP) - Sending 11 bytes: 1D 28 4B 06 00 35 30 48 00 C8 00\n",
             "INFO: (IPP) - CUPS line: 72 bytes, Printer expects: 72 bytes\n",
             "DEBUG: (IPP) - Sending paper type: 2 (based on 576x200 pixels)\n",
             "DEBUG: (IPP) - Line 0 CUPS: 00 00 ",
             "DEBUG: (IPP) - Perfect match - using CUPS line directly (72 bytes)\n",
             "DEBUG: (IPP) - Processed 100/200 lines (",
             "DEBUG: (IPP) - Sending form feed to eject label\n",
         }) {
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(countOf(log, "DEBUG: (IPP) - Line "), 10U); // input and printer view of lines 0 to 4
    EXPECT_EQ(log.find("Processed 0/"), std::string::npos);
    EXPECT_EQ(log.find("ERROR"), std::string::npos);
    // the options argument is logged, never applied: the header's density 5 goes out
    EXPECT_EQ(tests::tools::decodeCommandStream(result.out).density, 5);
}

TEST(FilterProcess, HeaderArrivingInPiecesIsReadWhole)
{
    const RasterFixturePage page = labelPage();
    const Bytes stream = writeRasterStream({page}, RasterWriteMode::V3);
    ChildProcess child(filterArgs());
    std::size_t at = 0;
    for (const std::size_t cut : {2U, 4U, 900U, 1800U}) {
        ASSERT_TRUE(child.write(std::span(stream).subspan(at, cut - at)));
        at = cut;
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(child.write(std::span(stream).subspan(at)));
    expectCompletedJob(child.finish(), page);
}

TEST(FilterProcess, WrongArgumentCountsAreUsageErrors)
{
    for (const std::size_t count : {0U, 4U, 7U}) {
        std::vector<std::string> argv = {kFilter};
        for (std::size_t i = 0; i < count; ++i)
            argv.push_back("a" + std::to_string(i));
        const ProcessResult result = tests::tools::runProcess(argv);
        EXPECT_EQ(result.exitStatus, 1) << count;
        EXPECT_TRUE(result.out.empty()) << count;
        EXPECT_EQ(countOf(result.err, "\n"), 3U) << result.err;
        EXPECT_TRUE(
            endsWith(result.err, "ERROR: (IPP) - Usage: " + kFilter + " job-id user title copies options [file]\n"))
            << result.err;
    }
}

TEST(FilterProcess, InputFileThatCannotBeOpenedSendsNothing)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/nonexistent/tavrin.ras", "No such file or directory"}, {"/", "Is a directory"}};
    for (const auto& [path, reason] : cases) {
        const ProcessResult result = tests::tools::runProcess(filterArgs({path}));
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_TRUE(result.out.empty());
        EXPECT_TRUE(endsWith(result.err, "ERROR: (IPP) - Unable to open input file: " + reason + "\n")) << result.err;
    }
}

// A job without any data gets the blank label that CUPS's test prints expect; input that has
// bytes but no whole page header is no page: nothing reaches the printer and the job fails.
TEST(FilterProcess, InputWithoutAPageHeader)
{
    const std::string pdf = "%PDF-1.4\n1 0 obj\n<< >>\nendobj\n";
    const std::string text = "Shipping label\nPART-4711   qty 3\n";
    Bytes cutHeader = writeRasterStream({labelPage()}, RasterWriteMode::V3);
    cutHeader.resize(tests::tools::kSyncWordSize + 900);
    struct Case {
        std::string name;
        Bytes input;
        std::string line; // the reason, as the job's log gives it
        bool fromDirectory = false;
    };
    const std::vector<Case> cases = {
        {"empty", {}, "DEBUG: (IPP) - No input data - this may be a test print or empty job\n"},
        {"two bytes", {'3', 'S'}, "ERROR: (IPP) - Expected 4 bytes for sync word, got 2\n"},
        {"sync word only", {'3', 'S', 'a', 'R'}, "ERROR: (IPP) - No data after sync word\n"},
        {"header cut short", cutHeader, "ERROR: (IPP) - Expected 1796 bytes for page header, got 900\n"},
        {"version 1", Bytes{'R', 'a', 'S', 't', 0, 0, 0, 0},
         "ERROR: (IPP) - Unknown CUPS raster format. Expected 'RaS2', 'RaS3', '2SaR', or '3SaR', got 'RaSt'\n"},
        {"pdf", Bytes(pdf.begin(), pdf.end()),
         "ERROR: (IPP) - Unknown CUPS raster format. Expected 'RaS2', 'RaS3', '2SaR', or '3SaR', got '%PDF'\n"},
        {"text", Bytes(text.begin(), text.end()),
         "ERROR: (IPP) - Unknown CUPS raster format. Expected 'RaS2', 'RaS3', '2SaR', or '3SaR', got 'Ship'\n"},
        {"read error", {}, "ERROR: (IPP) - Failed to read CUPS header: read: Is a directory\n", true},
    };
    const std::string noHeader = "ERROR: (IPP) - Failed to read page header - no valid CUPS raster data\n"
                                 "DEBUG: (IPP) - This might be a text file or unsupported format\n";
    for (const Case& c : cases) {
        const ProcessResult result =
            c.fromDirectory
                ? tests::tools::runProcess({"/bin/sh", "-c", "exec '" + kFilter + "' 42 alice label 1 '' < /"})
                : runFilter(c.input);
        EXPECT_NE(result.err.find(c.line), std::string::npos) << c.name << ":\n" << result.err;
        if (c.name == "empty") {
            EXPECT_EQ(result.exitStatus, 0);
            EXPECT_EQ(result.out, kTrailer);
            EXPECT_NE(result.err.find(noHeader + "DEBUG: (IPP) - Sending minimal print job anyway\n"),
                      std::string::npos);
            EXPECT_TRUE(endsWith(result.err, kSuccessLine));
            continue;
        }
        EXPECT_EQ(result.exitStatus, 1) << c.name;
        EXPECT_TRUE(result.out.empty()) << c.name << ": " << result.out.size() << " bytes reached the printer";
        EXPECT_TRUE(endsWith(result.err, noHeader)) << c.name << ":\n" << result.err;
        EXPECT_EQ(countOf(result.err, "ERROR: (IPP) - "), 2U) << c.name << ":\n" << result.err;
    }
}

// The printer prints a set bit; a page in any other format would print as something else.
TEST(FilterProcess, PageFormatsThePrinterCannotPrintAreRefused)
{
    struct Case {
        std::string name;
        std::uint32_t bitsPerPixel;
        std::uint32_t colorSpace;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"white page in 8-bit grey", 8, 18,
         "ERROR: (IPP) - Unsupported page format: cupsBitsPerPixel 8, cupsColorSpace 18 - the printer takes 1 bit "
         "per pixel with black as a set bit\n"},
        {"white page in 1-bit white-is-one", 1, 0,
         "ERROR: (IPP) - Unsupported page format: cupsBitsPerPixel 1, cupsColorSpace 0 - the printer takes 1 bit "
         "per pixel with black as a set bit\n"},
    };
    for (const Case& c : cases) {
        // A white page: 576 bytes a line, one per pixel at 8 bits, or bits set for white at 1 bit.
        RasterFixturePage page;
        page.bytesPerLine = 576;
        page.lines = Rows(50, Bytes(576, 0xFF));
        Bytes stream = writeRasterStream({page}, RasterWriteMode::V3);
        tests::tools::patchHeaderValue(stream, field::bitsPerColor, c.bitsPerPixel);
        tests::tools::patchHeaderValue(stream, field::bitsPerPixel, c.bitsPerPixel);
        tests::tools::patchHeaderValue(stream, field::colorSpace, c.colorSpace);
        const ProcessResult result = runFilter(stream);
        EXPECT_EQ(result.exitStatus, 1) << c.name;
        EXPECT_TRUE(result.out.empty()) << c.name << ": " << result.out.size() << " bytes reached the printer";
        EXPECT_TRUE(endsWith(result.err, c.line)) << c.name << ":\n" << result.err.substr(result.err.size() - 300);
        EXPECT_EQ(countOf(result.err, "ERROR: (IPP) - "), 1U) << c.name;
    }
}

// Blank lines are held back and sent as runs of at most 255 just before the next data line,
// and at the end of the page.
TEST(FilterProcess, BlankLinesTravelAsRuns)
{
    const Bytes ink = {0x80, 0x01};
    const Bytes blank = {0x00, 0x00};
    const auto lines = [&](std::initializer_list<std::pair<int, bool>> runs) {
        Rows rows;
        for (const auto& [count, data] : runs)
            rows.insert(rows.end(), static_cast<std::size_t>(count), data ? ink : blank);
        return rows;
    };
    struct Case {
        Rows lines;
        std::vector<int> runs;
        int dataLines;
        std::string closing;
    };
    const std::vector<Case> cases = {
        {lines({{1, true}, {1, false}, {1, true}}), {1}, 2, "2 data lines, 1 empty lines sent"},
        {lines({{600, false}, {1, true}}), {255, 255, 90}, 1, "1 data lines, 600 empty lines sent"},
        {lines({{1, true}, {10, false}}), {10}, 1, "1 data lines, 10 empty lines sent"},
        {lines({{300, false}}), {255, 45}, 0, "0 data lines, 300 empty lines sent"},
        {lines({}), {}, 0, "0 data lines, 0 empty lines sent"},
    };
    for (const auto& c : cases) {
        RasterFixturePage page;
        page.width = 16;
        page.lines = c.lines;
        const ProcessResult result = runFilter(writeRasterStream({page}, RasterWriteMode::V3));
        expectCompletedJob(result, page);
        const DecodedJob job = tests::tools::decodeCommandStream(result.out);
        EXPECT_EQ(emptyRuns(job), c.runs) << c.closing;
        EXPECT_EQ(job.dataLineCount, c.dataLines) << c.closing;
        EXPECT_NE(result.err.find("DEBUG: (IPP) - Raster processing complete - " + c.closing + "\n"), std::string::npos)
            << c.closing;
    }
}

// Three labels of a shipment: the pages differ in width, height and every option.
std::vector<RasterFixturePage> mixedPages()
{
    RasterFixturePage wide = labelPage();
    wide.lines.resize(120);
    RasterFixturePage narrow;
    narrow.width = 320;
    narrow.options = {3, 5, 2, 10, 0};
    narrow.lines = tests::tools::labelPattern(40, 60, 7);
    RasterFixturePage small;
    small.width = 200;
    small.options = {10, 1, 1, 5, 6};
    small.lines = tests::tools::labelPattern(25, 30, 3);
    return {wide, narrow, small};
}

// Where page `index` of an uncompressed stream of `pages` begins (its header).
std::size_t pageOffset(const std::vector<RasterFixturePage>& pages, std::size_t index)
{
    std::size_t offset = tests::tools::kSyncWordSize;
    for (std::size_t i = 0; i < index; ++i) {
        offset += tests::tools::kPageHeaderSize + pages[i].lines.size() * ((pages[i].width + 7) / 8);
    }
    return offset;
}

// Every page of the job is a label of its own, with its own settings, in order, between one
// job start and one job end; copies arrive as pages (the printer description asks CUPS for
// manual copies).
TEST(FilterProcess, EveryPageIsALabelOfItsOwn)
{
    struct Case {
        std::string name;
        Bytes stream;
        std::vector<RasterFixturePage> pages; // as libcups reads them back
    };
    const std::vector<RasterFixturePage> mixed = mixedPages();
    const std::string raster = ::testing::TempDir() + "tavrin-copies-" + std::to_string(::getpid()) + ".ras";
    const auto chain =
        tests::tools::runProcess({"/bin/sh", "-c",
                                  "'" + kCupsFilter + "' -p '" + kPpd + "' -m application/vnd.cups-raster -n 3 '" +
                                      kSamplePdf + "' > '" + raster + "'"});
    ASSERT_EQ(chain.exitStatus, 0) << chain.err;
    const Bytes copies = tests::tools::readFileBytes(raster);
    std::remove(raster.c_str());
    const RasterFixturePage copy = tests::tools::readFirstPageWithCups(copies);
    const std::vector<Case> cases = {
        {"three sizes", writeRasterStream(mixed, RasterWriteMode::V3), mixed},
        {"three sizes, compressed lines", writeRasterStream(mixed, RasterWriteMode::V2Compressed), mixed},
        {"cupsfilter -n 3", copies, {copy, copy, copy}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessResult result = runFilter(c.stream);
        expectCompletedJob(result, c.pages);
        const std::vector<DecodedJob> labels = tests::tools::decodeLabels(result.out);
        ASSERT_EQ(labels.size(), c.pages.size());
        for (std::size_t i = 0; i < labels.size(); ++i) {
            const auto& options = c.pages[i].options;
            EXPECT_EQ(labels[i].density, static_cast<int>(options[0])) << "label " << i + 1;
            EXPECT_EQ(labels[i].speed, static_cast<int>(options[1])) << "label " << i + 1;
            EXPECT_EQ(labels[i].horizontalPaddingMm, static_cast<int>(options[3]) - 5) << "label " << i + 1;
            EXPECT_EQ(labels[i].verticalPaddingMm, static_cast<int>(options[4]) - 5) << "label " << i + 1;
            EXPECT_NE(result.err.find("INFO: (IPP) - Processing page " + std::to_string(i + 1) + "\n"),
                      std::string::npos);
        }
    }
}

// A page that cannot be read whole ends the job: the labels before it went out whole, nothing
// follows what was sent of it, and the job is neither closed nor reported as done.
TEST(FilterProcess, CutLaterPageEndsTheJobAfterTheWholeLabels)
{
    const std::vector<RasterFixturePage> pages = mixedPages();
    const Bytes stream = writeRasterStream(pages, RasterWriteMode::V3);
    const std::size_t third = pageOffset(pages, 2);
    struct Case {
        std::string name;
        std::size_t length;
        bool thirdBegun; // part of the third label went out: its page setup and two data lines
        std::string logEnd;
    };
    const std::vector<Case> cases = {
        {"inside the lines", third + tests::tools::kPageHeaderSize + 2 * 25 + 10, true,
         "ERROR: (IPP) - Unexpected end of stream at line 2\nERROR: (IPP) - Failed to send raster data\n"},
        {"inside the header", third + 900, false,
         "ERROR: (IPP) - Expected 1796 bytes for page header, got 900\n"
         "ERROR: (IPP) - Failed to read page header - no valid CUPS raster data\n"
         "DEBUG: (IPP) - This might be a text file or unsupported format\n"},
    };
    ASSERT_EQ(stream.size(), pageOffset(pages, 3));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessResult result =
            runFilter(Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(c.length)));
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_TRUE(endsWith(result.err, c.logEnd)) << result.err.substr(result.err.size() - 400);
        EXPECT_EQ(pageLines(result.err), countedPages(2));
        const std::vector<DecodedJob> labels = tests::tools::decodeLabels(result.out);
        ASSERT_EQ(labels.size(), c.thirdBegun ? 3U : 2U);
        expectLabel(labels[0], pages[0], true, false);
        expectLabel(labels[1], pages[1], false, false);
        if (c.thirdBegun)
            expectCutLabel(labels[2], 2);
    }
}

TEST(FilterProcess, InputEndingInsideThePageStopsWithoutTrailer)
{
    RasterFixturePage page;
    page.lines = Rows(100, Bytes(72, 0x3C));
    Bytes stream = writeRasterStream({page}, RasterWriteMode::V3);
    stream.resize(kHead + 2 * 72 + 30); // two whole lines and part of the third
    const ProcessResult result = runFilter(stream);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_TRUE(endsWith(result.err, "ERROR: (IPP) - Unexpected end of stream at line 2\n"
                                     "ERROR: (IPP) - Failed to send raster data\n"))
        << result.err.substr(result.err.size() - 500);
    const DecodedJob job = tests::tools::decodeCommandStream(result.out);
    EXPECT_EQ(job.error, "");
    EXPECT_EQ(job.dataLineCount, 2);
    EXPECT_EQ(job.formFeedCount, 0);
    EXPECT_FALSE(job.jobEndSeen);
}

// The scheduler cancels a job with SIGTERM (a user at a terminal with SIGINT or SIGQUIT). The
// filter stops before the next line and ends on its own, without closing the job on the
// printer, also when it was waiting for input that does not come or for a printer that takes
// nothing; what reached the printer ends at a command boundary whenever the printer reads on.
TEST(FilterProcess, CancelEndsTheJobPromptly)
{
    enum class Traffic {
        InputSlow,       // one more line arrives after the signal
        InputStalled,    // no more input
        OutputNotRead,   // the printer stopped taking data and never takes more
        OutputReadAgain, // the printer stopped taking data and takes it again shortly after the signal
    };
    struct Case {
        std::string name;
        int signalNumber;
        Traffic traffic;
    };
    const std::vector<Case> cases = {
        {"SIGTERM, input slow", SIGTERM, Traffic::InputSlow},
        {"SIGINT, input slow", SIGINT, Traffic::InputSlow},
        {"SIGQUIT, input slow", SIGQUIT, Traffic::InputSlow},
        {"SIGTERM, input stalled", SIGTERM, Traffic::InputStalled},
        {"SIGTERM, output not read", SIGTERM, Traffic::OutputNotRead},
        {"SIGTERM, output read again", SIGTERM, Traffic::OutputReadAgain},
    };
    // The filter sees a cancel within about 20 ms and gives a command in progress 50 ms more
    // (about 60 ms measured, sanitized); the rest is room for a loaded machine.
    constexpr auto kPromptly = 250ms;

    // Input stalls: 400 lines, of which the first 10 arrive on standard input.
    RasterFixturePage inputPage;
    inputPage.lines = Rows(400, Bytes(72, 0x5A));
    const Bytes inputStream = writeRasterStream({inputPage}, RasterWriteMode::V3);
    const std::size_t firstPart = kHead + 10 * 72;
    // Output stalls: a page in a file. Its data lines of 2 + 62 bytes after the 63 bytes of the
    // job's opening commands fill a pipe's 4 KiB buffers so that the head of a data line takes
    // the last free one: a full pipe then stops the filter between the head and its bytes.
    RasterFixturePage outputPage;
    outputPage.width = 496;
    outputPage.lines = Rows(4000, Bytes(62, 0xA5));
    const std::string path = writeTempFile("tavrin-cancel", writeRasterStream({outputPage}, RasterWriteMode::V3));

    for (const Case& c : cases) {
        const bool outputStalls = c.traffic == Traffic::OutputNotRead || c.traffic == Traffic::OutputReadAgain;
        ChildProcess child(outputStalls ? filterArgs({path}) : filterArgs());
        if (outputStalls) {
            child.setReadingStdout(false);
            ASSERT_TRUE(child.waitForStderr("Sending data line 800 with 62 bytes", 20s)) << c.name;
            child.collectFor(100ms); // the pipe is full long before this
        } else {
            ASSERT_TRUE(child.write(std::span(inputStream).first(firstPart)));
            ASSERT_TRUE(child.waitForStderr("Sending data line 9 with 72 bytes", 20s)) << c.name << child.err();
        }

        child.signal(c.signalNumber);
        const auto signalled = std::chrono::steady_clock::now();
        if (c.traffic == Traffic::InputSlow)
            child.write(std::span(inputStream).subspan(firstPart, 72));
        if (c.traffic == Traffic::OutputReadAgain) {
            child.collectFor(10ms); // a printer that takes a moment, well within the filter's grace
            child.setReadingStdout(true);
        }
        while (child.running() && std::chrono::steady_clock::now() - signalled < 10s)
            child.collectFor(1ms);
        const auto ended =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - signalled);
        std::cout << "[ FIGURE   ] " << c.name << ": signal to exit " << ended.count() << " ms" << std::endl;
        const ProcessResult result = child.finish();

        ASSERT_FALSE(result.timedOut) << c.name;
        EXPECT_LE(ended, kPromptly) << c.name;
        EXPECT_EQ(result.termSignal, 0) << c.name;
        EXPECT_EQ(result.exitStatus, 1) << c.name;
        EXPECT_EQ(result.err.find("ERROR"), std::string::npos) << c.name << ":\n"
                                                               << result.err.substr(result.err.size() - 500);
        EXPECT_NE(result.err.find("DEBUG: (IPP) - Raster processing complete - "), std::string::npos) << c.name;
        const DecodedJob job = tests::tools::decodeCommandStream(result.out);
        EXPECT_EQ(job.formFeedCount, 0) << c.name;
        EXPECT_FALSE(job.jobEndSeen) << c.name;
        switch (c.traffic) {
        case Traffic::InputSlow:
            EXPECT_EQ(job.error, "") << c.name;
            EXPECT_GE(job.dataLineCount, 10) << c.name;
            EXPECT_LE(job.dataLineCount, 11) << c.name;
            break;
        case Traffic::InputStalled:
            EXPECT_EQ(job.error, "") << c.name;
            EXPECT_EQ(job.dataLineCount, 10) << c.name;
            break;
        case Traffic::OutputReadAgain:
            // the data line whose head was out when the signal came is completed, nothing after it
            EXPECT_EQ(job.error, "") << c.name;
            EXPECT_GE(job.dataLineCount, 800) << c.name;
            EXPECT_LT(job.dataLineCount, 1100) << c.name;
            break;
        case Traffic::OutputNotRead:
            // the printer never takes the rest: what it holds may end inside that data line
            EXPECT_GE(job.dataLineCount, 800) << c.name;
            break;
        }
    }
    std::remove(path.c_str());
}

// A cancel on a later page stops at a command boundary there: while a page's lines go out, the
// labels before it stay whole and nothing closes the job; while the next page is awaited, the
// job is closed after the last whole label and ends as cancelled.
TEST(FilterProcess, CancelOnALaterPageStopsAtACommandBoundary)
{
    RasterFixturePage first = labelPage();
    RasterFixturePage second;
    second.width = 320;
    second.lines = Rows(60, Bytes(40, 0x5A));
    const Bytes stream = writeRasterStream({first, second}, RasterWriteMode::V3);
    const std::size_t secondPage = pageOffset({first, second}, 1);
    struct Case {
        std::string name;
        std::size_t written; // bytes of the stream on standard input before the signal
        std::string awaited; // in the log, before the signal
        std::size_t labels;  // in the output
        bool jobClosed;
        std::string logEnd;
    };
    const std::vector<Case> cases = {
        {"during the second page's lines", secondPage + tests::tools::kPageHeaderSize + 10 * 40,
         "Sending data line 9 with 40 bytes\n", 2, false,
         "DEBUG: (IPP) - Raster processing complete - 10 data lines, "
         "0 empty lines sent\n"},
        {"while the second page is awaited", secondPage, "PAGE: 1 1\n", 1, true, "INFO: (IPP) - Job canceled\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChildProcess child(filterArgs());
        ASSERT_TRUE(child.write(std::span(stream).first(c.written)));
        ASSERT_TRUE(child.waitForStderr(c.awaited, 20s)) << child.err().substr(child.err().size() - 300);
        child.signal(SIGTERM);
        // Standard input stays open until the filter has ended: its end would be no cancel.
        const auto signalled = std::chrono::steady_clock::now();
        while (child.running() && std::chrono::steady_clock::now() - signalled < 10s)
            child.collectFor(1ms);
        const ProcessResult result = child.finish();

        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.err.find("ERROR"), std::string::npos) << result.err.substr(result.err.size() - 300);
        EXPECT_TRUE(endsWith(result.err, c.logEnd)) << result.err.substr(result.err.size() - 300);
        EXPECT_EQ(pageLines(result.err), countedPages(1));
        const std::vector<DecodedJob> labels = tests::tools::decodeLabels(result.out);
        ASSERT_EQ(labels.size(), c.labels);
        expectLabel(labels[0], first, true, c.jobClosed);
        if (c.labels == 2)
            expectCutLabel(labels[1], 10);
    }
}

// A cancel while the blank-line runs before a data line go out skips the runs not yet sent and
// still sends that data line. The log is left unread in a small pipe, so that the filter waits
// in a log line among the runs when the signal comes.
TEST(FilterProcess, CancelAmongBlankLineRunsSkipsTheRestAndSendsTheirDataLine)
{
    RasterFixturePage page;
    page.width = 16;
    page.lines = Rows(65535, Bytes{0x00, 0x00}); // 65533 blank lines between two data lines: 257 runs
    page.lines.front() = {0x80, 0x01};
    page.lines.back() = {0x01, 0x80};
    const std::string path = writeTempFile("tavrin-runs", writeRasterStream({page}, RasterWriteMode::V3));
    ChildProcess child(filterArgs({path}), {.stderrPipeBytes = 4096});
    ASSERT_TRUE(child.waitForStderr("DEBUG: (IPP) - Sending 255 empty lines\n", 60s));
    // A full pipe holds some 50 runs' lines: the filter is held among the runs.
    child.setReadingStderr(false);
    child.collectFor(200ms);
    child.signal(SIGTERM);
    const ProcessResult result = child.finish();
    std::remove(path.c_str());

    EXPECT_EQ(result.exitStatus, 1);
    const DecodedJob job = tests::tools::decodeCommandStream(result.out);
    ASSERT_EQ(job.error, "");
    const auto order = kinds(job);
    ASSERT_GE(order.size(), 10U);
    EXPECT_EQ(order.back(), CommandKind::DataLine);
    EXPECT_EQ(job.commands.back().parameters, page.lines.back());
    EXPECT_EQ(job.dataLineCount, 2);
    EXPECT_EQ(job.formFeedCount, 0);
    EXPECT_FALSE(job.jobEndSeen);
    const std::vector<int> runs = emptyRuns(job);
    EXPECT_GE(runs.size(), 1U);
    EXPECT_LT(runs.size(), 200U) << "the runs went on after the cancel";
    std::cout << "[ FIGURE   ] " << runs.size() << " of 257 runs sent before the cancel" << std::endl;
    EXPECT_TRUE(std::all_of(runs.begin(), runs.end(), [](int n) { return n == 255; }));
}

// A failure that no step of the job handles (here the input fails between two pages: its
// peer resets the connection) is logged with its reason and an empty trace line, and the job
// fails with what was sent left sent.
TEST(FilterProcess, FailureNoStepHandlesEndsTheJobThroughTheLastResortHandler)
{
    const RasterFixturePage page = labelPage();
    const Bytes stream = writeRasterStream({page}, RasterWriteMode::V3);
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int sender = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(sender, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const int input = ::accept4(listener, nullptr, nullptr, 0); // inherited: the filter's standard input
    ASSERT_GE(input, 0);
    ::close(listener);

    ChildProcess child({"/bin/sh", "-c", "exec '" + kFilter + "' 42 alice label 1 '' <&" + std::to_string(input)});
    ::close(input);
    ASSERT_EQ(::send(sender, stream.data(), stream.size(), 0), static_cast<ssize_t>(stream.size()));
    ASSERT_TRUE(child.waitForStderr("PAGE: 1 1\n", 20s)) << child.err().substr(child.err().size() - 300);
    const linger reset{1, 0};
    ::setsockopt(sender, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(sender);
    const ProcessResult result = child.finish();

    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_TRUE(endsWith(result.err, "ERROR: (IPP) - Unhandled exception: read: Connection reset by peer\n"
                                     "ERROR: (IPP) - \n"))
        << result.err.substr(result.err.size() - 300);
    EXPECT_EQ(countOf(result.err, "ERROR: (IPP) - "), 2U);
    const std::vector<DecodedJob> labels = tests::tools::decodeLabels(result.out);
    ASSERT_EQ(labels.size(), 1U);
    expectLabel(labels[0], page, true, false);
}

// The first write that fails ends the job: the printer got only part of it.
TEST(FilterProcess, FailedWriteEndsTheJob)
{
    RasterFixturePage page = labelPage();
    page.lines = tests::tools::labelPattern(72, 4000, 30);
    const std::string path = writeTempFile("tavrin-write", writeRasterStream({page}, RasterWriteMode::V3));
    struct Case {
        std::string name;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"disk full", "No space left on device"},
        {"reader gone mid-page", "Broken pipe"},
    };
    for (const Case& c : cases) {
        ProcessResult result;
        if (c.name == "disk full") {
            result = tests::tools::runProcess(
                {"/bin/sh", "-c", "exec '" + kFilter + "' 42 alice label 1 '' '" + path + "' > /dev/full"});
        } else {
            ChildProcess child(filterArgs({path}));
            ASSERT_TRUE(child.waitForStderr("Sending data line", 20s));
            child.closeStdout();
            result = child.finish();
        }
        ASSERT_FALSE(result.timedOut) << c.name;
        EXPECT_EQ(result.termSignal, 0) << c.name;
        EXPECT_EQ(result.exitStatus, 1) << c.name;
        const std::string line = "ERROR: (IPP) - Failed to write data: " + c.reason + "\n";
        const std::size_t failure = result.err.find(line);
        ASSERT_NE(failure, std::string::npos) << c.name << ":\n" << result.err.substr(result.err.size() - 500);
        EXPECT_EQ(countOf(result.err, "ERROR: (IPP) - "), 1U) << c.name;
        // nothing is written after the failed write, and the job does not report success
        EXPECT_FALSE(
            std::regex_search(result.err.substr(failure), std::regex(R"(DEBUG: \(IPP\) - Sending \d+ bytes: )")))
            << c.name;
        EXPECT_EQ(result.err.find("Job completed successfully"), std::string::npos) << c.name;
    }
    std::remove(path.c_str());
}

// A reader that lets the output fill up (a non-blocking pipe) is waited for, not lost.
TEST(FilterProcess, FullNonBlockingOutputIsWaitedFor)
{
    RasterFixturePage page = labelPage();
    page.lines = tests::tools::labelPattern(72, 4000, 30);
    const std::string path = writeTempFile("tavrin-slow", writeRasterStream({page}, RasterWriteMode::V3));
    const std::string log = path + ".log";
    // The log goes to a file so that only standard output can fill up.
    ChildProcess child({"/bin/sh", "-c", "exec '" + kFilter + "' 42 alice label 1 '' '" + path + "' 2>'" + log + "'"},
                       {.nonBlockingStdout = true});
    std::this_thread::sleep_for(300ms); // the pipe fills long before this
    ProcessResult result = child.finish();
    const Bytes logBytes = tests::tools::readFileBytes(log);
    result.err.assign(logBytes.begin(), logBytes.end());
    std::remove(path.c_str());
    std::remove(log.c_str());
    expectCompletedJob(result, page);
    EXPECT_EQ(result.err.find("Failed to write data"), std::string::npos);
}

TEST(FilterProcess, PageWiderThanTheDataLineIsCroppedTo255Bytes)
{
    RasterFixturePage page;
    page.width = 2100; // 263 bytes
    page.lines = Rows(3, Bytes(263, 0));
    for (std::size_t x = 0; x < 263; ++x)
        page.lines[1][x] = static_cast<std::uint8_t>(x | 1);
    const ProcessResult result = runFilter(writeRasterStream({page}, RasterWriteMode::V3));
    expectCompletedJob(result, page);
    EXPECT_EQ(countOf(result.err, "WARNING: (IPP) - "), 1U);
    EXPECT_NE(result.err.find("WARNING: (IPP) - Page is 263 bytes (2100 pixels) wide"), std::string::npos);
    EXPECT_EQ(tests::tools::decodeCommandStream(result.out).maxDataLineBytes, 255);
}

// The lines past the 65535th are read and dropped: the next page begins after them.
TEST(FilterProcess, PageTallerThanThePageSetupSendsItsFirst65535Lines)
{
    RasterFixturePage page;
    page.width = 8;
    page.lines = Rows(70000, Bytes{0});
    for (std::size_t y = 0; y < page.lines.size(); y += 7)
        page.lines[y][0] = static_cast<std::uint8_t>(y | 1);
    RasterFixturePage next;
    next.width = 8;
    next.lines = Rows(3, Bytes{0x81});
    const ProcessResult result = runFilter(writeRasterStream({page, next}, RasterWriteMode::V3));
    expectCompletedJob(result, {page, next});
    EXPECT_EQ(countOf(result.err, "WARNING: (IPP) - "), 1U);
    EXPECT_NE(result.err.find("WARNING: (IPP) - Page has 70000 lines"), std::string::npos);
}

// Line lengths are outside input: a header may claim lines of up to 4 GiB. Memory stays bounded
// and the surplus of each line is read and dropped.
TEST(FilterProcess, HugeLineLengthsKeepMemoryBounded)
{
    constexpr std::uint32_t kLine = 160U << 20; // 160 MiB per line, two lines
    RasterFixturePage page;
    page.lines = {Bytes(72, 0xC3), Bytes(72, 0x00)};
    Bytes head = writeRasterStream({page}, RasterWriteMode::V3);
    tests::tools::patchHeaderValue(head, field::bytesPerLine, kLine);
    head.resize(kHead);

    // The child is started while this process is small (its peak memory counts from there),
    // and the lines are streamed in pieces.
    ChildProcess child(filterArgs());
    const Bytes zeros(1U << 20, 0);
    ASSERT_TRUE(child.write(head));
    ASSERT_TRUE(child.write(page.lines[0]));
    for (std::uint32_t sent = 72; sent < 2 * kLine;) {
        const std::uint32_t n = std::min<std::uint32_t>(2 * kLine - sent, static_cast<std::uint32_t>(zeros.size()));
        ASSERT_TRUE(child.write(std::span(zeros).first(n)));
        sent += n;
    }
    const ProcessResult result = child.finish();
    expectCompletedJob(result, page);
    EXPECT_LT(result.maxRssKilobytes, 96 * 1024) << "the filter held a claimed line in memory";
    // The log gives the line's own length, not the part of it held in memory.
    EXPECT_NE(result.err.find("DEBUG: (IPP) - Processing line - CUPS width: 576, line length: " +
                              std::to_string(kLine) + ", target: 72 bytes\n"),
              std::string::npos);

    // A claimed 4 GiB line on a short stream ends at once.
    Bytes hostile = writeRasterStream({page}, RasterWriteMode::V3);
    tests::tools::patchHeaderValue(hostile, field::bytesPerLine, 0xFFFFFFFF);
    const ProcessResult cut = runFilter(hostile);
    EXPECT_EQ(cut.exitStatus, 1);
    EXPECT_TRUE(endsWith(cut.err, "ERROR: (IPP) - Unexpected end of stream at line 0\n"
                                  "ERROR: (IPP) - Failed to send raster data\n"));
}

TEST(FilterProcess, CompressedLinesOfImpossiblePixelSizeFailTheJob)
{
    RasterFixturePage page;
    page.lines = Rows(2, Bytes(72, 0x11));
    Bytes stream = writeRasterStream({page}, RasterWriteMode::V2Compressed);
    // Banded lines repeat single samples of cupsBitsPerColor bits.
    tests::tools::patchHeaderValue(stream, field::colorOrder, 1);
    tests::tools::patchHeaderValue(stream, field::bitsPerColor, 0xFFFFFFFF);
    const ProcessResult result = runFilter(stream);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.err.find("ERROR: (IPP) - Failed to process raster data: "), std::string::npos);
    EXPECT_TRUE(endsWith(result.err, "ERROR: (IPP) - Failed to send raster data\n"));
}

} // namespace
