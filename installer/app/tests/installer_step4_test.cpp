// The installation page against a simulated printer on USB, with launchers that stand in for
// the privileged run (so nothing is installed) and an lpstat that stands in for the scheduler
// when a row gives it an answer: missing resources, a Wi-Fi printer that is not on the network,
// a failed or unstartable run, a run that left no queue, what the run waits for, and success
// with its pause.

#include "app/step4_view.h"
#include "app/tests/desktop_checks.h"
#include "app/tests/view_test_support.h"
#include "app/wizard_state.h"
#include "look/theme.h"
#include "platform/timed_wait.h"
#include "usbsim/usb_simulator.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace installer::app {

using namespace std::chrono_literals;
using system::LaunchCommand;
using system::PrivilegeLauncher;
using tests::usbsim::PrinterConfig;
using tests::usbsim::PrinterId;
using tests::usbsim::UsbSimulator;

namespace {

// The address stays set even when connected is false, so the "not connected" row differs from a
// good printer in that one flag.
PrinterConfig printerOnNetwork(bool connected)
{
    PrinterConfig config;
    config.behaviour.network.ssid = "Office";
    config.behaviour.network.connected = connected;
    config.behaviour.network.ipAddress = "192.168.1.50";
    return config;
}

// What the page told its callbacks. They hold a reference to the record, so each test declares it
// before the page and it is destroyed after it.
struct PageRecord {
    int nextCalls = 0;
    QStringList installedNames;
};

// The page comes back hidden, so a test can still put its waiter in place before show() sets the
// installation going. The network is passed for USB as well.
std::unique_ptr<Step4View> makePage(PageRecord& record, const QString& connectionType, const QString& printerName,
                                    InstallationSetup setup, const QString& network = QStringLiteral("Office"))
{
    auto page = std::make_unique<Step4View>(
        [&record]() -> QCoro::Task<> {
            ++record.nextCalls;
            co_return;
        },
        [&record](const QString& name) { record.installedNames.append(name); }, connectionType, network, std::nullopt,
        printerName, std::move(setup));
    page->setWindowTitle(QStringLiteral("Installation"));
    return page;
}

QPushButton* cancelOf(const Step4View& page) { return button(page, QStringLiteral("Cancel")); }

// A failing check returns from this helper alone: the test is marked as failed, but the caller
// runs on to its next line.
void expectFailurePanel(const Step4View& page, const QString& description, const QString& suggestion)
{
    QVERIFY(!page.isInstalling());
    QVERIFY(page.installationError());
    QCOMPARE(labelText(page, QStringLiteral("errorDescription")), description);
    QCOMPARE(labelText(page, QStringLiteral("recoverySuggestion")), suggestion);
    // A hidden label keeps its text, so the texts above don't prove that the panel is showing.
    // isVisible() also needs every parent shown, so the page must have had show() called.
    QVERIFY(page.findChild<QWidget*>(QStringLiteral("errorDescription"))->isVisible());
    QVERIFY(!page.findChild<QWidget*>(QStringLiteral("statusText"))->isVisible());
    QVERIFY(cancelOf(page)->isEnabled());
}

} // namespace

// One simulator and one set of environment variables serve all the rows. What a row adds
// (printers, the lpstat answer, a waiter) is taken away in cleanup(), so rows don't depend on
// their order.
class Step4Test : public QObject {
    Q_OBJECT
public:
    explicit Step4Test(UsbSimulator& simulator) : simulator_(simulator) {}

private:
    // The id is remembered for cleanup(), which unplugs the printer even when a failed check makes
    // the test return early.
    PrinterId plugIn(const PrinterConfig& config = {})
    {
        printers_.push_back(simulator_.addPrinter(config));
        return printers_.back();
    }

    // The bundle here has every required resource. The time limit is left at its default, which
    // thePageSaysWhatTheRunWaitsFor expects to read as 120 seconds.
    InstallationSetup setup(PrivilegeLauncher launcher) const { return {bundle_.bundle(), std::move(launcher)}; }

    // lpstat answers `line` for the queue (none: the real lpstat answers).
    void answerQueueLookup(const QString& line)
    {
        // Opening for writing truncates, so a second call replaces the first answer. The file is
        // closed as the function returns, before the page can ask for it.
        QFile answer(tools_.filePath(QStringLiteral("answer")));
        answer.open(QIODevice::WriteOnly);
        answer.write(line.toUtf8() + '\n');
    }

