/*
 * Sends documents with lp through a private scheduler to a loopback printer and judges the bytes
 * that come out at the far end. SetUp() builds the scheduler, the printer and the queue between
 * them; print() then submits a job, waits for its bytes at the printer, waits for the scheduler's
 * verdict and decodes the bytes. The members reach both ends through the cupsd and printer
 * pointers, which stay null until SetUp() has got that far. The expect functions work on a decoded
 * job alone, so they need neither pointer.
 */
#include "cups/print_queue_fixture.h"

#include <deque>
#include <iostream>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace tests::cups {
namespace {

using namespace std::chrono_literals;

std::string text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The box is half open: left and top belong to it, right and bottom do not. A positive `grow`
// widens it on all four sides and a negative one shrinks it: left 10, right 20 and grow -2 leave x
// from 12 to 17. A box at most twice that wide or high then holds no dot at all.
bool inside(const InkBox& box, int x, int y, int grow)
{
    return x >= box.left - grow && x < box.right + grow && y >= box.top - grow && y < box.bottom + grow;
}

} // namespace

void PrintQueueTest::SetUp()
{
    // The skip returns from SetUp() with both pointers still null; TearDown() runs all the same
    // and has to cope with that.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root: cupsd runs as root, starts filters as user lp and runs only root-owned filters";
    }
    cupsd = std::make_unique<PrivateCupsd>(CupsdOptions{.filters = {TAVRIN_FILTER}});
    // The printer comes before the queue, which needs its device URI. The buffer size is read
    // here, so a test that sets it later than its constructor changes nothing.
    printer = std::make_unique<LoopbackPrinter>(std::nullopt, LoopbackPrinter::rawPort, printerReceiveBufferBytes);
    cupsd->addQueue(queueName, TAVRIN_PPD, printer->deviceUri());
    // The folder lies under the scheduler's root and goes away with it. The umask applies to its
    // creation, hence the explicit mode afterwards.
    std::filesystem::create_directory(cupsd->root() / "documents");
    ::chmod((cupsd->root() / "documents").c_str(), 0755);
}

void PrintQueueTest::TearDown()
{
    // The log has to be read before the reset below, since stopping the scheduler deletes its
    // folder, log included. The pointer is null when its constructor threw, and then there is no
    // log to show.
    if (HasFailure() && cupsd)
        printLogTail(*cupsd);
    // The printer goes last: a job still sending must not meet a closed port first.
    cupsd.reset();
    printer.reset();
}

std::filesystem::path PrintQueueTest::documentPath(const std::string& name) const
{
    return cupsd->root() / "documents" / name;
}

std::filesystem::path PrintQueueTest::labelDocument(const LabelSize& size) const
{
    // The name is fixed: a test that needs two labels at once takes other names from
    // documentPath().
    const auto path = documentPath("label.pdf");
    writeLabelPdf(path, size, labelBoxes(size));
    return path;
}

int PrintQueueTest::submit(const std::filesystem::path& document, const std::vector<std::string>& lpArguments,
                           const std::optional<std::string>& user)
{
    return submitJob(*cupsd, queueName, document, lpArguments, user);
}

int submitJob(const PrivateCupsd& cupsd, const std::string& queue, const std::filesystem::path& document,
              const std::vector<std::string>& lpArguments, const std::optional<std::string>& user)
{
    ::chmod(document.c_str(), 0644);
    std::vector<std::string> command{"lp", "-d", queue};
    command.insert(command.end(), lpArguments.begin(), lpArguments.end());
    command.push_back(document.string());
    const tools::ProcessResult result = cupsd.runTool(command, user);
    std::smatch match;
    // `match` keeps iterators into this string, so it must be a named variable that lives until
    // the id is read.
    const std::string out = text(result.out);
    // "request id is Tavrin_Portable_Printer-12 (1 file(s))" gives 12. The greedy \S+ runs up to
    // the last hyphen before the number, so a queue name may contain hyphens itself.
    if (result.exitStatus != 0 || !std::regex_search(out, match, std::regex("request id is \\S+-([0-9]+) "))) {
        ADD_FAILURE() << "lp failed (status " << result.exitStatus << "): " << out << result.err;
        // Zero can stand for failure because CUPS numbers its jobs from 1.
        return 0;
    }
    return std::stoi(match[1]);
}

