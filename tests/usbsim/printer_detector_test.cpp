// The detection probe: its three outcomes, overlapping probes, and that it keeps the caller's
// thread free.

#include "device/printer_detector_helper.h"
#include "device/usb_thread.h"
#include "usbsim/usb_simulator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace tests::usbsim {

namespace {

// The member order matters: QCoreApplication keeps references to argc and argv, so they are
// initialised before app and destroyed after it. The name takes 14 of its 16 bytes with the final
// NUL.
struct Application {
    int argc = 1;
    char name[16] = "detector_test";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
};

// Waits for the probe on the caller's event loop, as the wizard does.
installer::device::PrinterDetection awaitDetection(const QFuture<installer::device::PrinterDetection>& future)
{
    QEventLoop loop;
    QFutureWatcher<installer::device::PrinterDetection> watcher;
    // Connected before setFuture, so that the finished signal of a probe that ends quickly still
    // reaches the loop.
    QObject::connect(&watcher, &QFutureWatcher<installer::device::PrinterDetection>::finished, &loop,
                     &QEventLoop::quit);
    // Bounds the wait: after 30 seconds the loop quits and the expectation below fails, instead of
    // the test hanging.
    QTimer::singleShot(std::chrono::seconds(30), &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    // The probe may finish between this check and exec. The watcher reports that through this
    // thread's event loop, so the loop still quits.
    if (!future.isFinished())
        loop.exec();
    EXPECT_TRUE(future.isFinished());
    // result() would block on an unfinished future, so a timed-out wait gives a default value
    // instead.
    return future.isFinished() ? future.result() : installer::device::PrinterDetection{};
}

installer::device::PrinterDetectionStatus await(const QFuture<installer::device::PrinterDetection>& future)
{
    return awaitDetection(future).status;
}

// One row of the outcome table. Without a plugged printer, reply is ignored.
struct DetectCase {
    const char* name;
    bool plugged;
    std::optional<std::vector<std::string>> reply; // unset: the printer stays silent
    installer::device::PrinterDetectionStatus status;
};

} // namespace

class Detection : public testing::TestWithParam<DetectCase> {};

TEST_P(Detection, TellsAbsentSilentAndAnswering)
{
    // Declared first so that it outlives the simulator and everything in the test that needs Qt's
    // event loop.
    Application app;
    UsbSimulator sim;
    const DetectCase& c = GetParam();
    std::optional<PrinterId> printer;
    if (c.plugged) {
        PrinterConfig config;
        config.behaviour.answersQuery = c.reply.has_value();
        // A set reply replaces the settings line the model would otherwise build from its network
        // state. An unset one goes with answersQuery being false, so nothing is queued at all.
        config.behaviour.queryReply = c.reply;
        printer = sim.addPrinter(config);
    }
    EXPECT_EQ(await(installer::device::PrinterDetectorHelper::detectPrinter()), c.status);
    if (printer) {
        // Holds for the offline outcomes too: a probe that gets no usable answer must still give
        // the interface back.
        EXPECT_FALSE(sim.interfaceState(*printer).claimed);
    }
}

using Reply = std::vector<std::string>;

// The fields do not decide the outcome: "READY\r\n" counts as connected, while "Office,4,6"
// without a line end counts as offline. The reply in NulFirst needs its explicit length of 5,
// since a plain literal would end at the first NUL and become an empty string.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, Detection,
    testing::Values(
        DetectCase{"NoPrinter", false, std::nullopt, installer::device::PrinterDetectionStatus::notDetected},
        DetectCase{"Answering", true, Reply{"Office,4,6,1,1,10.0.0.2,255.0.0.0,10.0.0.1\r\n"},
                   installer::device::PrinterDetectionStatus::connected},
        DetectCase{"AnswerWithoutSettingsLine", true, Reply{"READY\r\n"},
                   installer::device::PrinterDetectionStatus::connected},
        DetectCase{"Silent", true, std::nullopt, installer::device::PrinterDetectionStatus::offline},
        DetectCase{"IncompleteAnswer", true, Reply{"Office,4,6"}, installer::device::PrinterDetectionStatus::offline},
        DetectCase{"NulFirst", true, Reply{std::string("\0OK\r\n", 5)},
                   installer::device::PrinterDetectionStatus::offline}),
    [](const testing::TestParamInfo<DetectCase>& param) { return std::string(param.param.name); });