    UsbSimulator& simulator_;
    std::vector<PrinterId> printers_;
    TemporaryBundle bundle_{requiredResourceFileNames()};
    // Stays empty: nothing is installed into it, and only its path matters, as the place where the
    // script would put the filter.
    QTemporaryDir serverBin_;
    QTemporaryDir tools_;

private slots:
    void initTestCase()
    {
        // The script's filter path is derived from this variable;
        // successPausesThenReportsTheDisplayName looks for this folder in the script's text.
        qputenv("CUPS_SERVERBIN", serverBin_.path().toUtf8());
        QFile lpstat(tools_.filePath(QStringLiteral("lpstat")));
        lpstat.open(QIODevice::WriteOnly);
        lpstat.write(
            QStringLiteral("#!/bin/bash\n[ -f '%1' ] && exec cat '%1'\nexec -a lpstat /usr/bin/lpstat \"$@\"\n")
                .arg(tools_.filePath(QStringLiteral("answer")))
                .toUtf8());
        lpstat.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", tools_.path().toUtf8() + ':' + qgetenv("PATH"));
    }

    void cleanup()
    {
        // A leftover answer would keep later rows from reaching the real lpstat, on which the "no
        // queue" row relies.
        QFile::remove(tools_.filePath(QStringLiteral("answer")));
        for (const PrinterId printer : printers_)
            simulator_.removePrinter(printer);
        printers_.clear();
        // The tests' waiters capture local variables by reference, and those are gone by now. They
        // are replaced before the background work is drained, so that none of it can call them.
        platform::replaceWaiter({});
        drainBackgroundWork();
    }

    void aMissingResourceFailsBeforeAnyProgress_data()
    {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("missing");
        const QStringList required = requiredResourceFileNames();
        // This row is named for what is present, the next two for what is missing. With nothing
        // there, the description file is the one reported. The list holds the description file at
        // 0 and the filter at 1, so leaving only required[1] makes the description file the
        // missing one.
        QTest::newRow("none") << QStringList{} << QStringLiteral("tavrin-portable-printer.ppd");
        QTest::newRow("description file") << QStringList{required[1]} << QStringLiteral("tavrin-portable-printer.ppd");
        QTest::newRow("filter") << QStringList{required[0]} << QStringLiteral("tavrin-portable-printer-filter");
    }

    void aMissingResourceFailsBeforeAnyProgress()
    {
        QFETCH(QStringList, present);
        QFETCH(QString, missing);
        plugIn();
        // Used in place of the complete bundle_, and declared before the page so that its files
        // outlast it.
        const TemporaryBundle partial(present);
        PageRecord record;
        const auto page = makePage(record, QStringLiteral("USB"), WizardState::defaultPrinterName,
                                   {partial.bundle(), shellLauncher(QStringLiteral("exit 0"))});
        page->show();
        QTRY_VERIFY(!page->isInstalling());
        expectFailurePanel(
            *page, QStringLiteral("Required resource '%1' could not be found in the application bundle.").arg(missing),
            QStringLiteral("Please reinstall the application from the original installer."));
        // Zero units and the first status text show that the check comes before the step that
        // takes a normal run to 50 units.
        QCOMPARE(page->completedUnits(), 0);
        QCOMPARE(page->installStatusText(), QStringLiteral("Preparing installation..."));
        QCOMPARE(record.nextCalls, 0);
    }