// The printer's job count before submitting is the index of the connection to wait for: after two
// earlier jobs it is 2. A second job submitted in parallel would break that match.
std::optional<PrintQueueTest::PrintedJob> PrintQueueTest::print(const std::filesystem::path& document,
                                                                const std::vector<std::string>& lpArguments,
                                                                const std::optional<std::string>& user)
{
    // Jobs reach the printer one after the other: this one is the next connection.
    const std::size_t connection = printer->jobs().size();
    // Taken before lp starts, so the measured time includes lp's own run as well as the filters
    // and the transfer.
    const auto submitted = std::chrono::steady_clock::now();
    PrintedJob printed;
    printed.jobId = submit(document, lpArguments, user);
    if (printed.jobId == 0)
        return std::nullopt;
    const auto received = printer->waitForJob(connection, 30s);
    if (!received) {
        ADD_FAILURE() << "job " << printed.jobId << " did not reach the printer within 30 s";
        return std::nullopt;
    }
    printed.lpToLastByte = std::chrono::duration_cast<std::chrono::milliseconds>(received->lastByteAt - submitted);
    std::cout << "[ FIGURE   ] job " << printed.jobId << ": " << received->bytes.size() << " bytes, lp to last byte "
              << printed.lpToLastByte.count() << " ms" << std::endl;
    // All bytes at the printer do not yet mean a successful job: a filter or the backend may still
    // fail afterwards. An empty state means that the job had not ended within 10 s.
    const auto state = cupsd->waitForJobEnd(printed.jobId, 10s);
    if (state != JobState::Completed) {
        ADD_FAILURE() << "job " << printed.jobId << " ended " << (state ? jobStateName(*state) : "never");
        return std::nullopt;
    }
    // The same bytes are decoded twice, once as a whole and once split by label; tests with copies
    // look at the second result.
    printed.decoded = tools::decodeCommandStream(received->bytes);
    printed.labels = tools::decodeLabels(received->bytes);
    return printed;
}

std::string PrintQueueTest::jobLog(int jobId) const
{
    std::istringstream log(cupsd->errorLog());
    // The closing bracket belongs to the tag: without it, job 1 would also collect the lines of
    // job 12.
    const std::string tag = "[Job " + std::to_string(jobId) + "] ";
    std::string lines;
    for (std::string line; std::getline(log, line);) {
        if (line.find(tag) != std::string::npos)
            lines += line + "\n";
    }
    return lines;
}

void printLogTail(const PrivateCupsd& cupsd)
{
    // The end of the log, where the failed job's story is; the whole log (the filter dumps
    // every line it sends) would bury it, and so would the clients' requests (a test that
    // waits for a job asks for its state every 50 ms).
    std::istringstream log(cupsd.errorLog());
    std::deque<std::string> tail;
    for (std::string line; std::getline(log, line);) {
        if (line.find("] [Client ") != std::string::npos || line.find("cupsdSetBusyState") != std::string::npos) {
            continue;
        }
        // Lines are dropped before they are counted, so the 300 kept are all ones worth reading,
        // and memory stays bounded however long the log is.
        tail.push_back(line);
        if (tail.size() > 300)
            tail.pop_front();
    }
    std::cerr << "--- end of the scheduler's log ---\n";
    for (const std::string& line : tail)
        std::cerr << line << "\n";
}

