// The window fits its words: every page, in each state a user meets it in, shows each of its
// texts whole inside the window at the desktop's usual font sizes (9, 11 and 14 pt), at the
// scale QT_SCALE_FACTOR sets, on a screen with room for the window. Runs on the simulated USB
// bus: the detection page probes an empty one, the installation page finds its printer there.

#include "app/installer_main_view.h"
#include "app/portable_printer_installer_app.h"
#include "app/step2_view.h"
#include "app/step3_view.h"
#include "app/step4_view.h"
#include "app/step5_view.h"
#include "app/tests/desktop_checks.h"
#include "app/tests/view_test_support.h"
#include "look/theme.h"
#include "platform/timed_wait.h"
#include "system/tests/stand_in_lpoptions.h"
#include "usbsim/usb_simulator.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace installer::app {

using tests::usbsim::PrinterConfig;
using tests::usbsim::UsbSimulator;

namespace {

// The order matters: wizardPage() picks its settings by comparing ranges of these values. A state
// placed between connectionWiFi and configurationFailed gets the WiFi settings, and one from
// connectionStatic on gets the static address too.
enum class State {
    welcome,
    detectionLooking,
    detectionPowerOn,
    detectionCannotOpen,
    connectionUsb,
    connectionWiFi,
    connectionStatic,
    configuring,
    configurationFailed,
    installing,
    installationFailed,
    completionLoading,
    completionReady,
    completionOffsetNotSaved,
    applicationError,
};

// Supplies the test rows and their readable names. A state that is in the enum but not listed here
// is never run.
const struct {
    State state;
    const char* name;
} states[] = {
    {State::welcome, "welcome"},
    {State::detectionLooking, "detection, looking"},
    {State::detectionPowerOn, "detection, power on"},
    {State::detectionCannotOpen, "detection, cannot open"},
    {State::connectionUsb, "connection, USB"},
    {State::connectionWiFi, "connection, WiFi"},
    {State::connectionStatic, "connection, static address"},
    {State::configuring, "configuring"},
    {State::configurationFailed, "15 attempts failed, static address"},
    {State::installing, "installing"},
    {State::installationFailed, "installation failed, long cause"},
    {State::completionLoading, "completion, loading"},
    {State::completionReady, "completion, ready"},
    {State::completionOffsetNotSaved, "completion, offset not saved"},
    {State::applicationError, "application error"},
};

const QString longNetworkFailure = QStringLiteral(
    "WiFi configuration failed after 15 attempts. Last error: Device is not reachable on the network (IP: "
    "192.168.1.50). Check network configuration.. Please check your network settings and try again.");
// This text is pasted between single quotes into a shell command by installationPage(), so it must
// not contain a single quote itself.
const QString longInstallFailure = QStringLiteral(
    "lpadmin: Unable to copy PPD file - the folder /etc/cups/ppd is on a file system that is mounted read-only, "
    "so the queue Tavrin_Portable_Printer could not be created; nothing was changed on this computer.");

// The application's font at a size in points for as long as it lives.
class ScopedFontSize {
public:
    // The old font is saved before the body changes it. Only the size is altered; family and
    // weight stay as they were.
    explicit ScopedFontSize(int points) : previous_(QApplication::font())
    {
        QFont font = previous_;
        font.setPointSize(points);
        QApplication::setFont(font);
    }
    ~ScopedFontSize() { QApplication::setFont(previous_); }
    // A copy would put the old font back a second time, at the end of its own life, so copying is
    // ruled out.
    ScopedFontSize(const ScopedFontSize&) = delete;
    ScopedFontSize& operator=(const ScopedFontSize&) = delete;

private:
    QFont previous_;
};

// QVERIFY2 returns from this helper only. A misfit is recorded as a failure, but the calling
// function carries on, so its remaining steps such as unplugging the simulated printer still run.
void expectEveryTextWhole(QWidget& window)
{
    const QStringList faults = unfittedTexts(window);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
}

// Lets the layouts settle without running anything else the event loop holds (a page's own
// task waiting for its answer keeps waiting).
void settleLayouts()
{
    // Handling one layout request can post another for a parent or child widget, so one pass may
    // not be enough. The fixed count keeps widgets that keep asking from looping forever; a pass
    // with nothing pending does nothing.
    for (int round = 0; round < 10; ++round)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

// The installer's window with a complete bundle, on screen at its first page.
struct Wizard {
    // Declared before the window, which is built from this bundle. Members are destroyed in
    // reverse order, so the bundle also outlasts the window.
    TemporaryBundle resources{requiredResourceFileNames()};
    PortablePrinterInstallerApp window{resources.bundle()};

    Wizard() { window.show(); }
    // Needs a main view to exist. That holds for the complete bundle used here; with an empty one
    // the window ends up without a main view, as the applicationError case expects.
    WizardState& state() { return window.mainView()->state(); }
    QWidget* page() { return window.mainView()->currentPage(); }
};

} // namespace
} // namespace installer::app