    // The Wi-Fi address at install time: only an address the printer can be reached at goes
    // into the queue, or nothing is run (the password is never asked for); a reply lost on the
    // way is asked for again, the printer opened afresh for each try.
    void wifiInstallationTakesOnlyAnAddressThePrinterHas_data()
    {
        QTest::addColumn<PrinterConfig>("printer");
        QTest::addColumn<QString>("description"); // empty: installed
        QTest::addColumn<QString>("suggestion");
        QTest::addColumn<int>("queries");
        QTest::addColumn<QString>("network"); // entered on the connection page
        // The printer claims to be connected, so only the address itself can make the page refuse
        // it.
        const auto connectedAt = [](const std::string& address) {
            PrinterConfig config = printerOnNetwork(true);
            config.behaviour.network.ipAddress = address;
            return config;
        };
        // The function is given the number of the query, counted from 1, and returns whether its
        // reply is dropped.
        const auto losingReplies = [](std::function<bool(int)> lost) {
            PrinterConfig config = printerOnNetwork(true);
            config.behaviour.dropsReply = std::move(lost);
            return config;
        };
        const QString offTheNetwork =
            QStringLiteral("Failed to configure network settings: Printer is not connected to WiFi network");
        const QString checkTheNetwork =
            QStringLiteral("Check your WiFi credentials and network settings, then try again.");
        const QString office = QStringLiteral("Office");
        PrinterConfig commaNetwork = printerOnNetwork(true);
        commaNetwork.behaviour.network.ssid = "Office, 2nd floor";
        QTest::newRow("not connected") << printerOnNetwork(false) << offTheNetwork << checkTheNetwork << 1 << office;
        // Where the printer says it is connected, the refusal also quotes the address it gave; the
        // row above has no such ending.
        QTest::newRow("connected at 0.0.0.0")
            << connectedAt("0.0.0.0") << offTheNetwork + QStringLiteral(" (IP: 0.0.0.0)") << checkTheNetwork << 1
            << office;
        QTest::newRow("connected at a malformed address")
            << connectedAt("192.168.1") << offTheNetwork + QStringLiteral(" (IP: 192.168.1)") << checkTheNetwork << 1
            << office;
        // Success after a single query: a comma in the network's name must not keep the address
        // from being found.
        QTest::newRow("network name with a comma")
            << commaNetwork << QString() << QString() << 1 << QStringLiteral("Office, 2nd floor");
        QTest::newRow("first reply lost")
            << losingReplies([](int query) { return query == 1; }) << QString() << QString() << 2 << office;
        // Three queries are the limit; after the third lost reply the page gives up with a
        // discovery error instead of a network error.
        QTest::newRow("every reply lost")
            << losingReplies([](int) { return true; })
            << QStringLiteral("Failed to discover USB printer: Could not query IP address from printer")
            << QStringLiteral("Ensure the printer is connected via USB and recognized by the system.") << 3 << office;
    }

    void wifiInstallationTakesOnlyAnAddressThePrinterHas()
    {
        QFETCH(PrinterConfig, printer);
        QFETCH(QString, description);
        QFETCH(QString, suggestion);
        QFETCH(int, queries);
        QFETCH(QString, network);
        const PrinterId id = plugIn(printer);
        // Needed by the rows that install: the launcher only copies the script and makes no queue,
        // so the real lpstat would not know one and the page would report a failure.
        answerQueueLookup(QStringLiteral("device for Tavrin_Portable_Printer: socket://192.168.1.50:9100"));
        QTemporaryDir record;
        // The launcher's only act is to make this copy, so whether the file exists also tells
        // whether the privileged run was started.
        const QString scriptCopy = record.filePath(QStringLiteral("script"));
        std::vector<std::chrono::milliseconds> pauses;
        // Returns at once, so the pauses between tries cost no time, and notes each length for the
        // count below.
        platform::replaceWaiter([&](std::chrono::milliseconds duration) -> QCoro::Task<> {
            pauses.push_back(duration);
            co_return;
        });
        PageRecord calls;
        const auto page = makePage(calls, QStringLiteral("WiFi"), WizardState::defaultPrinterName,
                                   setup(shellLauncher(QStringLiteral("cp \"$1\" '%1'").arg(scriptCopy))), network);
        page->show();
        QCOMPARE(page->installStatusText(), QStringLiteral("Installing driver and configuring WiFi printer..."));
        QVERIFY(!cancelOf(*page)->isEnabled());
        // Two ways to end: a failure clears isInstalling(), but after a success the page still
        // counts as installing, so that case is recognised by the call to the next step.
        QTRY_VERIFY(!page->isInstalling() || calls.nextCalls == 1);

        QCOMPARE(simulator_.queriesReceived(id), queries);
        // One claim of the USB interface per query shows that the printer was opened afresh for
        // each try.
        QCOMPARE(simulator_.interfaceState(id).claims, queries);
        // Pauses fall between tries, one fewer than the queries: three queries give two. Only
        // those of 2000 ms count, because a success adds its own closing pause of another length.
        QCOMPARE(std::count(pauses.begin(), pauses.end(), 2000ms), queries - 1);
        if (description.isEmpty()) {
            QCOMPARE(calls.installedNames, QStringList{WizardState::defaultPrinterName});
            QFile script(scriptCopy);
            QVERIFY(script.open(QIODevice::ReadOnly));
            QVERIFY(script.readAll().contains("'-v' 'socket://192.168.1.50:9100'"));
            return;
        }
        expectFailurePanel(*page, description, suggestion);
        QVERIFY2(!QFile::exists(scriptCopy), "the privileged run was started");
        // The page reaches 50 units as it starts and stays there when the address is refused.
        QCOMPARE(page->completedUnits(), 50);
        // Still empty, as the failure came before the launcher was used;
        // aFailedPrivilegedRunIsShown finds the name set after a failure at that later point.
        QCOMPARE(page->installedPrinterDisplayName(), QString());
        QCOMPARE(calls.nextCalls, 0);
        QVERIFY(calls.installedNames.isEmpty());
    }

