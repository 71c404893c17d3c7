// The wizard's way from the welcome page through detection, against a simulated printer on USB.

#include "app/installer_main_view.h"
#include "app/portable_printer_installer_app.h"
#include "app/step2_view.h"
#include "app/tests/view_test_support.h"
#include "look/busy_indicator.h"
#include "look/theme.h"
#include "platform/tests/captured_output.h"
#include "platform/timed_wait.h"
#include "usbsim/usb_simulator.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPromise>
#include <QSignalSpy>
#include <QTest>
#include <libusb.h>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

namespace installer::app {

using tests::usbsim::PrinterConfig;
using tests::usbsim::PrinterId;
using tests::usbsim::UsbSimulator;

namespace {

const QString looking = QStringLiteral("Looking for printer...");
const QString powerOn = QStringLiteral("Please power on your printer...");

PrinterConfig silentPrinter()
{
    PrinterConfig config;
    config.behaviour.answersQuery = false;
    return config;
}

QString statusOf(const Step2View& page) { return labelText(page, QStringLiteral("statusText")); }

// Another program's hold on the printer: its own open of the device, with interface 0 claimed.
class OtherProgramsHold {
public:
    OtherProgramsHold()
    {
        if (libusb_init(&context_) != LIBUSB_SUCCESS)
            qFatal("libusb_init failed");
        device_ = libusb_open_device_with_vid_pid(context_, 0x0483, 0x5720);
        if (!device_ || libusb_claim_interface(device_, 0) != LIBUSB_SUCCESS)
            qFatal("the other program could not take the printer");
    }
    ~OtherProgramsHold()
    {
        libusb_release_interface(device_, 0);
        libusb_close(device_);
        libusb_exit(context_);
    }
    OtherProgramsHold(const OtherProgramsHold&) = delete;
    OtherProgramsHold& operator=(const OtherProgramsHold&) = delete;

private:
    libusb_context* context_ = nullptr;
    libusb_device_handle* device_ = nullptr;
};

enum class Obstacle { nodeWithoutPermissions, interfaceHeldByAnotherOpen };

} // namespace

class WizardFlowTest : public QObject {
    Q_OBJECT
public:
    explicit WizardFlowTest(UsbSimulator& simulator) : simulator_(simulator) {}

private:
    PrinterId plugIn(const PrinterConfig& config = {})
    {
        printers_.push_back(simulator_.addPrinter(config));
        return printers_.back();
    }

    void unplug(PrinterId printer)
    {
        simulator_.removePrinter(printer);
        std::erase(printers_, printer);
    }

    // Accepts the terms on the welcome page and presses Next `presses` times.
    static void pressNextOnWelcome(InstallerMainView& wizard, int presses = 1)
    {
        QWidget& page = *wizard.currentPage();
        auto* toggle = page.findChild<QCheckBox*>();
        QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(4, toggle->height() / 2));
        for (int press = 0; press < presses; ++press)
            QTest::mouseClick(button(page, QStringLiteral("Next")), Qt::LeftButton);
    }

    // The whole installer on screen, with the bundle of the build tree.
    static std::unique_ptr<PortablePrinterInstallerApp> openInstaller()
    {
        auto window = std::make_unique<PortablePrinterInstallerApp>();
        window->show();
        return window;
    }

    static Step2View* detectionPage(InstallerMainView& wizard)
    {
        return qobject_cast<Step2View*>(wizard.currentPage());
    }

    // Waits until the printer has received `count` queries; the time at which it did, or -1.
    qint64 waitForQueries(PrinterId printer, int count, const QElapsedTimer& clock, int timeoutMs = 10000)
    {
        while (simulator_.queriesReceived(printer) < count) {
            if (clock.elapsed() > timeoutMs)
                return -1;
            QTest::qWait(5);
        }
        return clock.elapsed();
    }

    UsbSimulator& simulator_;
    std::vector<PrinterId> printers_;

private slots:
    // A printer that is there but cannot be used is named as such, with what to do, and the
    // log has libusb's name for what was refused.
    void printerThatCannotBeUsedIsToldApart_data()
    {
        QTest::addColumn<Obstacle>("obstacle");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("suggestion");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("device node without permissions")
            << Obstacle::nodeWithoutPermissions
            << QStringLiteral("The printer is connected but cannot be opened: Access denied (insufficient permissions)")
            << QStringLiteral("Install the udev rule 70-tavrin-portable-printer.rules in /etc/udev/rules.d, then "
                              "plug the printer in again.")
            << QStringLiteral(
                   "USB: libusb_open failed: LIBUSB_ERROR_ACCESS (Access denied (insufficient permissions))");
        QTest::newRow("interface held by another open")
            << Obstacle::interfaceHeldByAnotherOpen << QStringLiteral("The printer is in use by another program.")
            << QStringLiteral("Close the other program that uses the printer, or plug the printer in again.")
            << QStringLiteral("USB: libusb_claim_interface failed: LIBUSB_ERROR_BUSY (Resource busy)");
    }