// Lets Qt Test carry State in a data column. The macro has to stand outside any namespace and
// ahead of the first use of the type in addColumn and QFETCH.
Q_DECLARE_METATYPE(installer::app::State)

namespace installer::app {

class InstallerFitTest : public QObject {
    Q_OBJECT
public:
    explicit InstallerFitTest(UsbSimulator& simulator) : simulator_(simulator) {}

private slots:
    // Qt Test calls this before each data row, and cleanup() after it.
    void init()
    {
        // The replacement waiter completes at once, so code that waits through it goes on without
        // a real delay.
        platform::replaceWaiter([](std::chrono::milliseconds) -> QCoro::Task<> { co_return; });
    }
    void cleanup()
    {
        // Takes the replacement out before the remaining background work is drained, so neither
        // carries over into the next row.
        platform::replaceWaiter({});
        drainBackgroundWork();
    }

    // Qt Test pairs this with the test by the _data suffix. Three sizes times fifteen states give
    // 45 rows, named like "9 pt, welcome".
    void everyPageStateShowsItsTextsWhole_data()
    {
        QTest::addColumn<int>("points");
        QTest::addColumn<State>("state");
        for (const int points : {9, 11, 14}) {
            for (const auto& each : states)
                QTest::addRow("%d pt, %s", points, each.name) << points << each.state;
        }
    }
    void everyPageStateShowsItsTextsWhole()
    {
        QFETCH(int, points);
        QFETCH(State, state);
        // Set before any window is built and restored after the page functions have returned and
        // destroyed theirs, so each window lives entirely at one size.
        const ScopedFontSize font(points);
        // Without a default label the compiler can warn when a new state is not handled here.
        switch (state) {
        case State::welcome:
        case State::detectionLooking:
        case State::detectionPowerOn:
        case State::detectionCannotOpen:
        case State::connectionUsb:
        case State::connectionWiFi:
        case State::connectionStatic:
        case State::configuring:
        case State::configurationFailed: wizardPage(state); break;
        case State::installing:
        case State::installationFailed: installationPage(state); break;
        case State::completionLoading:
        case State::completionReady:
        case State::completionOffsetNotSaved: completionPage(state); break;
        case State::applicationError: {
            // A bundle with no resources drives the window to its error display. It is declared
            // first so that it outlives the window using it.
            const TemporaryBundle empty({});
            PortablePrinterInstallerApp window(empty.bundle());
            window.show();
            // Polls until the main view is gone; measuring earlier could check the wizard instead
            // of the error. The short wait after it runs the event loop so the new content gets
            // laid out.
            QTRY_VERIFY(!window.mainView());
            QTest::qWait(50);
            expectEveryTextWhole(window);
            break;
        }
        }
    }

private:
    // The pages the wizard reaches through its own state, in its window.
    void wizardPage(State state)
    {
        Wizard wizard;
        QVERIFY(QTest::qWaitForWindowExposed(&wizard.window));
        WizardState& values = wizard.state();
        switch (state) {
        case State::welcome: break;
        case State::detectionLooking:
        case State::detectionPowerOn:
        case State::detectionCannotOpen: {
            // The step is set first and the page fetched afterwards, because currentPage() depends
            // on the step. detectionLooking applies no status, so the page is measured as it
            // opened.
            values.setCurrentStep(InstallerStep::step2_connect);
            auto* page = qobject_cast<Step2View*>(wizard.page());
            if (state == State::detectionPowerOn)
                page->applyDetectionStatus({device::PrinterDetectionStatus::offline, {}});
            if (state == State::detectionCannotOpen)
                page->applyDetectionStatus({device::PrinterDetectionStatus::cannotOpen,
                                            QStringLiteral("Access denied (insufficient permissions)")});
            break;
        }
        // Covers connectionUsb through configurationFailed, which all use the third step and
        // differ only in the values set below.
        default: values.setCurrentStep(InstallerStep::step3_configure); break;
        }
        // The two ranges overlap on purpose. connectionUsb matches neither, connectionWiFi only
        // this one, and connectionStatic, configuring and configurationFailed both, so the last
        // three show the page with all its fields filled.
        if (state >= State::connectionWiFi && state <= State::configurationFailed) {
            values.setIsWiFi(true);
            values.setSsid(QStringLiteral("Office Network"));
            values.setPassword(QStringLiteral("correct horse"));
        }
        if (state >= State::connectionStatic && state <= State::configurationFailed) {
            values.setUseDHCP(false);
            values.setIpAddress(QStringLiteral("192.168.1.50"));
            values.setSubnetMask(QStringLiteral("255.255.255.0"));
            values.setGateway(QStringLiteral("192.168.1.1"));
        }
        if (state == State::configuring || state == State::configurationFailed) {
            auto* page = qobject_cast<Step3View*>(wizard.page());
            // The test puts the page into a running state through direct calls and starts no
            // configuration itself. The failure comes after the same begin, progress and status
            // calls, so it replaces a run that was under way.
            NetworkConfigurationPage& run = *page;
            run.beginConfiguration();
            run.setConfigurationProgress(57);
            run.setConfigurationStatus(QStringLiteral("Checking connection (attempt 15/15)..."));
            if (state == State::configurationFailed)
                run.failConfiguration(InstallerError::networkConfigurationFailed(longNetworkFailure));
        }
        settleLayouts();
        expectEveryTextWhole(wizard.window);
    }