    // What a screen reader hears and whether the texts read, while installing and after a
    // failure, in a light and a dark palette.
    void thePageIsNamedAndReadable_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void thePageIsNamedAndReadable()
    {
        QFETCH(bool, dark);
        // Set before the page is built and, as the earlier local, undone after the page is
        // destroyed.
        const ScopedPalette palette(dark ? darkPalette() : lightPalette());
        // A printer off the network makes the installation fail, so one page can be checked in
        // both of its states.
        plugIn(printerOnNetwork(false));
        PageRecord record;
        const auto page = makePage(record, QStringLiteral("WiFi"), WizardState::defaultPrinterName,
                                   setup(shellLauncher(QStringLiteral("exit 0"))));
        page->show();
        // Makes sure that the two checks after it look at the installing state and not already at
        // the failure panel.
        QVERIFY(page->isInstalling());
        QCOMPARE(unnamedAccessibleItems(*page), QStringList());
        QCOMPARE(lowContrastTexts(*page), QStringList());
        QTRY_VERIFY(!page->isInstalling());
        QCOMPARE(unnamedAccessibleItems(*page), QStringList());
        QCOMPARE(lowContrastTexts(*page), QStringList());
    }

    void aFailedPrivilegedRunIsShown_data()
    {
        // An empty program stands for a launcher that cannot be started at all.
        QTest::addColumn<QString>("launcherProgram");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("suggestion");
        // What the run writes to its error output is shown unchanged, including the line break
        // that echo adds; hence the "\n" at the end of the description.
        QTest::newRow("script failed") << QStringLiteral("echo 'lpadmin: Unable to copy PPD file.' >&2; exit 1")
                                       << QStringLiteral("Failed to add printer: lpadmin: Unable to copy PPD file.\n")
                                       << QStringLiteral(
                                              "Check that CUPS service is running and try the installation again.");
        QTest::newRow("launcher cannot start")
            << QString() << QStringLiteral("Administrator privileges are required to install the printer driver.")
            << QStringLiteral("Please run the installer with administrator privileges.");
        // The run reports success without touching the script, and no answer file is written, so
        // the real lpstat's complaint becomes the reason shown.
        QTest::newRow("no queue after a run that ended well")
            << QStringLiteral("exit 0")
            << QStringLiteral("Failed to add printer: The print queue Tavrin_Portable_Printer is not in the printing "
                              "system after the installation: lpstat: Invalid destination name in list "
                              "\"Tavrin_Portable_Printer\".")
            << QStringLiteral("Check that CUPS service is running and try the installation again.");
    }

    void aFailedPrivilegedRunIsShown()
    {
        QFETCH(QString, launcherProgram);
        QFETCH(QString, description);
        QFETCH(QString, suggestion);
        plugIn();
        const PrivilegeLauncher launcher =
            launcherProgram.isEmpty() ? PrivilegeLauncher([](const system::LaunchRequest& request) {
                return LaunchCommand{QStringLiteral("/nonexistent/pkexec"), {request.scriptPath}};
            })
                                      : shellLauncher(launcherProgram);
        PageRecord record;
        const auto page = makePage(record, QStringLiteral("USB"), WizardState::defaultPrinterName, setup(launcher));
        page->show();
        QTRY_VERIFY(!page->isInstalling());
        expectFailurePanel(*page, description, suggestion);
        QCOMPARE(page->installedPrinterDisplayName(), WizardState::defaultPrinterName);
        QCOMPARE(record.nextCalls, 0);
        // The click comes last because after a failure Cancel ends the application; while
        // installing, the button is disabled.
        QVERIFY(actionEndsApplication([&page] { QTest::mouseClick(cancelOf(*page), Qt::LeftButton); }));
    }

