// How late the main thread's event loop runs while the detection page probes a silent
// simulated printer, and while the connection page configures one. Prints figures; it is not
// a test.
//
//   run_on_simulated_bus.sh installer_probe_latency_bench [seconds] [--full-timeouts] [--configuration]
//
// A 1 ms precise timer ticks on the main thread; a tick's lateness is the time since the
// previous tick minus 1 ms. Three runs: the idle page (no printer answers, baseline), the
// detection page with a printer that is present but silent (its reads come back empty at
// once), the installation page on the Wi-Fi path (its USB query, then a stand-in privileged run
// that writes 1 MB to each output, then the 1.3 s pause), and with --full-timeouts one probe of a
// printer whose reads never complete (each waits out libusb's 5 s). With --configuration, two
// runs of the connection page's Wi-Fi set-up: a settings write the printer never answers (25
// empty reads 200 ms apart), and fifteen failed attempts against an address that never
// completes a connection (each probe waits out its 6 s; the pauses between attempts are cut to
// a tenth).

#include "app/step2_view.h"
#include "app/step3_view.h"
#include "app/step4_view.h"
#include "app/tests/view_test_support.h"
#include "app/wizard_state.h"
#include "cups/stalled_listener.h"
#include "device/printer_detector_helper.h"
#include "look/theme.h"
#include "platform/timed_wait.h"
#include "usbsim/usb_simulator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using tests::usbsim::IdleReads;
using tests::usbsim::PrinterConfig;
using tests::usbsim::UsbSimulator;

namespace installer::app {
namespace {

// Runs the event loop for `ms` (QTest::qWait would sleep between its rounds and hide latency).
void runEventLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

class LatencyProbe {
public:
    LatencyProbe()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            if (last_ >= 0)
                lateness_.push_back(static_cast<double>(std::max<qint64>(0, now - last_ - 1'000'000)) / 1e6);
            last_ = now;
        });
        clock_.start();
        timer_.start();
    }

    void report(const char* name, int probes)
    {
        timer_.stop();
        std::sort(lateness_.begin(), lateness_.end());
        const auto at = [this](double q) {
            return lateness_.empty()
                       ? 0.0
                       : lateness_[static_cast<std::size_t>(q * static_cast<double>(lateness_.size() - 1))];
        };
        std::printf("%-34s %8.1f s %6d probes %8zu ticks  median %6.3f ms  p99 %6.3f ms  worst %7.3f ms\n", name,
                    static_cast<double>(clock_.elapsed()) / 1000.0, probes, lateness_.size(), at(0.5), at(0.99),
                    at(1.0));
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = -1;
    std::vector<double> lateness_; // milliseconds
};

void detectionPageRun(UsbSimulator& simulator, const char* name, std::optional<PrinterConfig> printer, int seconds)
{
    const int id = printer ? simulator.addPrinter(*printer) : -1;
    {
        Step2View page([]() -> QCoro::Task<> { co_return; });
        page.show(); // the page's first probe starts here, before the first tick
        LatencyProbe probe;
        runEventLoopFor(seconds * 1000);
        probe.report(name, id >= 0 ? simulator.queriesReceived(id) : 0);
    }
    if (id >= 0)
        simulator.removePrinter(id);
    drainBackgroundWork();
}

void singleProbeRun(UsbSimulator& simulator)
{
    PrinterConfig config;
    config.behaviour.answersQuery = false;
    config.behaviour.idleReads = IdleReads::never;
    const auto id = simulator.addPrinter(config);
    LatencyProbe probe;
    QFuture<device::PrinterDetection> status = device::PrinterDetectorHelper::detectPrinter();
    while (!status.isFinished())
        runEventLoopFor(10);
    probe.report("one probe, reads never complete", 1);
    simulator.removePrinter(id);
}

void installationPageRun(UsbSimulator& simulator)
{
    PrinterConfig config;
    config.behaviour.network.ssid = "Office";
    config.behaviour.network.connected = true;
    config.behaviour.network.ipAddress = "192.168.1.50";
    const auto id = simulator.addPrinter(config);
    {
        bool finished = false;
        const QString talkative = QStringLiteral("head -c 1000000 /dev/zero; head -c 1000000 /dev/zero >&2");
        Step4View page(
            [&finished]() -> QCoro::Task<> {
                finished = true;
                co_return;
            },
            [](const QString&) {}, QStringLiteral("WiFi"), QStringLiteral("Office"), std::nullopt,
            WizardState::defaultPrinterName, {platform::ApplicationBundle::main(), shellLauncher(talkative)});
        LatencyProbe probe;
        page.show();
        while (!finished && page.isInstalling())
            runEventLoopFor(10);
        probe.report(page.isInstalling() ? "installation page, Wi-Fi" : "installation page FAILED", 1);
    }
    simulator.removePrinter(id);
    drainBackgroundWork();
}

// One Wi-Fi set-up through the connection page, until it has failed.
void configurationRun(UsbSimulator& simulator, const char* name, const PrinterConfig& printer)
{
    const auto id = simulator.addPrinter(printer);
    const double realScale = platform::replaceWaitScale(0.1);
    {
        WizardState state;
        state.setIsWiFi(true);
        state.setSsid(QStringLiteral("Office"));
        Step3View page([]() -> QCoro::Task<> { co_return; }, state);
        page.show();
        LatencyProbe probe;
        page.nextAction();
        while (page.isConfiguring())
            runEventLoopFor(10);
        probe.report(name, simulator.queriesReceived(id));
    }
    platform::replaceWaitScale(realScale);
    simulator.removePrinter(id);
    drainBackgroundWork();
}

void configurationRuns(UsbSimulator& simulator)
{
    PrinterConfig unanswered;
    unanswered.behaviour.answersSettingsWrite = false;
    configurationRun(simulator, "settings write never answered", unanswered);

    const tests::cups::StalledListener silent;
    PrinterConfig joined;
    joined.behaviour.network = {"Office", true, true, silent.address(), {}, {}};
    configurationRun(simulator, "15 attempts, silent address", joined);
}

} // namespace
} // namespace installer::app

int main(int argc, char* argv[])
{
    using namespace installer::app;
    UsbSimulator::requireOrSkip();
    UsbSimulator simulator;
    QApplication application(argc, argv);
    installer::look::theme::apply(application);
    int seconds = 10;
    bool fullTimeouts = false;
    bool configuration = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--full-timeouts") == 0)
            fullTimeouts = true;
        else if (std::strcmp(argv[i], "--configuration") == 0)
            configuration = true;
        else
            seconds = std::max(1, std::atoi(argv[i]));
    }

    detectionPageRun(simulator, "detection page, no printer", std::nullopt, seconds);
    PrinterConfig silent;
    silent.behaviour.answersQuery = false;
    detectionPageRun(simulator, "detection page, silent printer", silent, seconds);
    installationPageRun(simulator);
    if (fullTimeouts)
        singleProbeRun(simulator);
    if (configuration)
        configurationRuns(simulator);
    return 0;
}
