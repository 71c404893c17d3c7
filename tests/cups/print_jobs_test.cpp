// Jobs sent with lp through the real scheduler and the real CUPS filter chain to the project's
// filter, as the printer receives them on its raw port.
#include "cups/print_queue_fixture.h"
#include "tools/raster_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <tuple>
#include <unistd.h>

namespace tests::cups {
namespace {

enum class Document { PdfLabel, TextFile };

class EveryLabelSize : public PrintQueueTest, public ::testing::WithParamInterface<std::tuple<Document, LabelSize>> {};

// What CUPS's own chain renders for the document at this size, up to the raster our filter
// receives: the image the printer must get, bit for bit.
std::vector<std::vector<std::uint8_t>> referenceImage(const std::filesystem::path& document, const LabelSize& size)
{
    const tools::ProcessResult result =
        tools::runProcess({"/usr/bin/env", "cupsfilter", "-p", TAVRIN_PPD, "-m", "application/vnd.cups-raster", "-o",
                           "PageSize=" + std::string(size.keyword), document.string()});
    if (result.exitStatus != 0)
        throw std::runtime_error("cupsfilter failed: " + result.err);
    auto lines = tools::readFirstPageWithCups(result.out).lines;
    for (auto& line : lines)
        line.resize(labelWidthDots / 8);
    return lines;
}

TEST_P(EveryLabelSize, ArrivesWithTheQueueDefaultsAndTheDocumentsInk)
{
    const auto& [document, size] = GetParam();
    const auto path = documentPath(document == Document::PdfLabel ? "label.pdf" : "label.txt");
    if (document == Document::PdfLabel) {
        writeLabelPdf(path, size, labelBoxes(size));
    } else {
        writeTextDocument(path);
    }
    // The queue's default size is chosen by nothing at all, the others with -o.
    std::vector<std::string> arguments;
    if (size.keyword != labelSizes.front().keyword)
        arguments = {"-o", "PageSize=" + std::string(size.keyword)};

    const auto job = print(path, arguments);
    ASSERT_TRUE(job);
    expectJobFrame(job->decoded, lengthLines(size));
    expectDefaultSettings(job->decoded);
    if (document == Document::PdfLabel) {
        expectInkOnlyIn(job->decoded, labelBoxes(size));
    } else {
        const auto reference = referenceImage(path, size);
        ASSERT_EQ(reference.size(), job->decoded.rows.size());
        ASSERT_NE(reference, decltype(reference)(reference.size(), std::vector<std::uint8_t>(reference[0].size())))
            << "the text rendered blank";
        for (std::size_t line = 0; line < reference.size(); ++line) {
            ASSERT_EQ(job->decoded.rows[line], reference[line]) << "line " << line;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Documents, EveryLabelSize,
                         ::testing::Combine(::testing::Values(Document::PdfLabel, Document::TextFile),
                                            ::testing::ValuesIn(labelSizes)),
                         [](const auto& test) {
                             return std::string(std::get<0>(test.param) == Document::PdfLabel ? "Pdf" : "Text") +
                                    std::string(std::get<1>(test.param).keyword);
                         });

using PrintOptions = PrintQueueTest;

TEST_F(PrintOptions, ChoicesGivenToLpReachThePrinterCommands)
{
    const LabelSize& size = labelSizes.front();
    const auto path = labelDocument(size);

    const auto job = print(path, {"-o", "PrintDensity=8", "-o", "PrintSpeed=1", "-o", "PaperType=2", "-o",
                                  "HorizontalOffset=OffsetMinus3", "-o", "VerticalOffset=OffsetPlus5"});
    ASSERT_TRUE(job);
    expectJobFrame(job->decoded, lengthLines(size));
    EXPECT_EQ(job->decoded.density, 8);
    EXPECT_EQ(job->decoded.speed, 1);
    // The paper-type command follows the page width (2 for every 72 mm label), so the choice
    // can only be seen in the page header, as the filter logs it.
    EXPECT_NE(jobLog(job->jobId).find("PaperType: 2 (cupsInteger2: 2)"), std::string::npos)
        << "PaperType=2 did not reach the page header";
    EXPECT_EQ(job->decoded.horizontalPaddingMm, -3);
    EXPECT_EQ(job->decoded.horizontalA, 0);
    EXPECT_EQ(job->decoded.horizontalB, 3);
    EXPECT_EQ(job->decoded.verticalPaddingMm, 5);
    EXPECT_EQ(job->decoded.verticalA, 5);
    EXPECT_EQ(job->decoded.verticalB, 0);
    // The offsets travel as padding commands; the image itself is never shifted.
    expectInkOnlyIn(job->decoded, labelBoxes(size));
}

// The paper-type command follows the page width, so the choice shows only in the page header
// that the filter logs.
TEST_F(PrintOptions, PaperTypeChoiceReachesThePageHeader)
{
    const LabelSize& size = labelSizes.front();
    const auto path = labelDocument(size);
    for (const int paperType : {0, 2}) {
        const auto job = print(path, {"-o", "PaperType=" + std::to_string(paperType)});
        ASSERT_TRUE(job);
        const std::string expected =
            "PaperType: " + std::to_string(paperType) + " (cupsInteger2: " + std::to_string(paperType) + ")";
        EXPECT_NE(jobLog(job->jobId).find(expected), std::string::npos)
            << "no \"" << expected << "\" in the filter's log:\n"
            << jobLog(job->jobId);
    }
}

TEST_F(PrintOptions, PngImageIsFittedToTheLabelWidth)
{
    const auto path = documentPath("bars.png");
    writeBarsPng(path);

    const auto job = print(path);
    ASSERT_TRUE(job);
    // The image is scaled to the 576 dots of the label's width and keeps its proportions.
    const int scaledHeight = barsHeightPixels * labelWidthDots / barsWidthPixels;
    const int scaledBar = barWidthPixels * labelWidthDots / barsWidthPixels;
    expectJobFrame(job->decoded, job->decoded.pageHeightLines);
    expectDefaultSettings(job->decoded);
    EXPECT_NEAR(job->decoded.pageHeightLines, scaledHeight, 2);
    expectInkOnlyIn(job->decoded,
                    {{0, 0, scaledBar, scaledHeight}, {labelWidthDots - scaledBar, 0, labelWidthDots, scaledHeight}});
}

using LabelJobs = PrintQueueTest;

// The page log's page and copies fields for the job; "total N" holds the pages the scheduler
// counted from its filters' page lines.
std::vector<std::string> pagesLogged(const PrivateCupsd& cupsd, const std::string& queue, int jobId)
{
    const std::regex entry("^" + queue + " \\S+ " + std::to_string(jobId) + " \\[[^\\]]*\\] (\\S+) (\\S+) ");
    std::vector<std::string> pages;
    std::istringstream log(cupsd.pageLog());
    std::smatch match;
    for (std::string line; std::getline(log, line);) {
        if (std::regex_search(line, match, entry))
            pages.push_back(match[1].str() + " " + match[2].str());
    }
    return pages;
}

// Copies arrive at the filter as pages (the printer description asks for manual copies): each
// one is a label of its own, and the scheduler counts every one.
TEST_F(LabelJobs, CopiesGivenToLpArriveAsThatManyLabels)
{
    const LabelSize& size = labelSizes.front();
    const auto path = labelDocument(size);

    const auto job = print(path, {"-n", "3"});
    ASSERT_TRUE(job);
    ASSERT_EQ(job->labels.size(), 3U);
    for (std::size_t i = 0; i < job->labels.size(); ++i) {
        SCOPED_TRACE("label " + std::to_string(i + 1));
        expectLabelFrame(job->labels[i], lengthLines(size), i == 0, i == 2);
        expectDefaultSettings(job->labels[i]);
        expectInkOnlyIn(job->labels[i], labelBoxes(size));
    }
    EXPECT_EQ(pagesLogged(*cupsd, queueName, job->jobId), std::vector<std::string>{"total 3"}) << cupsd->pageLog();
}

// Where CUPS's network backends ask a printer for its supply levels (SNMP, UDP port 161): the
// printer takes the requests and answers none, as this printer does.
class SilentSnmpPort {
public:
    explicit SilentSnmpPort(const std::string& address)
        : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0))
    {
        sockaddr_in port{};
        port.sin_family = AF_INET;
        port.sin_port = htons(161);
        if (fd_ < 0 || ::inet_pton(AF_INET, address.c_str(), &port.sin_addr) != 1 ||
            ::bind(fd_, reinterpret_cast<sockaddr*>(&port), sizeof port) != 0) {
            if (fd_ >= 0)
                ::close(fd_);
            throw std::runtime_error("cannot take " + address + ":161/udp");
        }
    }
    ~SilentSnmpPort() { ::close(fd_); }
    SilentSnmpPort(const SilentSnmpPort&) = delete;
    SilentSnmpPort& operator=(const SilentSnmpPort&) = delete;

    // The requests that arrived so far.
    int requests() const
    {
        int count = 0;
        char datagram[1500];
        while (::recv(fd_, datagram, sizeof datagram, 0) >= 0)
            ++count;
        return count;
    }

private:
    int fd_;
};

// A label over Wi-Fi starts as soon as the filter has its first bytes: the queue's printer
// description keeps CUPS's socket backend from waiting on a supplies query that the printer
// never answers (two SNMP requests of 2 s each before it connects).
TEST_F(LabelJobs, WiFiQueueConnectsWithoutAskingForSupplies)
{
    const SilentSnmpPort snmp(printer->address());
    const LabelSize& size = labelSizes.front();
    const auto path = labelDocument(size);

    const auto job = print(path);
    ASSERT_TRUE(job);
    expectJobFrame(job->decoded, lengthLines(size));
    EXPECT_EQ(snmp.requests(), 0) << "the backend asked the printer for its supplies before the label";
}

} // namespace
} // namespace tests::cups