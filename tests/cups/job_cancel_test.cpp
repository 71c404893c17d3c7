// Jobs cancelled with `cancel`: while the printer takes nothing, and while it prints. The
// scheduler must end the job and all of its processes, the printer must be left at a command
// boundary, and the queue must print the next job.
#include "cups/print_queue_fixture.h"
#include "tools/raster_fixture.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iostream>
#include <regex>
#include <thread>

namespace tests::cups {
namespace {

using namespace std::chrono_literals;

class JobCancel : public PrintQueueTest {
protected:
    JobCancel() { printerReceiveBufferBytes = 4096; }
};

bool running(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

TEST_F(JobCancel, JobCancelledWhileThePrinterDoesNotReadEndsAndTheQueuePrintsOn)
{
    // The longest label, all ink: far more than the printer's buffer holds.
    const LabelSize& size = labelSizes.back();
    const auto path = documentPath("label.pdf");
    writeLabelPdf(path, size, {{0, 0, labelWidthDots, lengthLines(size)}});

    printer->setReading(false);
    const int stuck = submit(path);
    ASSERT_NE(stuck, 0);
    ASSERT_TRUE(printer->waitForConnections(1, 30s)) << "the backend never connected";
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(cupsd->jobState(stuck), JobState::Processing);
    const auto processes = cupsd->jobProcesses(stuck);
    ASSERT_FALSE(processes.empty());

    const auto cancelled = std::chrono::steady_clock::now();
    const tools::ProcessResult cancel = cupsd->runTool({"cancel", std::to_string(stuck)}, std::nullopt, 10s);
    ASSERT_EQ(cancel.exitStatus, 0) << cancel.err;
    EXPECT_EQ(cupsd->waitForJobEnd(stuck, 10s), JobState::Canceled);

    // A backend blocked on the printer ignores SIGTERM; the scheduler kills it once its kill
    // delay (5 s here) has passed, which took about 9 s on a quiet machine.
    const auto deadline = cancelled + 30s;
    while (std::chrono::steady_clock::now() < deadline && std::any_of(processes.begin(), processes.end(), running)) {
        std::this_thread::sleep_for(50ms);
    }
    for (const pid_t pid : processes)
        EXPECT_FALSE(running(pid)) << "process " << pid << " of the job is still running";
    std::cout
        << "[ FIGURE   ] cancel to the job's last process gone "
        << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - cancelled).count()
        << " ms" << std::endl;

    // The connection was given up: the printer sees it end.
    printer->setReading(true);
    ASSERT_TRUE(printer->waitForJob(0, 10s)) << "the stuck connection was left open";

    const LabelSize& small = labelSizes.front();
    writeLabelPdf(path, small, labelBoxes(small));
    const auto next = print(path);
    ASSERT_TRUE(next);
    expectJobFrame(next->decoded, lengthLines(small));
}

// The scheduler cancels by sending SIGTERM to the filter and the backend; the socket backend
// ignores it and forwards what the filter wrote until the filter ends, so what reaches the
// printer is exactly where the filter stopped.
TEST_F(JobCancel, JobCancelledWhileItPrintsEndsAtACommandBoundaryAndTheQueuePrintsOn)
{
    // A raster page sent as it is (the filter is the job's only filter): 6000 lines of ink, far
    // more than the pipe and socket buffers between the filter and the printer hold.
    constexpr int pageLines = 6000;
    tools::RasterFixturePage page;
    page.width = labelWidthDots;
    page.lines.assign(pageLines, std::vector<std::uint8_t>(labelWidthDots / 8, 0xC3));
    const auto raster = documentPath("long.ras");
    {
        const auto bytes = tools::writeRasterStream({page}, tools::RasterWriteMode::V3);
        std::ofstream(raster, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // A printer that prints slowly: it takes what has arrived once every 10 ms.
    std::atomic<bool> printing{true};
    std::thread slowPrinter([&] {
        while (printing) {
            printer->setReading(true);
            std::this_thread::sleep_for(1ms);
            printer->setReading(false);
            std::this_thread::sleep_for(9ms);
        }
        printer->setReading(true);
    });
    const int job = submit(raster, {"-o", "document-format=application/vnd.cups-raster"});
    ASSERT_NE(job, 0);
    ASSERT_TRUE(printer->waitForConnections(1, 30s)) << "the backend never connected";
    // Cancel once a good part of the page, but far from all of it, has been printed.
    const auto partWay = std::chrono::steady_clock::now() + 30s;
    while (printer->jobs().at(0).bytes.size() < 100'000 && std::chrono::steady_clock::now() < partWay) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(cupsd->jobState(job), JobState::Processing) << "the job ended before it could be cancelled";
    const tools::ProcessResult cancel = cupsd->runTool({"cancel", std::to_string(job)}, std::nullopt, 10s);
    ASSERT_EQ(cancel.exitStatus, 0) << cancel.err;
    printing = false;
    slowPrinter.join();

    const auto received = printer->waitForJob(0, 20s);
    ASSERT_TRUE(received) << "the cancelled job's connection was left open";
    EXPECT_EQ(cupsd->waitForJobEnd(job, 10s), JobState::Canceled);
    const tools::DecodedJob cut = tools::decodeCommandStream(received->bytes);
    std::cout << "[ FIGURE   ] cancelled while printing: " << cut.dataLineCount << " of " << pageLines
              << " lines reached the printer" << std::endl;
    EXPECT_EQ(cut.error, "") << "the printer was left inside a command";
    EXPECT_TRUE(cut.jobStartSeen);
    EXPECT_GT(cut.dataLineCount, 0);
    EXPECT_LT(cut.dataLineCount, pageLines) << "the whole page was printed: the cancel came too late to show anything";
    EXPECT_EQ(cut.formFeedCount, 0);
    EXPECT_FALSE(cut.jobEndSeen);
    // The filter took its cancel path and ended on its own, rather than being killed by the signal.
    EXPECT_TRUE(
        std::regex_search(jobLog(job), std::regex(R"(tavrin-portable-printer-filter\) stopped with status 1\.)")))
        << "the scheduler did not see the filter end with status 1";

    const LabelSize& small = labelSizes.front();
    const auto next = labelDocument(small);
    const auto printed = print(next);
    ASSERT_TRUE(printed);
    expectJobFrame(printed->decoded, lengthLines(small));
    expectInkOnlyIn(printed->decoded, labelBoxes(small));
}

} // namespace
} // namespace tests::cups