// A label in the middle of a job opens with six commands and closes with one; `first` and `last`
// each add one, so a job of one label has at least nine.
void expectLabelFrame(const tools::DecodedJob& label, int lines, bool first, bool last)
{
    EXPECT_EQ(label.error, "");
    std::vector<tools::CommandKind> opening{
        tools::CommandKind::PageSetup, tools::CommandKind::Density,           tools::CommandKind::Speed,
        tools::CommandKind::PaperType, tools::CommandKind::HorizontalPadding, tools::CommandKind::VerticalPadding};
    if (first)
        opening.insert(opening.begin(), tools::CommandKind::JobStart);
    std::vector<tools::CommandKind> closing{tools::CommandKind::FormFeed};
    if (last)
        closing.push_back(tools::CommandKind::JobEnd);
    // Guards the unsigned subtraction below, which would wrap around on a list shorter than the
    // closing. A failure here leaves this function only; the caller goes on with its next check.
    ASSERT_GE(label.commands.size(), opening.size() + closing.size());
    const std::size_t closingFrom = label.commands.size() - closing.size();
    for (std::size_t i = 0; i < label.commands.size(); ++i) {
        const tools::CommandKind kind = label.commands[i].kind;
        if (i < opening.size()) {
            EXPECT_EQ(kind, opening[i]) << "command " << i << " is " << tools::commandKindName(kind);
        } else if (i >= closingFrom) {
            EXPECT_EQ(kind, closing[i - closingFrom]) << "command " << i << " is " << tools::commandKindName(kind);
        } else {
            EXPECT_TRUE(kind == tools::CommandKind::EmptyLines || kind == tools::CommandKind::DataLine)
                << "command " << i << " is " << tools::commandKindName(kind);
        }
    }
    EXPECT_EQ(label.formFeedCount, 1);
    // 576 dots at eight to a byte make 72 bytes.
    EXPECT_EQ(label.pageWidthBytes, labelWidthDots / 8);
    EXPECT_EQ(label.pageHeightLines, lines);
    EXPECT_EQ(label.rows.size(), static_cast<std::size_t>(lines));
    EXPECT_GT(label.dataLineCount, 0) << "nothing printed";
}

void expectJobFrame(const tools::DecodedJob& job, int lines) { expectLabelFrame(job, lines, true, true); }

void expectDefaultSettings(const tools::DecodedJob& job)
{
    EXPECT_EQ(job.density, 5);
    EXPECT_EQ(job.speed, 3);
    // The printer's paper type follows the page width (wider than 300 dots: 2), not the
    // PaperType choice.
    EXPECT_EQ(job.paperType, 2);
    EXPECT_EQ(job.horizontalPaddingMm, 0);
    EXPECT_EQ(job.verticalPaddingMm, 0);
}

// Each dot is judged against two versions of the boxes: it must have ink inside a shrunken one and
// must be blank outside all the widened ones. With a box from x 100 to 200 and margin 2, ink is
// required from 102 to 197 and allowed from 98 to 201. An image without rows shows no fault here;
// the row count is checked by expectLabelFrame().
void expectInkOnlyIn(const tools::DecodedJob& job, const std::vector<InkBox>& boxes, int margin)
{
    int missing = 0;
    int stray = 0;
    std::string firstFaults;
    for (std::size_t y = 0; y < job.rows.size(); ++y) {
        const auto& row = job.rows[y];
        for (int x = 0; x < static_cast<int>(row.size()) * 8; ++x) {
            // The leftmost dot is the highest bit of its byte: dot 10 is bit 5 of byte 1.
            const bool ink = (row[static_cast<std::size_t>(x / 8)] >> (7 - x % 8)) & 1;
            const int line = static_cast<int>(y);
            bool core = false;
            bool near = false;
            for (const InkBox& box : boxes) {
                core = core || inside(box, x, line, -margin);
                near = near || inside(box, x, line, margin);
            }
            const bool fault = (core && !ink) || (!near && ink);
            if (!fault)
                continue;
            (ink ? stray : missing) += 1;
            // Every fault is counted, but only the first five are spelled out, so a shifted image
            // does not flood the message.
            if (missing + stray <= 5) {
                firstFaults += " (" + std::to_string(x) + "," + std::to_string(line) + (ink ? " ink)" : " blank)");
            }
        }
    }
    EXPECT_EQ(missing, 0) << "dots without ink inside the boxes; first faults:" << firstFaults;
    EXPECT_EQ(stray, 0) << "dots with ink outside the boxes; first faults:" << firstFaults;
}

} // namespace tests::cups
