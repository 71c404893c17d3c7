// A job cancelled while the printer takes nothing: the scheduler must end it and all of its
// processes, and the queue must print the next job.
#include "print_queue_fixture.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

namespace tavrin::testing {
namespace {

using namespace std::chrono_literals;

class JobCancel : public PrintQueueTest {
protected:
    JobCancel() { printerReceiveBufferBytes = 4096; }
};

bool running(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

TEST_F(JobCancel, JobCancelledWhileThePrinterDoesNotReadEndsAndTheQueuePrintsOn) {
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
    const ProcessResult cancel = cupsd->runTool({"cancel", std::to_string(stuck)}, std::nullopt, 10s);
    ASSERT_EQ(cancel.exitStatus, 0) << cancel.err;
    EXPECT_EQ(cupsd->waitForJobEnd(stuck, 10s), JobState::Canceled);

    // A backend blocked on the printer ignores SIGTERM; the scheduler kills it once its kill
    // delay (5 s here) has passed, which took about 9 s on a quiet machine.
    const auto deadline = cancelled + 30s;
    while (std::chrono::steady_clock::now() < deadline &&
           std::any_of(processes.begin(), processes.end(), running)) {
        std::this_thread::sleep_for(50ms);
    }
    for (const pid_t pid : processes) EXPECT_FALSE(running(pid)) << "process " << pid << " of the job is still running";
    std::cout << "[ FIGURE   ] cancel to the job's last process gone "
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

}  // namespace
}  // namespace tavrin::testing