struct OverlapCase {
    const char* name;
    bool answers;
    installer::device::PrinterDetectionStatus status;
};

class OverlappingProbes : public testing::TestWithParam<OverlapCase> {};

// The detection page shown again while its probe runs starts a second probe at once: both
// report what the printer told them, each over its own exchange.
TEST_P(OverlappingProbes, EachReportsWhatThePrinterSaidToIt)
{
    Application app;
    UsbSimulator sim;
    PrinterConfig config;
    config.behaviour.answersQuery = GetParam().answers;
    const PrinterId printer = sim.addPrinter(config);
    constexpr int rounds = 3;
    for (int round = 0; round < rounds; ++round) {
        // Both futures are taken before either is awaited; awaiting the first one here would run
        // the probes one after the other and test no overlap.
        const QFuture<installer::device::PrinterDetection> first =
            installer::device::PrinterDetectorHelper::detectPrinter();
        const QFuture<installer::device::PrinterDetection> second =
            installer::device::PrinterDetectorHelper::detectPrinter();
        EXPECT_EQ(await(first), GetParam().status) << "round " << round;
        EXPECT_EQ(await(second), GetParam().status) << "round " << round;
    }
    // Two probes in each of three rounds make 6 queries. A second probe that shared the first
    // one's result would leave the count lower.
    EXPECT_EQ(sim.queriesReceived(printer), 2 * rounds);
    EXPECT_FALSE(sim.interfaceState(printer).claimed);
}

INSTANTIATE_TEST_SUITE_P(
    Printers, OverlappingProbes,
    testing::Values(OverlapCase{"Silent", false, installer::device::PrinterDetectionStatus::offline},
                    OverlapCase{"Answering", true, installer::device::PrinterDetectionStatus::connected}),
    [](const testing::TestParamInfo<OverlapCase>& param) { return std::string(param.param.name); });

TEST(DetectionThreads, CallerEventLoopRunsWhileTheProbeWaitsOnTheDevice)
{
    Application app;
    UsbSimulator sim;
    PrinterConfig config;
    config.behaviour.answersQuery = false;
    config.behaviour.idleReads = IdleReads::never; // every read hangs until released below
    const PrinterId printer = sim.addPrinter(config);

    const QFuture<installer::device::PrinterDetection> future =
        installer::device::PrinterDetectorHelper::detectPrinter();
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    // In 400 ms a 10 ms timer can fire about 40 times. The test asks for only 10, which leaves
    // room for a slow machine but still fails if detectPrinter blocks this thread.
    ticker.start(10);
    QEventLoop loop;
    QTimer::singleShot(400, &loop, &QEventLoop::quit);
    loop.exec();

    // Checked before the reads are released, so the ticks counted above all fell while the probe
    // was still running.
    EXPECT_FALSE(future.isFinished());
    EXPECT_GE(ticks, 10);
    EXPECT_EQ(installer::device::usbThread().activeThreadCount(), 1);
    // The query has already arrived, so the probe is waiting for the reply and not for its turn to
    // send.
    EXPECT_EQ(sim.queriesReceived(printer), 1);

    // Lets the hanging reads return empty so the probe can end. The printer still answers no
    // query, hence offline.
    sim.modify(printer, [](PrinterBehaviour& b) { b.idleReads = IdleReads::zeroLength; });
    EXPECT_EQ(await(future), installer::device::PrinterDetectionStatus::offline);
}

} // namespace tests::usbsim