    // The installation page in a window of its own, against a simulated printer, with a stand-in
    // for the privileged run.
    void installationPage(State state)
    {
        // Plugged in before the page is created, so the page finds a printer when it starts, and
        // removed at the end so the next row begins with an empty bus.
        const auto printer = simulator_.addPrinter(PrinterConfig{});
        const TemporaryBundle resources(requiredResourceFileNames());
        // Shell text used in place of the privileged run. The sleep keeps the installation going
        // long enough to be measured; the other command writes the long cause to stderr and exits
        // with 1.
        const QString run = state == State::installing
                                ? QStringLiteral("sleep 1")
                                : QStringLiteral("printf '%s\\n' '%1' >&2; exit 1").arg(longInstallFailure);
        // The page's callback holds a reference to this flag, so it is declared before the page
        // and destroyed after it.
        bool finished = false;
        Step4View page(
            [&finished]() -> QCoro::Task<> {
                finished = true;
                co_return;
            },
            [](const QString&) {}, QStringLiteral("USB"), QString(), std::nullopt, WizardState::defaultPrinterName,
            {resources.bundle(), shellLauncher(run)});
        page.show();
        if (state == State::installing) {
            QVERIFY(QTest::qWaitFor([&] { return page.isInstalling() && page.completedUnits() == 50; }));
        } else {
            QVERIFY(QTest::qWaitFor([&] { return !page.isInstalling(); }, 10000));
            // Makes sure the page really shows the long cause; a run that failed with some shorter
            // message would make the fit check too easy.
            QVERIFY(labelText(page, QStringLiteral("errorDescription")).contains(longInstallFailure));
        }
        settleLayouts();
        expectEveryTextWhole(page);
        // Lets a run still in progress end, by success or failure, before the page and the flag go
        // out of scope. After a failed run the condition already holds and this returns at once.
        QVERIFY(QTest::qWaitFor([&] { return finished || !page.isInstalling(); }, 10000));
        simulator_.removePrinter(printer);
    }

    // The completion page in the wizard's window. No scheduler answers here, so the page offers
    // the default sizes and its test label cannot be printed.
    void completionPage(State state)
    {
        // Stands in for the lpoptions tool and fails with an error on stderr. Declared before the
        // wizard so that it is in place for the page's whole life.
        const system::StandInLpoptions lpoptions(
            QStringLiteral("echo 'lpoptions: Unable to save options: Read-only file "
                           "system' >&2; exit 1"));
        Wizard wizard;
        QVERIFY(QTest::qWaitForWindowExposed(&wizard.window));
        // Set before the step changes, so the name is already in the state when the last page
        // opens.
        wizard.state().setInstalledPrinterName(QStringLiteral("Warehouse Shelf Label Printer"));
        wizard.state().setCurrentStep(InstallerStep::step5_complete);
        auto* page = qobject_cast<Step5View*>(wizard.page());
        QVERIFY(page);
        // The loading state skips this wait to catch the page before its paper sizes arrive. The
        // other two wait until both loading and printing have ended, then give the event loop a
        // moment to show the result.
        if (state != State::completionLoading) {
            QVERIFY(QTest::qWaitFor([page] { return !page->isLoadingPaperSizes() && !page->isPrinting(); }, 10000));
            QTest::qWait(50);
        }
        if (state == State::completionOffsetNotSaved) {
            // The offset goes from 0 to 3, saving it fails, and the picker is expected back at 0.
            // A timeout there only prints a warning, and the fit check still runs.
            page->setHorizontalOffset(3);
            // The picker goes back once the tool has failed.
            if (!QTest::qWaitFor([page] { return page->horizontalOffset() == 0; }, 5000))
                qWarning("the offset picker kept its value");
        }
        // Delivers layout requests alone, so in the loading state other queued events cannot
        // finish the load just before the texts are measured.
        settleLayouts();
        expectEveryTextWhole(wizard.window);
    }

    // Not owned; main() creates the simulator before this object, so it is destroyed after it.
    UsbSimulator& simulator_;
};

} // namespace installer::app

int main(int argc, char* argv[])
{
    using namespace installer::app;
    UsbSimulator::requireOrSkip();
    UsbSimulator simulator;
    // Declared before the application so the directory given to the screen setup still exists
    // while the application runs.
    const QTemporaryDir screens;
    // Must come before QApplication, whose constructor picks the platform plugin and its screens.
    useOffscreenScreen(QSize(1920, 1200), screens);
    QApplication application(argc, argv);
    // Applied before the test starts, so the texts are measured with the theme in effect.
    installer::look::theme::apply(application);
    InstallerFitTest test(simulator);
    return QTest::qExec(&test, argc, argv);
}

#include "installer_fit_test.moc"