    void printerThatCannotBeUsedIsToldApart()
    {
        QFETCH(Obstacle, obstacle);
        QFETCH(QString, status);
        QFETCH(QString, suggestion);
        QFETCH(QString, logLine);
        const PrinterId printer = plugIn();
        std::optional<OtherProgramsHold> otherProgram;
        if (obstacle == Obstacle::nodeWithoutPermissions)
            simulator_.refuseOpens(printer);
        else
            otherProgram.emplace();

        const platform::CapturedOutput output;
        Step2View page([]() -> QCoro::Task<> { co_return; });
        page.show();
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(page), status, 5000);
        QCOMPARE(labelText(page, QStringLiteral("suggestion")), suggestion);
        QVERIFY(page.findChild<QLabel*>(QStringLiteral("suggestion"))->isVisible());
        QVERIFY2(output.lines().contains(logLine), qPrintable(output.lines().join(u'\n')));
        QCOMPARE(simulator_.queriesReceived(printer), 0);
        page.hide();
    }

    void cleanup()
    {
        drainBackgroundWork();
        while (!printers_.empty())
            unplug(printers_.back());
        drainBackgroundWork();
    }

    void answeringPrinterSkipsTheDetectionPage()
    {
        const PrinterId printer = plugIn();
        const auto window = openInstaller();
        QVERIFY(window->mainView());
        InstallerMainView& wizard = *window->mainView();
        QSignalSpy steps(&wizard.state(), &WizardState::currentStepChanged);
        // Further presses while the probe runs are ignored: one probe decides.
        pressNextOnWelcome(wizard, 3);
        QTRY_COMPARE(wizard.state().currentStep(), InstallerStep::step3_configure);
        QCOMPARE(steps.count(), 1);
        drainBackgroundWork();
        QCOMPARE(simulator_.queriesReceived(printer), 1);
    }

    void absentPrinterIsLookedForUntilPluggedIn()
    {
        const auto window = openInstaller();
        QVERIFY(window->mainView());
        InstallerMainView& wizard = *window->mainView();
        pressNextOnWelcome(wizard);
        QTRY_COMPARE(wizard.state().currentStep(), InstallerStep::step2_connect);
        Step2View* page = detectionPage(wizard);
        QVERIFY(page);
        QCOMPARE(statusOf(*page), looking);
        QTest::qWait(1500);
        QCOMPARE(statusOf(*page), looking);
        QCOMPARE(wizard.state().currentStep(), InstallerStep::step2_connect);

        plugIn();
        QTRY_COMPARE_WITH_TIMEOUT(wizard.state().currentStep(), InstallerStep::step3_configure, 5000);
    }

    void silentPrinterIsAskedToPowerOnUntilItAnswers()
    {
        const PrinterId printer = plugIn(silentPrinter());
        const auto window = openInstaller();
        QVERIFY(window->mainView());
        InstallerMainView& wizard = *window->mainView();
        QElapsedTimer clock;
        clock.start();
        pressNextOnWelcome(wizard);
        QTRY_COMPARE(wizard.state().currentStep(), InstallerStep::step2_connect);
        QTRY_COMPARE(statusOf(*detectionPage(wizard)), powerOn);

        // The welcome probe, the page's immediate probe, then one a second.
        const qint64 second = waitForQueries(printer, 2, clock);
        const qint64 fourth = waitForQueries(printer, 4, clock);
        QVERIFY(second >= 0 && fourth >= 0);
        QVERIFY2(fourth - second >= 1900, qPrintable(QString::number(fourth - second)));
        QCOMPARE(statusOf(*detectionPage(wizard)), powerOn);

        simulator_.modify(printer, [](auto& behaviour) { behaviour.answersQuery = true; });
        QTRY_COMPARE_WITH_TIMEOUT(wizard.state().currentStep(), InstallerStep::step3_configure, 5000);

        // The detection page is gone and its loop with it.
        drainBackgroundWork();
        const int queries = simulator_.queriesReceived(printer);
        QTest::qWait(2200);
        QCOMPARE(simulator_.queriesReceived(printer), queries);
    }

    void silentPrinterUnpluggedIsLookedForAgain()
    {
        const PrinterId printer = plugIn(silentPrinter());
        const auto window = openInstaller();
        QVERIFY(window->mainView());
        InstallerMainView& wizard = *window->mainView();
        pressNextOnWelcome(wizard);
        QTRY_COMPARE(wizard.state().currentStep(), InstallerStep::step2_connect);
        QTRY_COMPARE(statusOf(*detectionPage(wizard)), powerOn);
        unplug(printer);
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(*detectionPage(wizard)), looking, 5000);
        QCOMPARE(wizard.state().currentStep(), InstallerStep::step2_connect);
    }

    void leavingThePageStopsTheLoopButAppliesTheProbeUnderWay()
    {
        const PrinterId printer = plugIn(silentPrinter());
        int nextCalls = 0;
        Step2View page([&nextCalls]() -> QCoro::Task<> {
            ++nextCalls;
            co_return;
        });
        // Showing starts the first probe on the pool; its status can only come back through the
        // event loop, so the page leaves the screen while that probe is under way.
        page.show();
        QVERIFY(page.detectionTask());
        page.hide();
        QVERIFY(!page.detectionTask());
        QVERIFY(!page.isOffline());

        QTRY_VERIFY(page.isOffline());
        QCOMPARE(statusOf(page), powerOn);
        // The loop ended at its next check: no further probe.
        QTest::qWait(2200);
        QCOMPARE(simulator_.queriesReceived(printer), 1);
        QCOMPARE(nextCalls, 0);
    }

    void leavingDuringALaterProbeStillAppliesItsStatus()
    {
        const PrinterId printer = plugIn(silentPrinter());
        Step2View page([]() -> QCoro::Task<> { co_return; });
        QElapsedTimer clock;
        clock.start();
        page.show();
        QTRY_VERIFY(page.isOffline());
        // The loop's second probe, a second later, finds the printer answering; the page leaves
        // while that probe waits for the reply (its status comes back through the event loop).
        simulator_.modify(printer, [](auto& behaviour) { behaviour.answersQuery = true; });
        QVERIFY(waitForQueries(printer, 2, clock) >= 0);
        page.hide();
        QVERIFY(!page.detectionTask());
        QTRY_VERIFY(page.isPrinterConnected());
        QTest::qWait(1200);
        QCOMPARE(simulator_.queriesReceived(printer), 2);
    }

    // Minimising and restoring the window is not the page coming and going.
    void windowSystemShowAndHideKeepTheLoop()
    {
        const PrinterId printer = plugIn(silentPrinter());
        Step2View page([]() -> QCoro::Task<> { co_return; });
        page.show();
        QTRY_VERIFY(page.isOffline());
        const std::shared_ptr<platform::TaskHandle> loop = page.detectionTask();
        QVERIFY(loop);
        // Qt sends the page a hide event and a show event of the window system's own for these.
        page.setWindowState(Qt::WindowMinimized);
        page.setWindowState(Qt::WindowNoState);
        QCOMPARE(page.detectionTask(), loop);
        QVERIFY(!loop->isCancelled());
        drainBackgroundWork();
        QCOMPARE(simulator_.queriesReceived(printer), 1);
    }

    void showingThePageAgainRestartsTheLoop()
    {
        const PrinterId printer = plugIn(silentPrinter());
        Step2View page([]() -> QCoro::Task<> { co_return; });
        QElapsedTimer clock;
        clock.start();
        page.show();
        // Restart while the first loop's first probe is still talking to the printer.
        QVERIFY(waitForQueries(printer, 1, clock) >= 0);
        QVERIFY(!page.isOffline());
        const std::shared_ptr<platform::TaskHandle> first = page.detectionTask();

        clock.restart();
        page.startDetection();
        QVERIFY(first->isCancelled());
        QVERIFY(page.detectionTask() != first);
        QVERIFY(!page.detectionTask()->isCancelled());
        // The new loop probes at once, not after a second's sleep, and the probe that was under
        // way still applies its status.
        const qint64 secondLoopFirstProbe = waitForQueries(printer, 2, clock);
        QVERIFY(secondLoopFirstProbe >= 0 && secondLoopFirstProbe < 900);
        QTRY_VERIFY(page.isOffline());
    }

    void connectedAfterSilenceShowsTheCheckMarkAndAdvances()
    {
        int nextCalls = 0;
        Step2View page([&nextCalls]() -> QCoro::Task<> {
            ++nextCalls;
            co_return;
        });
        page.applyDetectionStatus({device::PrinterDetectionStatus::offline, {}});
        page.applyDetectionStatus({device::PrinterDetectionStatus::offline, {}});
        QCOMPARE(statusOf(page), powerOn);
        page.applyDetectionStatus({device::PrinterDetectionStatus::connected, {}});
        QCOMPARE(statusOf(page), QStringLiteral("Detected, proceeding to next step..."));
        QVERIFY(page.isPrinterConnected() && !page.isDetecting() && !page.isOffline());
        QCOMPARE(nextCalls, 1);
        // Connected stays connected, and the advance happens once.
        page.applyDetectionStatus({device::PrinterDetectionStatus::connected, {}});
        QCOMPARE(nextCalls, 1);
    }

    // The loop's second probe fails: the failure is logged, shown, and the page stops looking.
    void detectionLoopThatFailsSaysSo()
    {
        const platform::CapturedOutput output;
        int probes = 0;
        Step2View page([]() -> QCoro::Task<> { co_return; }, nullptr,
                       [&probes] {
                           QPromise<device::PrinterDetection> promise;
                           promise.start();
                           if (++probes == 1)
                               promise.addResult(device::PrinterDetection{});
                           else
                               promise.setException(std::make_exception_ptr(std::runtime_error("the bus went away")));
                           promise.finish();
                           return promise.future();
                       });
        page.show();
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(page), QStringLiteral("Failed to discover USB printer: the bus went away"),
                                  5000);
        QVERIFY(output.lines().contains(QStringLiteral("Printer detection failed: the bus went away")));
        QVERIFY(!page.detectionTask());
        // It no longer looks busy: the warning sign stands where the spinner was.
        QVERIFY(!page.findChild<look::BusyIndicator*>()->isVisible());
        const QList<QLabel*> labels = page.findChildren<QLabel*>();
        QVERIFY(std::any_of(labels.begin(), labels.end(), [](const QLabel* label) {
            return label->isVisible() && label->accessibleName() == QStringLiteral("Stopped looking for the printer");
        }));
        QTest::qWait(1200);
        QCOMPARE(probes, 2);
    }

    // The interval between probes is the installer's one timed pause: a waiter put in place of
    // the real one is asked for each one-second interval and sets the pace; leaving the page
    // still ends the loop.
    void detectionIntervalIsTheInstallersTimedPause()
    {
        using std::chrono::milliseconds;
        std::vector<milliseconds> pauses;
        const platform::Waiter real = platform::replaceWaiter([&pauses](milliseconds duration) -> QCoro::Task<> {
            pauses.push_back(duration);
            co_await QCoro::sleepFor(milliseconds(10));
        });
        int probes = 0;
        Step2View page([]() -> QCoro::Task<> { co_return; }, nullptr,
                       [&probes] {
                           ++probes;
                           QPromise<device::PrinterDetection> promise;
                           promise.start();
                           promise.addResult(device::PrinterDetection{});
                           promise.finish();
                           return promise.future();
                       });
        page.show();
        QTRY_VERIFY_WITH_TIMEOUT(pauses.size() >= 3, 5000);
        page.hide();
        const int probesWhenLeft = probes;
        QTest::qWait(100);
        platform::replaceWaiter(real);
        QCOMPARE(probes, probesWhenLeft);
        QVERIFY(probes >= 3);
        for (const milliseconds pause : pauses)
            QCOMPARE(pause.count(), 1000);
    }

    void cancelOnTheDetectionPageEndsTheApplication()
    {
        plugIn(silentPrinter());
        Step2View page([]() -> QCoro::Task<> { co_return; });
        page.show();
        QPushButton* cancel = button(page, QStringLiteral("Cancel"));
        QVERIFY(cancel);
        QVERIFY(actionEndsApplication([cancel] { QTest::mouseClick(cancel, Qt::LeftButton); }));
    }
};

} // namespace installer::app

int main(int argc, char* argv[])
{
    using namespace installer::app;
    UsbSimulator::requireOrSkip();
    UsbSimulator::obeyFileModes();
    UsbSimulator simulator;
    QApplication application(argc, argv);
    installer::look::theme::apply(application);
    WizardFlowTest test(simulator);
    return QTest::qExec(&test, argc, argv);
}

#include "installer_wizard_flow_test.moc"
