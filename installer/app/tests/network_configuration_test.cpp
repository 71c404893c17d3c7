// The printer's Wi-Fi set-up against the simulated printer on USB and real listeners on
// loopback: what is written, what is reported, the waits asked for, and what is left open.

#include "captured_output.h"
#include "view_test_support.h"

#include "network_configuration.h"
#include "step3_view.h"
#include "wizard_state.h"

#include <timed_wait.h>

#include <loopback_printer.h>
#include <usb_simulator.h>

#include <qcoro/qcorotask.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include <chrono>
#include <optional>
#include <vector>

using namespace testing_support;
using namespace tavrin::usbsim;
using std::chrono::milliseconds;

namespace {

// Thirteen characters, which is the length the settings line of the DHCP run must quote. cleanup()
// searches the captured output for this exact text, so it has to stay distinctive enough not to
// turn up in ordinary messages.
const QString password = QStringLiteral("Pa55-w0rd!xyz");

// Every report of a run, in order.
struct Report {
    int progress;
    QString status;
    bool operator==(const Report&) const = default;
};

// Keeps what the procedure reports instead of drawing it. runProcedure() passes the same object
// for two of the constructor arguments of NetworkConfiguration.
class RecordingPage : public QObject, public NetworkConfigurationPage {
public:
    std::vector<Report> reports;
    int progress = 0;
    QString status;
    bool busy = false;
    std::optional<InstallerError> error;
    bool finished = false;
    bool ended = false;