    // The system refuses the script's folder: an error of no installer kind, shown as the
    // installation's failure with the system's words.
    void aSystemRefusalIsShownAsAFailedInstallation()
    {
        plugIn();
        // A file where the temporary folder should be: no folder can be made in it, not even by root.
        QTemporaryDir scratch;
        const QString notAFolder = scratch.filePath(QStringLiteral("file"));
        // The unnamed QFile creates an empty file and closes it again at the end of the statement.
        QFile(notAFolder).open(QIODevice::WriteOnly);
        const QByteArray temporary = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(notAFolder));
        PageRecord record;
        const auto page = makePage(record, QStringLiteral("USB"), WizardState::defaultPrinterName,
                                   setup(shellLauncher(QStringLiteral("exit 0"))));
        page->show();
        QTRY_VERIFY(!page->isInstalling());
        // Put back ahead of the checks below, since a failed one returns at once and would leave
        // later tests with the unusable folder.
        qputenv("TMPDIR", temporary);
        QVERIFY(page->installationError());
        QCOMPARE(page->installationError()->kind(), InstallerError::Kind::installationFailed);
        // The system's wording isn't fixed here: the payload must only be non-empty, and the
        // expected description is then built from it.
        QVERIFY(!page->installationError()->payload().isEmpty());
        expectFailurePanel(*page, QStringLiteral("Installation failed: ") + page->installationError()->payload(),
                           QStringLiteral("Try running the installer again or contact support."));
        QCOMPARE(record.nextCalls, 0);
    }

    // Through pkexec the page first waits for the password, then, once the script writes, for
    // the printing system.
    void thePageSaysWhatTheRunWaitsFor()
    {
        plugIn();
        // A plain shell marked as pkexec, so no password is really asked for. Half a second of
        // silence leaves time to see the first text, "started" brings on the second, and another
        // half second keeps that one up before the run fails.
        const PrivilegeLauncher asking = [](const system::LaunchRequest&) {
            return LaunchCommand{QStringLiteral("/bin/sh"),
                                 {QStringLiteral("-c"), QStringLiteral("sleep 0.5; echo started; sleep 0.5; exit 1")},
                                 LaunchCommand::Elevation::pkexec};
        };
        PageRecord record;
        const auto page = makePage(record, QStringLiteral("USB"), WizardState::defaultPrinterName, setup(asking));
        page->show();
        QTRY_COMPARE(labelText(*page, QStringLiteral("waitingText")),
                     QStringLiteral("Waiting for the administrator's password..."));
        QVERIFY(page->findChild<QWidget*>(QStringLiteral("waitingText"))->isVisible());
        QTRY_COMPARE(labelText(*page, QStringLiteral("waitingText")),
                     QStringLiteral("Waiting for the printing system (at most 120 seconds)..."));
        QTRY_VERIFY(!page->isInstalling());
        // The waiting text is cleared once the run is over, so it doesn't linger beside the
        // failure.
        QCOMPARE(page->waitingText(), QString());
    }

    void successPausesThenReportsTheDisplayName_data()
    {
        QTest::addColumn<QString>("connectionType");
        QTest::addColumn<PrinterConfig>("printer");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("queueArguments");
        // %1 is left open for the path of the description file, which the test fills in. The
        // apostrophe in the name appears as '\'' (close the quote, an escaped apostrophe, open it
        // again), and the two spaces inside the name are kept.
        QTest::newRow("USB") << QStringLiteral("USB") << PrinterConfig{}
                             << QStringLiteral("Installing driver and configuring USB printer...")
                             << QStringLiteral("'-v' 'usb://Tavrin/T220v?serial=TAV0000001' ") +
                                    QStringLiteral("'-P' '%1' '-D' 'Shop'\\''s  Printer' '-L' 'USB Connection'");
        QTest::newRow("Wi-Fi") << QStringLiteral("WiFi") << printerOnNetwork(true)
                               << QStringLiteral("Installing driver and configuring WiFi printer...")
                               << QStringLiteral(
                                      "'-v' 'socket://192.168.1.50:9100' '-P' '%1' '-D' 'Shop'\\''s  Printer' ") +
                                      QStringLiteral("'-L' 'WiFi Network: Office - IP: 192.168.1.50'");
    }

    void successPausesThenReportsTheDisplayName()
    {
        QFETCH(QString, connectionType);
        QFETCH(PrinterConfig, printer);
        QFETCH(QString, status);
        QFETCH(QString, queueArguments);
        plugIn(printer);
        answerQueueLookup(QStringLiteral("device for Shop_s_Printer: ") + queueArguments.section(u'\'', 3, 3));
        QTemporaryDir record;
        const QString scriptCopy = record.filePath(QStringLiteral("script"));
        // The page's state at the moment it asks to wait. It has to be caught then, because by the
        // time the test looks again the page has moved on.
        struct Pause {
            std::chrono::milliseconds duration;
            int completedUnits;
            QString status;
            bool cancelEnabled;
            int nextCalls;
        };
        std::vector<Pause> pauses;
        PageRecord calls;
        // One untidy name, three results: the heading shows it as typed, the reported name loses
        // only its outer white space ("Shop's  Printer"), and the queue becomes Shop_s_Printer,
        // with one underscore for the apostrophe and one for the two spaces.
        const auto page =
            makePage(calls, connectionType, QStringLiteral("  Shop's  Printer \n"),
                     setup(shellLauncher(QStringLiteral("cp \"$1\" '%1' && echo installed").arg(scriptCopy))));
        // Placed after makePage() because the waiter reads the page, and before show() because the
        // installation starts there.
        platform::replaceWaiter([&](std::chrono::milliseconds duration) -> QCoro::Task<> {
            pauses.push_back({duration, page->completedUnits(), page->installStatusText(), cancelOf(*page)->isEnabled(),
                              calls.nextCalls});
            co_return;
        });
        page->show();
        QCOMPARE(labelText(*page, QStringLiteral("heading")), QStringLiteral("Installing   Shop's  Printer \n"));
        QCOMPARE(page->completedUnits(), 50);
        QCOMPARE(page->installStatusText(), status);
        QVERIFY(!cancelOf(*page)->isEnabled());
        QTRY_COMPARE(calls.nextCalls, 1);

        // Exactly one pause, the closing one: in the Wi-Fi row this also shows that the address
        // was obtained without a second try.
        QCOMPARE(pauses.size(), 1u);
        QCOMPARE(pauses[0].duration, 1300ms);
        QCOMPARE(pauses[0].completedUnits, 100);
        QCOMPARE(pauses[0].status, QStringLiteral("Installation complete!"));
        QVERIFY(!pauses[0].cancelEnabled);
        // The next step had not been called when the pause began, so the completed state is shown
        // first.
        QCOMPARE(pauses[0].nextCalls, 0);
        QCOMPARE(calls.installedNames, QStringList{QStringLiteral("Shop's  Printer")});
        // Success doesn't end the installing state: Cancel stays disabled while the wizard moves
        // on.
        QVERIFY(page->isInstalling());
        QVERIFY(!cancelOf(*page)->isEnabled());

        QFile script(scriptCopy);
        QVERIFY(script.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(script.readAll());
        const QString ppd =
            *bundle_.bundle().urlForResource(QStringLiteral("tavrin-portable-printer"), QStringLiteral("ppd"));
        // The arguments are compared as one piece of text, so their order and quoting count as
        // well as their values.
        QVERIFY2(
            text.contains(QStringLiteral("/usr/sbin/lpadmin '-p' 'Shop_s_Printer' '-E' ") + queueArguments.arg(ppd)),
            qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("'%1/filter/tavrin-portable-printer-filter'").arg(serverBin_.path())));
    }
};

} // namespace installer::app

// The simulator is created before the test object that refers to it and so outlives it. The theme
// is applied once the QApplication exists and before any page is built.
int main(int argc, char* argv[])
{
    using namespace installer::app;
    UsbSimulator::requireOrSkip();
    UsbSimulator simulator;
    QApplication application(argc, argv);
    installer::look::theme::apply(application);
    Step4Test test(simulator);
    return QTest::qExec(&test, argc, argv);
}

#include "installer_step4_test.moc"
