// Writes a PNG of every page and state of the installer at the desktop's usual font sizes into
// the folder given as argument (a folder for each size: 9pt, 11pt, 14pt), in the desktop's
// palette or, with "dark" as second argument, in a dark one. QT_SCALE_FACTOR sets the device
// pixels per point. The pages that make a window of their own take the size they need, as the
// installer's window does.

#include "app/installer_main_view.h"
#include "app/portable_printer_installer_app.h"
#include "app/step2_view.h"
#include "app/step3_view.h"
#include "app/step4_view.h"
#include "app/step5_view.h"
#include "app/tests/desktop_checks.h"
#include "app/tests/view_test_support.h"
#include "look/theme.h"
#include "look/window_fit.h"
#include "platform/timed_wait.h"
#include "system/tests/stand_in_lpoptions.h"
#include "usbsim/usb_simulator.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLayout>
#include <QPromise>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <functional>
#include <stdexcept>

namespace installer::app {
namespace {

bool save(QWidget& widget, const QDir& folder, const QString& name)
{
    // A page drawn without coming on screen takes the size it needs too. Its layouts hear of no
    // change while it is off screen, so what they keep is thrown away first.
    for (QWidget* child : widget.findChildren<QWidget*>())
        child->updateGeometry();
    for (QLayout* layout : widget.findChildren<QLayout*>())
        layout->invalidate();
    look::fitWindowToContent(widget);
    QTest::qWait(50); // lets layouts settle and deferred deletes run
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    if (!widget.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// Says on standard error what a picture waited for in vain.
bool waited(bool reached, const char* what)
{
    if (!reached)
        std::fprintf(stderr, "waited in vain for %s\n", what);
    return reached;
}

bool wizardPages(const QDir& folder)
{
    const TemporaryBundle resources(requiredResourceFileNames());
    PortablePrinterInstallerApp window(resources.bundle());
    window.show();
    bool ok = save(window, folder, QStringLiteral("01-welcome"));
    window.findChild<QCheckBox*>()->setChecked(true);
    ok = save(window, folder, QStringLiteral("02-welcome-accepted")) && ok;
    return ok;
}

// The detection page is drawn in each of its states without being put on screen, so no probe
// of the machine's own USB bus changes the state under the picture.
bool detectionPage(const QDir& folder)
{
    Step2View page([]() -> QCoro::Task<> { co_return; });
    page.setWindowTitle(PortablePrinterInstallerApp::windowTitleText());
    bool ok = save(page, folder, QStringLiteral("03-detection-looking"));
    page.applyDetectionStatus({device::PrinterDetectionStatus::offline, {}});
    ok = save(page, folder, QStringLiteral("04-detection-power-on")) && ok;
    page.applyDetectionStatus(
        {device::PrinterDetectionStatus::cannotOpen, QStringLiteral("Access denied (insufficient permissions)")});
    ok = save(page, folder, QStringLiteral("04-detection-cannot-open")) && ok;
    page.applyDetectionStatus({device::PrinterDetectionStatus::inUse, QStringLiteral("Resource busy")});
    ok = save(page, folder, QStringLiteral("04-detection-in-use")) && ok;
    page.applyDetectionStatus({device::PrinterDetectionStatus::connected, {}});
    ok = save(page, folder, QStringLiteral("05-detection-detected")) && ok;

    // A probe that fails ends the page's loop: it says so and looks no further.
    Step2View failed([]() -> QCoro::Task<> { co_return; }, nullptr,
                     [] {
                         QPromise<device::PrinterDetection> probe;
                         probe.start();
                         probe.setException(
                             std::make_exception_ptr(std::runtime_error("the USB bus could not be read")));
                         probe.finish();
                         return probe.future();
                     });
    failed.setWindowTitle(PortablePrinterInstallerApp::windowTitleText());
    failed.show();
    ok = waited(QTest::qWaitFor([&failed] { return !failed.isDetecting(); }, 5000), "the detection to fail") && ok;
    ok = save(failed, folder, QStringLiteral("04-detection-failed")) && ok;
    failed.hide();
    return ok;
}

// The connection page in each of its states, off screen and with the wizard state of its own,
// so that no look-up of the machine's own Wi-Fi network changes what it shows.
bool connectionPage(const QDir& folder)
{
    WizardState state;
    Step3View page([]() -> QCoro::Task<> { co_return; }, state);
    page.setWindowTitle(PortablePrinterInstallerApp::windowTitleText());
    bool ok = save(page, folder, QStringLiteral("06-connection-usb"));
    state.setIsWiFi(true);
    state.setSsid(QStringLiteral("Office Network"));
    state.setPassword(QStringLiteral("correct horse"));
    ok = save(page, folder, QStringLiteral("11-connection-wifi-dhcp")) && ok;
    page.toggleShowPassword();
    ok = save(page, folder, QStringLiteral("12-connection-password-shown")) && ok;
    page.toggleShowPassword();
    state.setUseDHCP(false);
    state.setIpAddress(QStringLiteral("192.168.1.50"));
    state.setSubnetMask(QStringLiteral("255.255.255.0"));
    state.setGateway(QStringLiteral("192.168.1.1"));
    ok = save(page, folder, QStringLiteral("13-connection-wifi-static")) && ok;
    state.setUseDHCP(true);
    NetworkConfigurationPage& run = page;
    run.beginConfiguration();
    run.setConfigurationProgress(57);
    run.setConfigurationStatus(QStringLiteral("Checking connection (attempt 3/15)..."));
    QTest::qWait(300); // the dimming animation
    ok = save(page, folder, QStringLiteral("14-connection-configuring")) && ok;
    run.failConfiguration(InstallerError::networkConfigurationFailed(
        QStringLiteral("WiFi configuration failed after 15 attempts. Last error: Device is not reachable on the "
                       "network (IP: 192.168.1.50). Check network configuration.. Please check your network "
                       "settings and try again.")));
    QTest::qWait(300);
    ok = save(page, folder, QStringLiteral("15-connection-failed")) && ok;
    state.setSsid(QStringLiteral("A network name that is far too long for it"));
    ok = save(page, folder, QStringLiteral("16-connection-name-too-long")) && ok;
    // Every other refusal at once, each with its reason.
    state.setPrinterName(QStringLiteral(" ?/# "));
    state.setSsid(QStringLiteral("Office Network "));
    state.setPassword(QString(64, QLatin1Char('p')));
    state.setUseDHCP(false);
    state.setSubnetMask(QStringLiteral("255.255.255"));
    state.setGateway(QStringLiteral("192.168.1.256"));
    return save(page, folder, QStringLiteral("17-connection-refusals")) && ok;
}

// The installation page on its way, against a simulated printer, with stand-ins for the
// privileged run and for lpstat (which lists the queue as made): the page while the run is
// under way (waiting for the password, then for the printing system), during its pause after
// success, and after each kind of failure.
bool installationPage(const QDir& folder, tests::usbsim::UsbSimulator& simulator)
{
    using system::LaunchCommand;
    using tests::usbsim::PrinterConfig;
    QTemporaryDir tools;
    QFile lpstat(tools.filePath(QStringLiteral("lpstat")));
    lpstat.open(QIODevice::WriteOnly);
    lpstat.write("#!/bin/sh\necho \"device for $2: usb://Tavrin/T220v?serial=TAV0000001\"\n");
    lpstat.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    lpstat.close();
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", tools.path().toUtf8() + ':' + path);
    const system::PrivilegeLauncher askingForPassword = [](const system::LaunchRequest&) {
        return LaunchCommand{QStringLiteral("/bin/sh"),
                             {QStringLiteral("-c"), QStringLiteral("sleep 1")},
                             LaunchCommand::Elevation::pkexec};
    };
    const TemporaryBundle complete(requiredResourceFileNames());
    const TemporaryBundle withoutFilter({requiredResourceFileNames()[0]});
    PrinterConfig onNetwork;
    onNetwork.behaviour.network = {"Office", true, true, "192.168.1.50", "255.255.255.0", "192.168.1.1"};
    PrinterConfig offNetwork;
    offNetwork.behaviour.network.ssid = "Office";
    const QString slowRun = QStringLiteral("sleep 1");
    const QString refused =
        QStringLiteral("echo 'Error executing command as another user: Not authorized' >&2; exit 127");

    const struct {
        const char* name;
        const char* connectionType;
        PrinterConfig printer;
        const TemporaryBundle& bundle;
        system::PrivilegeLauncher run;
        bool duringRun;    // the picture is taken while the run is under way
        const char* pause; // the picture taken during the pause after success, if any
    } states[] = {
        {"07-installing-usb", "USB", PrinterConfig{}, complete, shellLauncher(slowRun), true,
         "07-installation-complete"},
        {"07-installing-wifi", "WiFi", onNetwork, complete, shellLauncher(slowRun), true, nullptr},
        {"07-installing-password", "USB", PrinterConfig{}, complete, askingForPassword, true, nullptr},
        {"07-installation-failed-resource", "USB", PrinterConfig{}, withoutFilter, shellLauncher(slowRun), false,
         nullptr},
        {"07-installation-failed-wifi", "WiFi", offNetwork, complete, shellLauncher(slowRun), false, nullptr},
        {"07-installation-failed-script", "USB", PrinterConfig{}, complete, shellLauncher(refused), false, nullptr},
    };
    bool ok = true;
    for (const auto& state : states) {
        const auto printer = simulator.addPrinter(state.printer);
        bool finished = false;
        Step4View page(
            [&finished]() -> QCoro::Task<> {
                finished = true;
                co_return;
            },
            [](const QString&) {}, QString::fromLatin1(state.connectionType), QStringLiteral("Office"), std::nullopt,
            WizardState::defaultPrinterName, {state.bundle.bundle(), state.run});
        page.setWindowTitle(PortablePrinterInstallerApp::windowTitleText());
        platform::replaceWaiter([&](std::chrono::milliseconds) -> QCoro::Task<> {
            if (state.pause)
                ok = save(page, folder, QString::fromLatin1(state.pause)) && ok;
            co_return;
        });
        page.show();
        if (state.duringRun) {
            ok = QTest::qWaitFor([&] { return !page.waitingText().isEmpty(); }, 5000) && ok;
            ok = save(page, folder, QString::fromLatin1(state.name)) && ok;
        }
        if (!QTest::qWaitFor([&] { return finished || !page.isInstalling(); }, 10000)) {
            std::fprintf(stderr, "the installation page did not finish: %s\n", state.name);
            ok = false;
        }
        if (!state.duringRun)
            ok = save(page, folder, QString::fromLatin1(state.name)) && ok;
        platform::replaceWaiter({});
        drainBackgroundWork();
        simulator.removePrinter(printer);
    }
    qputenv("PATH", path);
    return ok;
}

// The completion page in its states. Loading is drawn before the page comes on screen; then its
// opening runs with no scheduler to answer (the default sizes, a test label that cannot be
// printed). Offset changes run a stand-in for the options tool that keeps them, then one that
// fails.
bool completionPage(const QDir& folder)
{
    Step5View page([]() -> QCoro::Task<> { co_return; }, QStringLiteral("usb"), WizardState::defaultPrinterName);
    page.setWindowTitle(PortablePrinterInstallerApp::windowTitleText());
    bool ok = save(page, folder, QStringLiteral("08-completion-loading"));
    page.show();
    ok =
        waited(QTest::qWaitFor([&page] { return !page.isLoadingPaperSizes() && !page.printStatus().isEmpty(); }, 10000),
               "the completion page's opening") &&
        ok;
    ok = save(page, folder, QStringLiteral("08b-completion-ready-not-printed")) && ok;
    {
        const system::StandInLpoptions keeping(system::StandInLpoptions::keepingOffsets());
        page.setHorizontalOffset(-3);
        page.setVerticalOffset(2);
        QTest::qWait(500);
        ok = save(page, folder, QStringLiteral("08c-completion-offset-changed")) && ok;
    }
    const system::StandInLpoptions failing(QStringLiteral(
        "[ \"$3\" = -o ] && { echo 'lpoptions: Unable to save options: Permission denied' >&2; exit 1; }; "
        "echo 'HorizontalOffset/Horizontal Offset: *OffsetMinus3'"));
    page.setHorizontalOffset(4);
    ok = waited(QTest::qWaitFor([&page] { return page.horizontalOffset() != 4; }, 5000),
                "the offset picker going back") &&
         ok;
    ok = save(page, folder, QStringLiteral("08d-completion-offset-not-saved")) && ok;
    page.hide();
    return ok;
}

bool errorView(const QDir& folder, const QStringList& present, const QString& name)
{
    const TemporaryBundle resources(present);
    PortablePrinterInstallerApp window(resources.bundle());
    window.show();
    return save(window, folder, name);
}

} // namespace
} // namespace installer::app

int main(int argc, char* argv[])
{
    using namespace installer::app;
    tests::usbsim::UsbSimulator::requireOrSkip();
    tests::usbsim::UsbSimulator simulator;
    const QTemporaryDir screens;
    useOffscreenScreen(QSize(1920, 1200), screens);
    QApplication application(argc, argv);
    if (argc != 2 && !(argc == 3 && qstrcmp(argv[2], "dark") == 0)) {
        std::fprintf(stderr, "usage: %s <folder> [dark]\n", argv[0]);
        return 2;
    }
    if (argc == 3)
        QApplication::setPalette(darkPalette());
    installer::look::theme::apply(application);
    const QStringList required = requiredResourceFileNames();
    const QFont desktopFont = QApplication::font();
    bool ok = true;
    for (const int points : {9, 11, 14}) {
        QFont font = desktopFont;
        font.setPointSize(points);
        QApplication::setFont(font);
        const QDir folder(QDir(QString::fromLocal8Bit(argv[1])).filePath(QStringLiteral("%1pt").arg(points)));
        if (!folder.mkpath(QStringLiteral("."))) {
            std::fprintf(stderr, "cannot make %s\n", qPrintable(folder.path()));
            return 1;
        }
        ok = wizardPages(folder) && ok;
        ok = detectionPage(folder) && ok;
        ok = connectionPage(folder) && ok;
        ok = installationPage(folder, simulator) && ok;
        ok = completionPage(folder) && ok;
        ok = errorView(folder, {}, QStringLiteral("09-error-bundle-empty")) && ok;
        ok = errorView(folder, {required[0]}, QStringLiteral("10-error-filter-missing")) && ok;
    }
    return ok ? 0 : 1;
}