    void beginConfiguration() override
    {
        busy = true;
        error.reset();
        record(0, QStringLiteral("Connecting to printer..."));
    }
    // Stores the number without adding a report; the next status text picks it up. Progress
    // therefore has to be set before the text it belongs to: 15 followed by an unchanged text
    // gives the second report {15, "Connecting to printer..."}.
    void setConfigurationProgress(int completed) override { progress = completed; }
    void setConfigurationStatus(const QString& text) override { record(progress, text); }
    // Puts the progress back to 0 but leaves the last status text and the list of reports alone,
    // so a test can read from status how far the run got before it failed.
    void failConfiguration(const InstallerError& e) override
    {
        error = e;
        busy = false;
        progress = 0;
    }
    // Folds an unexpected failure into the same error value, so tests compare one optional
    // whichever way the run failed.
    void failConfigurationUnexpected(const QString& description) override
    {
        failConfiguration(InstallerError::networkConfigurationFailed(description));
    }
    void finishConfiguration() override
    {
        busy = false;
        finished = true;
    }

private:
    void record(int completed, const QString& text)
    {
        progress = completed;
        status = text;
        reports.push_back({completed, text});
    }
};

// Waits that are recorded and then end at once.
class RecordedWaits {
public:
    RecordedWaits()
    {
        // The waiter keeps this object's address, so the object must not move while installed.
        // init() builds it in place inside the optional, and the destructor puts the former waiter
        // back while the list still exists.
        previous_ = platform::replaceWaiter([this](milliseconds duration) -> QCoro::Task<> {
            asked.push_back(duration.count());
            co_return;
        });
    }
    ~RecordedWaits() { platform::replaceWaiter(previous_); }
    std::vector<long> asked; // milliseconds

private:
    platform::Waiter previous_;
};

// The pauses a run asks for after failing attempts 1 to n, taken from the procedure's own
// function. Comparing with it shows that the run uses that function; the literal list in the
// fifteen-attempt test pins the values themselves.
std::vector<long> failedAttemptWaits(int attempts)
{
    std::vector<long> waits;
    for (int n = 1; n <= attempts; ++n)
        waits.push_back(NetworkConfiguration::pauseAfterAttempt(n).count());
    return waits;
}

std::vector<long> concat(std::vector<long> head, const std::vector<long>& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// Builds the string byte by byte, so zero bytes survive: {0x1B, 0x33, 0x00} gives three bytes,
// where a string made from a C literal would stop before the zero.
std::string bytesOf(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

// The length as a single byte, counted in UTF-8 bytes and not in QString characters; the two
// differ for non-ASCII text. One byte holds lengths up to 255.
std::string lengthed(const QString& text) { return bytesOf({static_cast<int>(text.toUtf8().size())}); }

} // namespace

class NetworkConfigurationTest : public QObject {
    Q_OBJECT
public:
    // The simulator is borrowed from main() and shared by all tests here, so a printer left
    // plugged in would be seen by the next test.
    explicit NetworkConfigurationTest(UsbSimulator& simulator) : simulator_(simulator) {}

private:
    // One run of the procedure to its end against the page recorder.
    void runProcedure(RecordingPage& page)
    {
        NetworkConfiguration configuration(entered_, page, page);
        bool done = false;
        // The coroutine reaches its captures through this closure, so the closure has a name and
        // lives on in the function instead of being a temporary that is gone at the first
        // suspension.
        auto run = [&]() -> QCoro::Task<> {
            co_await configuration.run();
            done = true;
        };
        // A QCoro task starts at once and keeps running after its task object is dropped. The wait
        // below turns the event loop, which the coroutine needs in order to resume.
        run();
        QVERIFY(QTest::qWaitFor([&] { return done; }, 60000));
    }

    // Remembers the printer for cleanup(), which checks and unplugs it. There is room for one id,
    // so a test may call this once.
    PrinterId plugIn(const PrinterConfig& config)
    {
        printer_ = simulator_.addPrinter(config);
        return *printer_;
    }

    void enterWiFi(const QString& ssid, bool dhcp = true)
    {
        entered_.setIsWiFi(true);
        entered_.setSsid(ssid);
        entered_.setPassword(password);
        entered_.setUseDHCP(dhcp);
    }

    // Matches log lines such as "Attempt 1 failed: ...". The page's own "Checking connection
    // (attempt 1/15)..." does not begin this way and is not counted.
    QStringList attemptLines() const { return output_->linesStartingWith(QStringLiteral("Attempt ")); }

    // The settings the printer holds before the run. The tests enter "Office", so "Old" forces a
    // write, while "Office" with DHCP on matches a DHCP entry and needs none.
    static PrinterConfig printerOn(const std::string& ssid, bool dhcp)
    {
        PrinterConfig config;
        config.behaviour.network.ssid = ssid;
        config.behaviour.network.dhcp = dhcp;
        return config;
    }

    UsbSimulator& simulator_;
    WizardState entered_;
    // This and the optionals below belong to one test at a time: the test object lives through the
    // whole run, so init() and cleanup() create and destroy them around each test.
    std::optional<PrinterId> printer_;
    std::optional<CapturedOutput> output_;
    std::optional<tavrin::testing::LoopbackPrinter> network_;
    std::optional<RecordedWaits> waits_;

private slots:
    void init()
    {
        // The entered values outlive a test, and the static run fills in all three addresses, so
        // they are emptied here. The Wi-Fi choice and the password are left to enterWiFi().
        entered_.setSsid({});
        entered_.setUseDHCP(true);
        entered_.setIpAddress({});
        entered_.setSubnetMask({});
        entered_.setGateway({});
        network_.emplace();
        waits_.emplace();
        output_.emplace();
    }

    // Whatever happened, the password was never written anywhere, and every device file of
    // the printer is closed again.
    void cleanup()
    {
        // Has to come before output_ is reset below. Qt Test calls cleanup() after a failed test
        // too, so the password check also covers runs that broke off.
        for (const QString& line : output_->lines())
            QVERIFY2(!line.contains(password), qPrintable(line));
        if (printer_) {
            // Polled for up to 3 s, because the run can report its end before the last device file
            // is closed. The printer is unplugged after both checks, since they ask the simulator
            // about it by id.
            QVERIFY(QTest::qWaitFor([&] { return simulator_.openFiles(*printer_) == 0; }, 3000));
            QVERIFY(!simulator_.interfaceState(*printer_).claimed);
            simulator_.removePrinter(*printer_);
            printer_.reset();
        }
        output_.reset();
        waits_.reset();
        network_.reset();
    }

    void dhcpRunWritesWaitsAndVerifies()
    {
        PrinterConfig config = printerOn("Old", true);
        // After the write the printer takes the address of the loopback listener, so the closing
        // reachability test has something real to connect to.
        config.behaviour.join = JoinPlan{milliseconds(0), network_->address(), {}, {}, {}};
        const PrinterId printer = plugIn(config);
        enterWiFi(QStringLiteral("Office"));
        RecordingPage page;
        runProcedure(page);

        QVERIFY(page.finished);
        QVERIFY(!page.error);
        const QString ip = QString::fromStdString(network_->address());
        const std::vector<Report> expected{
            {0, QStringLiteral("Connecting to printer...")},
            {15, QStringLiteral("Connecting to printer...")},
            {25, QStringLiteral("Checking current printer settings...")},
            {35, QStringLiteral("Configuring WiFi network...")},
            {50, QStringLiteral("Verifying network configuration...")},
            {52, QStringLiteral("Checking connection (attempt 1/15)...")},
            {85, QStringLiteral("Testing network connectivity to %1...").arg(ip)},
            {100, QStringLiteral("Configuration successful! Device reachable at %1").arg(ip)},
        };
        QCOMPARE(page.reports, expected);
        // 8000 follows the settings write: the run that writes nothing does not ask for it. 1000
        // is asked for once an attempt has succeeded, and failed runs lack it.
        QCOMPARE(waits_->asked, (std::vector<long>{8000, 1000}));

        const std::string query = bytesOf({0x1D, 0x28, 0x48, 0x02, 0x00, 0x36, 0x31});
        // Order and division into transfers both count, as the whole list is compared. The same
        // query opens the exchange and checks the result at the end. The 6 is the byte length of
        // "Office", which follows as a transfer of its own, as the password does after its length.
        const std::vector<std::string> wire{
            query,
            bytesOf({0x1D, 0x28, 0x48, 0x02, 0x00, 0x36, 0x30}),
            bytesOf({0x1B, 0x09}),
            bytesOf({0x1B, 0x33, 0x00}),
            bytesOf({0x1B, 0x30, 6}),
            "Office",
            lengthed(password),
            password.toStdString(),
            bytesOf({0x1B, 0x31, 0x01}),
            bytesOf({0x1B, 0x15}),
            query,
        };
        QCOMPARE(simulator_.outTransfers(printer), wire);
        // One claim spans the first query, the write and the verifying query; the interface is not
        // released and claimed again in between.
        QCOMPARE(simulator_.interfaceState(printer).claims, 1);
        QCOMPARE(output_->linesStartingWith(QStringLiteral("Settings WiFi configuration: ")),
                 QStringList{QStringLiteral("Settings WiFi configuration: SSID='Office', Password length=13, DHCP=true")});
        QVERIFY(network_->waitForConnections(1, std::chrono::seconds(1)));
    }

    void staticRunWritesTheAddressAndVerifiesIt()
    {
        const PrinterId printer = plugIn(printerOn("Office", true));
        // This join plan names no address, so the address verified at the end is the one the run
        // wrote.
        simulator_.modify(printer, [](PrinterBehaviour& b) { b.join = JoinPlan{}; });
        enterWiFi(QStringLiteral("Office"), false);
        const QString ip = QString::fromStdString(network_->address());
        entered_.setIpAddress(ip);
        entered_.setSubnetMask(QStringLiteral("255.0.0.0"));
        entered_.setGateway(QStringLiteral("127.0.0.1"));
        RecordingPage page;
        runProcedure(page);

        QVERIFY(page.finished);
        QCOMPARE(page.status, QStringLiteral("Configuration successful! Device reachable at %1").arg(ip));
        QCOMPARE(waits_->asked, (std::vector<long>{8000, 1000}));
        const std::vector<SettingsWrite> writes = simulator_.settingsWrites(printer);
        // Must stand before the lines that index writes: a failed comparison leaves the test, so
        // writes[0] is not read from an empty list.
        QCOMPARE(writes.size(), std::size_t(1));
        QCOMPARE(writes[0].dhcp, false);
        QCOMPARE(writes[0].ipAddress, ip.toStdString());
        QCOMPARE(writes[0].subnetMask, std::string("255.0.0.0"));
        QCOMPARE(writes[0].gateway, std::string("127.0.0.1"));
        QCOMPARE(writes[0].password, password.toStdString());
        QCOMPARE(output_->linesStartingWith(QStringLiteral("Static IP settings do not match")).size(), 1);
    }

    void matchingSettingsAreNotWritten()
    {
        PrinterConfig config = printerOn("Office", true);
        config.behaviour.network.connected = true;
        config.behaviour.network.ipAddress = network_->address();
        const PrinterId printer = plugIn(config);
        enterWiFi(QStringLiteral("Office"));
        RecordingPage page;
        runProcedure(page);

        QVERIFY(page.finished);
        QVERIFY(simulator_.settingsWrites(printer).empty());
        // Without a write there is no 8000 pause; the run goes straight to checking the
        // connection.
        QCOMPARE(waits_->asked, (std::vector<long>{1000}));
        QCOMPARE(output_->linesStartingWith(QStringLiteral("DHCP mode matches")),
                 QStringList{QStringLiteral("DHCP mode matches, skipping DHCP config")});
        QVERIFY(output_->linesStartingWith(QStringLiteral("SSID does not match")).isEmpty());
    }

    void noPrinterFailsAtOnce()
    {
        enterWiFi(QStringLiteral("Office"));
        RecordingPage page;
        // No printer was plugged in, so printer_ stays empty and cleanup() skips its device
        // checks.
        runProcedure(page);
        QCOMPARE(page.error, std::optional<InstallerError>(InstallerError::printerNotFound()));
        QCOMPARE(page.progress, 0);
        QCOMPARE(page.status, QStringLiteral("Connecting to printer..."));
        // The opening report and the one at 15 carry the same text; the failure itself adds none.
        QCOMPARE(page.reports.size(), std::size_t(2));
        QVERIFY(!page.busy);
        QVERIFY(waits_->asked.empty());
    }

    void unansweredWriteFailsAndClosesThePrinter()
    {
        PrinterConfig config = printerOn("Old", true);
        config.behaviour.answersSettingsWrite = false;
        const PrinterId printer = plugIn(config);
        enterWiFi(QStringLiteral("Office"));
        RecordingPage page;
        runProcedure(page);
        QCOMPARE(page.error, std::optional<InstallerError>(InstallerError::networkConfigurationFailed(
                                 QStringLiteral("Failed to configure WiFi and network settings"))));
        QCOMPARE(page.status, QStringLiteral("Configuring WiFi network..."));
        QVERIFY(waits_->asked.empty());
        // The one query is the check made before the write. A second would mean that verification
        // had begun although the write failed.
        QCOMPARE(simulator_.queriesReceived(printer), 1);
        QCOMPARE(simulator_.interfaceState(printer).claims, 1);
    }

    void fifteenFailedAttemptsWaitAndQuoteTheLastError()
    {
        plugIn(printerOn("Old", true)); // takes the settings, never joins
        enterWiFi(QStringLiteral("Office"));
        RecordingPage page;
        QElapsedTimer clock;
        clock.start();
        runProcedure(page);
        // The recorded pauses add up to 62.3 s (8000, six rising ones making 18300, and nine of
        // 4000), so finishing within 20 s shows that none was really slept through.
        QVERIFY(clock.elapsed() < 20000);

        // A pause follows the fifteenth failure as well, not just those with another attempt after
        // them.
        QCOMPARE(waits_->asked, concat({8000}, failedAttemptWaits(15)));
        // The values fit 2000 + 300n ms with a ceiling of 4000: attempt 6 gives 3800, and attempt
        // 7 would give 4100 and is held at 4000.
        QCOMPARE(failedAttemptWaits(15), (std::vector<long>{2300, 2600, 2900, 3200, 3500, 3800, 4000, 4000, 4000,
                                                            4000, 4000, 4000, 4000, 4000, 4000}));
        const QString last = QStringLiteral("Device not connected to network (IP: 0.0.0.0, Connected: false)");
        QCOMPARE(page.error, std::optional<InstallerError>(InstallerError::networkConfigurationFailed(
                                 QStringLiteral("WiFi configuration failed after 15 attempts. Last error: %1. "
                                                "Please check your network settings and try again.")
                                     .arg(last))));
        std::vector<int> attemptProgress;
        for (const Report& report : page.reports) {
            if (report.status.startsWith(QStringLiteral("Checking connection")))
                attemptProgress.push_back(report.progress);
        }
        // Attempt n of 15 shows 50 + 35n/15, rounded down: attempt 2 gives 54.67, shown as 54, and
        // attempt 15 reaches 85, where the connectivity test of a successful run begins.
        QCOMPARE(attemptProgress,
                 (std::vector<int>{52, 54, 57, 59, 61, 64, 66, 68, 71, 73, 75, 78, 80, 82, 85}));
        QCOMPARE(attemptLines().size(), 15);
        QCOMPARE(attemptLines().constLast(), QStringLiteral("Attempt 15 failed: %1").arg(last));
        QCOMPARE(page.progress, 0);
    }

    void addressModeMismatchIsAcceptedFromAttemptFive()
    {
        // The printer reports a static address whatever is written.
        NetworkState reported;
        reported.ssid = "Office";
        reported.dhcp = false;
        reported.connected = true;
        reported.ipAddress = network_->address();
        PrinterConfig config;
        // A fixed reply replaces the printer's real state, so the DHCP setting that was written
        // never shows up in an answer and the mismatch lasts through all attempts.
        config.behaviour.queryReply = std::vector<std::string>{UsbSimulator::settingsLine(reported)};
        plugIn(config);
        enterWiFi(QStringLiteral("Office"));
        RecordingPage page;
        runProcedure(page);

        QVERIFY(page.finished);
        // The mode differs from the start, so there is a write and its 8000. Attempts 1 to 4 then
        // fail (2300, 2600, 2900, 3200) and the fifth is accepted, followed by the 1000 of a
        // success.
        QCOMPARE(waits_->asked, concat(concat({8000}, failedAttemptWaits(4)), {1000}));
        QCOMPARE(attemptLines().size(), 4);
        QCOMPARE(attemptLines().constFirst(),
                 QStringLiteral("Attempt 1 failed: IP mode mismatch (expected DHCP, got Static) - will retry"));
        // Five successes against four failed attempts: the address answered in the rejected
        // attempts too, so the address mode alone held them back.
        QCOMPARE(output_->linesStartingWith(QStringLiteral("Ping test successful")).size(), 5);
    }

    void unreachableAddressFailsEveryAttemptWithoutAnAttemptLine()
    {
        const std::string nobody = tavrin::testing::LoopbackPrinter().address(); // nothing listens now
        // These settings match what is entered, so nothing is written and the expected pauses
        // start at 2300 without a leading 8000.
        PrinterConfig config = printerOn("Office", true);
        config.behaviour.network.connected = true;
        config.behaviour.network.ipAddress = nobody;
        plugIn(config);
        enterWiFi(QStringLiteral("Office"));
        RecordingPage page;
        runProcedure(page);

        const QString ip = QString::fromStdString(nobody);
        QCOMPARE(output_->linesStartingWith(QStringLiteral("Ping test failed for IP: %1").arg(ip)).size(), 15);
        // An unreachable address is logged by the "Ping test failed" lines alone, though the
        // attempt still counts and still has its pause.
        QVERIFY(attemptLines().isEmpty());
        QCOMPARE(waits_->asked, failedAttemptWaits(15));
        QVERIFY(page.error->errorDescription().contains(
            QStringLiteral("Last error: Device is not reachable on the network (IP: %1). Check network configuration.")
                .arg(ip)));
    }

    // Through the page: a second press of Next before the run has begun starts nothing, the
    // inputs are locked while the run goes on, and success moves the wizard on.
    void pageRunsOnceLocksItsInputsAndMovesOn()
    {
        PrinterConfig config = printerOn("Old", true);
        config.behaviour.join = JoinPlan{milliseconds(0), network_->address(), {}, {}, {}};
        const PrinterId printer = plugIn(config);
        enterWiFi(QStringLiteral("Office"));
        int movedOn = 0;
        Step3View page([&]() -> QCoro::Task<> {
            ++movedOn;
            co_return;
        }, entered_);
        page.show();
        QPushButton* next = button(page, QStringLiteral("Next"));
        // The two clicks follow each other with no event loop turned in between, so the second
        // arrives before any queued work of the first has run.
        QTest::mouseClick(next, Qt::LeftButton);
        QTest::mouseClick(next, Qt::LeftButton);
        QVERIFY(page.isConfiguring());
        QVERIFY(!next->isEnabled());
        QVERIFY(button(page, QStringLiteral("Cancel"))->isEnabled());
        for (QLineEdit* field : page.findChildren<QLineEdit*>())
            QVERIFY(!field->isEnabled());
        QVERIFY(QTest::qWaitFor([&] { return movedOn > 0; }, 20000));
        // The wait above ends at the first move, so a second one would go unseen. These 100 ms
        // give it time to happen before the count is compared.
        QTest::qWait(100);
        QCOMPARE(movedOn, 1);
        QVERIFY(!page.isConfiguring());
        QCOMPARE(page.configurationProgress().completedUnitCount, 100);
        // One write and one claim show from the printer's side that the second click started no
        // exchange of its own.
        QCOMPARE(simulator_.settingsWrites(printer).size(), std::size_t(1));
        QCOMPARE(simulator_.interfaceState(printer).claims, 1);
    }

    // Cancel ends the application while an exchange is under way, without waiting for it.
    void cancelDuringAnExchangeEndsAtOnce()
    {
        PrinterConfig config;
        config.behaviour.answersQuery = false;
        config.behaviour.idleReads = IdleReads::never; // each read waits out its 5 s
        const PrinterId printer = plugIn(config);
        enterWiFi(QStringLiteral("Office"));
        Step3View page([]() -> QCoro::Task<> { co_return; }, entered_);
        page.show();
        QTest::mouseClick(button(page, QStringLiteral("Next")), Qt::LeftButton);
        // Cancel is pressed once the printer has the query, which puts the run in the middle of a
        // read that nothing will answer.
        QVERIFY(QTest::qWaitFor([&] { return simulator_.queriesReceived(printer) == 1; }, 5000));
        QPushButton* cancel = button(page, QStringLiteral("Cancel"));
        QElapsedTimer clock;
        clock.start();
        // The limit of 1 s lies well under the 5 s of a pending read, so waiting for the exchange
        // would fail here.
        QVERIFY(actionEndsApplication([cancel] { QTest::mouseClick(cancel, Qt::LeftButton); }, 1000));
        QVERIFY(clock.elapsed() < 1000);
        // Let the run end quickly, so that the printer is given back.
        simulator_.modify(printer, [](PrinterBehaviour& b) { b.idleReads = IdleReads::zeroLength; });
        // The click did not stop the procedure, which is still using the page and the printer. It
        // has to finish before the page goes out of scope and cleanup() looks for open device
        // files.
        QVERIFY(QTest::qWaitFor([&] { return !page.isConfiguring(); }, 20000));
    }
};

int main(int argc, char* argv[])
{
    UsbSimulator::requireOrSkip();
    QApplication application(argc, argv);
    // Built before the test and so destroyed after it, which keeps the test's reference valid. Qt
    // Test runs the private slots in the order of their declaration, all on this one object.
    UsbSimulator simulator;
    NetworkConfigurationTest test(simulator);
    return QTest::qExec(&test, argc, argv);
}

#include "network_configuration_test.moc"
