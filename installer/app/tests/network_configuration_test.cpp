// The printer's Wi-Fi set-up against the simulated printer on USB and real listeners on
// loopback: what is written, what is reported, the waits asked for, and what is left open.

#include "app/network_configuration.h"

#include "app/step3_view.h"
#include "app/tests/view_test_support.h"
#include "app/wizard_state.h"
#include "cups/loopback_printer.h"
#include "platform/tests/captured_output.h"
#include "platform/timed_wait.h"
#include "usbsim/usb_simulator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace installer::app {

using namespace tests::usbsim;
using std::chrono::milliseconds;

namespace {

// It has 13 bytes, which is the length the set-up logs and sends ahead of it. cleanup() searches
// the captured output for this exact text, so it has to be a string that no ordinary message would
// contain.
const QString password = QStringLiteral("Pa55-w0rd!xyz");

// Every report of a run, in order.
struct Report {
    int progress;
    QString status;
    // Lets QCOMPARE match a whole run's reports at once, so an extra, lost or reordered report
    // fails the comparison as much as a wrong text does.
    bool operator==(const Report&) const = default;
};

// Stands in for the wizard page. It derives from both QObject and the page interface because
// NetworkConfiguration is given the page twice, once in each role. A test uses a fresh recorder
// for each run, so nothing carries over from an earlier one.
class RecordingPage : public QObject, public NetworkConfigurationPage {
public:
    std::vector<Report> reports;
    // The last progress set, held until the next status is shown and then stored with it.
    int progress = 0;
    QString status;
    bool busy = false;
    // Empty until a run fails. beginConfiguration() clears it again, so a value here belongs to
    // the latest run.
    std::optional<InstallerError> error;
    bool finished = false;
    bool ended = false;
    // It is called from inside the running procedure, after the report has been stored, so a test
    // can change the printer at an exact point of the run. It is not called for the status that
    // beginConfiguration() records.
    std::function<void(const QString& status)> onStatus; // runs as each status is shown

    void beginConfiguration() override
    {
        busy = true;
        error.reset();
        record(0, QStringLiteral("Connecting to printer..."));
    }
    // Adds no report by itself: progress 15 followed by the status "Connecting to printer..."
    // gives the single entry {15, "Connecting to printer..."}. A progress value with no status
    // after it does not show up in reports.
    void setConfigurationProgress(int completed) override { progress = completed; }
    void setConfigurationStatus(const QString& text) override
    {
        record(progress, text);
        if (onStatus)
            onStatus(text);
    }
    // Sets progress back to 0 without a report and leaves status alone. After a failure, status
    // therefore still names the step that failed, and the tests rely on that.
    void failConfiguration(const InstallerError& e) override
    {
        error = e;
        busy = false;
        progress = 0;
    }
    // Wraps the text in the same error that a failed configuration gives, so tests read both kinds
    // of failure through the one field.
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
    // Updates the current values together with the list, so that page.status and page.progress
    // agree with the last report until something else changes them.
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
        // The waiter captures this, so the object must stay where it was built while the waiter is
        // installed; the fixture therefore constructs it in place. The coroutine notes the
        // duration and returns without suspending, which lets a run that asks for a minute of
        // pauses finish quickly.
        previous_ = platform::replaceWaiter([this](milliseconds duration) -> QCoro::Task<> {
            asked.push_back(duration.count());
            co_return;
        });
    }
    // The replaced waiter is global state. Without putting the old one back, later waits would
    // call into a destroyed object.
    ~RecordedWaits() { platform::replaceWaiter(previous_); }
    std::vector<long> asked; // milliseconds

private:
    platform::Waiter previous_;
};

// The pauses asked for after attempts 1 to the given number, taken from the set-up's own rule: 4
// gives 2300, 2600, 2900 and 3200. One test below also checks the rule against literal numbers, as
// otherwise a changed rule would pass unseen.
std::vector<long> failedAttemptWaits(int attempts)
{
    std::vector<long> waits;
    for (int n = 1; n <= attempts; ++n)
        waits.push_back(NetworkConfiguration::pauseAfterAttempt(n).count());
    return waits;
}

// Takes head by value, so it is extended and returned without touching the caller's list.
std::vector<long> concat(std::vector<long> head, const std::vector<long>& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

std::string bytesOf(std::initializer_list<int> values)
{
    // Built byte by byte because the commands contain 0x00, at which a string made from a plain C
    // literal would stop.
    std::string out;
    for (int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

// The length in one byte, counted in UTF-8 bytes and not in characters; the 13-byte password gives
// 0x0D. One byte can hold lengths up to 255.
std::string lengthed(const QString& text) { return bytesOf({static_cast<int>(text.toUtf8().size())}); }

// The right password without its last character, so 12 bytes instead of 13.
const QString wrongPassword = QStringLiteral("Pa55-w0rd!xy");

// A write as the printer took it: network name, password, and for a static address the
// address, mask and gateway.
std::string writeOf(const SettingsWrite& write)
{
    std::string text = write.ssid + " / " + write.password;
    // The address part appears for static writes alone, so comparing the texts also checks the
    // address mode: a DHCP write reads "Office / Pa55-w0rd!xyz", and a static one goes on with " /
    // address mask gateway".
    if (!write.dhcp)
        text += " / " + write.ipAddress + " " + write.subnetMask + " " + write.gateway;
    return text;
}

// The user's runs of the set-up against one printer, with what each must come to. In the texts,
// "@" stands for the address of the printer's listener.
struct Recovery {
    // The printer as it comes out of the box, given the address of its listener.
    std::function<PrinterConfig(const std::string& listener)> printer;
    // The defaults from here on describe a DHCP run on Office with the right password that
    // succeeds at the first go. A row sets just what differs from that.
    QString ssid = QStringLiteral("Office");
    bool dhcp = true;
    QString ip, mask, gateway;
    // The number of entries is the number of runs. The runs share one printer and one history, so
    // a later run sees what the earlier ones left behind.
    std::vector<QString> passwords{password}; // one run for each, in order
    bool lastRunVerified = true;              // the earlier ones fail
    // For a last run that fails: its last attempt's error.
    QString lastError;
    // The writes the printer took, in order (writeOf).
    std::vector<std::string> writes;
    // Runs as each status of a run is shown, with the printer's id (which a replug changes).
    std::function<void(const QString& status, UsbSimulator& bus, PrinterId& printer)> whileRunning;
};

// A printer reporting the network Office by DHCP, connected at `address` (it keeps what it
// reports, whatever is written, when `fixed`).
PrinterConfig connectedOnOffice(const std::string& address, bool fixed)
{
    NetworkState reported;
    reported.ssid = "Office";
    reported.connected = true;
    reported.ipAddress = address;
    PrinterConfig config;
    config.behaviour.network = reported;
    // A canned reply takes the place of the printer's state in its answers, so settings written
    // later do not show up in them.
    if (fixed)
        config.behaviour.queryReply = std::vector<std::string>{UsbSimulator::settingsLine(reported)};
    return config;
}

// A printer on the network "Old" that joins the network written into it at once, at `address`,
// when the password is `joinsWith` (any, when empty).
PrinterConfig joiningPrinter(const std::string& address, const std::string& joinsWith = {})
{
    // The network starts as "Old", so a run for another name finds a difference and has to write.
    PrinterConfig config;
    config.behaviour.network.ssid = "Old";
    config.behaviour.join = JoinPlan{milliseconds(0), address, {}, {}, {}, {}};
    // With no password given, the plan's password stays unset and the printer joins with whatever
    // it is sent.
    if (!joinsWith.empty())
        config.behaviour.join->password = joinsWith;
    return config;
}

} // namespace
} // namespace installer::app

// The macro specialises a Qt template and has to stand at global scope, which is why the namespace
// is closed before it and opened again after it. Without it, Recovery could not be a column of a
// data-driven test.
Q_DECLARE_METATYPE(installer::app::Recovery)

namespace installer::app {

// Qt Test runs the private slots as tests, with init() before and cleanup() after each test and
// each data row. A test typically plugs in a printer, enters the settings, runs the procedure and
// then compares what the page, the printer, the waiter and the output recorded. The simulator is
// shared by all the tests, so cleanup() has to take the printer out again.
class NetworkConfigurationTest : public QObject {
    Q_OBJECT
public:
    // Keeps a reference, so the simulator has to outlive the tests.
    explicit NetworkConfigurationTest(UsbSimulator& simulator) : simulator_(simulator) {}

private:
    // One run of the procedure to its end against the page recorder.
    void runProcedure(RecordingPage& page)
    {
        // Each run gets a new NetworkConfiguration, while entered_ and history_ belong to the
        // fixture and last from run to run. That is what makes a second call behave like a retry
        // by the same user.
        NetworkConfiguration configuration(entered_, page, page, history_);
        bool done = false;
        // Kept in a named variable because a suspended coroutine still reaches its captures
        // through the lambda object; a temporary would be gone by the time it resumed.
        auto run = [&]() -> QCoro::Task<> {
            co_await configuration.run();
            done = true;
        };
        // The task starts at once and goes on by itself although the returned object is dropped,
        // so done is what tells that it has ended.
        run();
        // Keeps the event loop turning, which the procedure needs in order to resume. The limit is
        // 60 s of real time, less than the pauses of a fully failed run add up to, so it depends
        // on the recorded waits.
        QVERIFY(QTest::qWaitFor([&] { return done; }, 60000));
    }

    // Remembers the printer so that cleanup() can check and remove it. A test that changes the
    // printer's id has to update printer_ as well.
    PrinterId plugIn(const PrinterConfig& config)
    {
        printer_ = simulator_.addPrinter(config);
        return *printer_;
    }

    // Enters the right password each time; a test that wants another one sets it afterwards. The
    // static address fields are left as init() cleared them.
    void enterWiFi(const QString& ssid, bool dhcp = true)
    {
        entered_.setIsWiFi(true);
        entered_.setSsid(ssid);
        entered_.setPassword(password);
        entered_.setUseDHCP(dhcp);
    }

    // Matches the log lines of failed attempts, such as "Attempt 1 failed: ...". The capital
    // letter and the position at the start keep out the page's "Checking connection (attempt
    // 1/15)..." texts.
    QStringList attemptLines() const { return output_->linesStartingWith(QStringLiteral("Attempt ")); }

    // Gives the printer no join plan and no address, so a test that needs it to connect has to add
    // them.
    static PrinterConfig printerOn(const std::string& ssid, bool dhcp)
    {
        PrinterConfig config;
        config.behaviour.network.ssid = ssid;
        config.behaviour.network.dhcp = dhcp;
        return config;
    }

    UsbSimulator& simulator_;
    WizardState entered_;
    NetworkConfiguration::History history_; // the page's, kept from one run to the next
    // Empty when a test plugs in no printer, in which case cleanup() leaves out the device checks.
    std::optional<PrinterId> printer_;
    std::optional<platform::CapturedOutput> output_;
    std::optional<tests::cups::LoopbackPrinter> network_;
    std::optional<RecordedWaits> waits_;

private slots:
    void init()
    {
        // History and address fields are cleared because the fixture object is the same for all
        // tests; a leftover history or static address would change what the next run writes.
        history_ = {};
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
        // Has to come before output_ is reset below, since that discards the captured lines.
        for (const QString& line : output_->lines())
            QVERIFY2(!line.contains(password), qPrintable(line));
        if (printer_) {
            // The files may be closed slightly after the run reports its end, so this gives them
            // up to 3 s before calling it a leak.
            QVERIFY(QTest::qWaitFor([&] { return simulator_.openFiles(*printer_) == 0; }, 3000));
            QVERIFY(!simulator_.interfaceState(*printer_).claimed);
            simulator_.removePrinter(*printer_);
            printer_.reset();
        }
        // Taken down in the reverse order of init(), so the waiter is still replaced until the
        // output capture has ended.
        output_.reset();
        waits_.reset();
        network_.reset();
    }

    void dhcpRunWritesWaitsAndVerifies()
    {
        PrinterConfig config = printerOn("Old", true);
        // With a delay of 0 the printer has joined by the first check after the write, at the
        // address of a real listener, so the run ends at attempt 1 of 15.
        config.behaviour.join = JoinPlan{milliseconds(0), network_->address(), {}, {}, {}, {}};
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
        // The 8000 ms pause goes with a write and the 1000 ms pause with a successful
        // verification: a run that writes nothing asks for the second alone, and a run that fails
        // its attempts does not ask for it.
        QCOMPARE(waits_->asked, (std::vector<long>{8000, 1000}));

        const std::string query = bytesOf({0x1D, 0x28, 0x48, 0x02, 0x00, 0x36, 0x31});
        // One entry for each transfer, so the split matters as well as the bytes. The settings are
        // read, written and read again. Each text follows its length: the 6 ending one transfer
        // belongs to "Office", and the single byte 13 to the password.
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
        // A single claim covers the first query, the write and the check afterwards; the printer
        // is not released and taken again in between.
        QCOMPARE(simulator_.interfaceState(printer).claims, 1);
        QCOMPARE(
            output_->linesStartingWith(QStringLiteral("Settings WiFi configuration: ")),
            QStringList{QStringLiteral("Settings WiFi configuration: SSID='Office', Password length=13, DHCP=true")});
        // The listener itself must have seen a connection, so a success message without any
        // contact would not pass.
        QVERIFY(network_->waitForConnections(1, std::chrono::seconds(1)));
    }

    void staticRunWritesTheAddressAndVerifiesIt()
    {
        const PrinterId printer = plugIn(printerOn("Office", true));
        // The plan names no address, so the listener's address can reach the printer solely
        // through the static settings that the run writes.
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
        QCOMPARE(writes.size(), std::size_t(1));
        QCOMPARE(writes[0].dhcp, false);
        QCOMPARE(writes[0].ipAddress, ip.toStdString());
        QCOMPARE(writes[0].subnetMask, std::string("255.0.0.0"));
        QCOMPARE(writes[0].gateway, std::string("127.0.0.1"));
        QCOMPARE(writes[0].password, password.toStdString());
        // The network name already matches here; the address mode is what differs. The write still
        // carries the password, as checked above.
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
        // No 8000 ms pause, because nothing was written and the printer has no network to join
        // anew.
        QCOMPARE(waits_->asked, (std::vector<long>{1000}));
        QCOMPARE(output_->linesStartingWith(QStringLiteral("DHCP mode matches")),
                 QStringList{QStringLiteral("DHCP mode matches, skipping DHCP config")});
        QVERIFY(output_->linesStartingWith(QStringLiteral("SSID does not match")).isEmpty());
    }

    void noPrinterFailsAtOnce()
    {
        enterWiFi(QStringLiteral("Office"));
        RecordingPage page;
        runProcedure(page);
        QCOMPARE(page.error, std::optional<InstallerError>(InstallerError::printerNotFound()));
        QCOMPARE(page.progress, 0);
        QCOMPARE(page.status, QStringLiteral("Connecting to printer..."));
        // The opening report and one more with the same text; the run stops before it gets to the
        // settings check.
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
        // The failure comes before the 8000 ms pause, and the single query below shows that no
        // verification was tried after the unanswered write.
        QVERIFY(waits_->asked.empty());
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
        // The pauses asked for add up to 62300 ms: 8000 after the write, 18300 for attempts 1 to 6
        // and nine times 4000. Staying under 20 s shows that they all went through the replaceable
        // waiter.
        QVERIFY(clock.elapsed() < 20000);

        // There are fifteen pauses for fifteen attempts, so one is asked for even after the last
        // attempt.
        QCOMPARE(waits_->asked, concat({8000}, failedAttemptWaits(15)));
        // The numbers follow 2000 + 300 for each attempt, held at 4000: attempt 1 gives 2300,
        // attempt 6 gives 3800, and attempt 7 would give 4100 and so gets 4000.
        QCOMPARE(failedAttemptWaits(15), (std::vector<long>{2300, 2600, 2900, 3200, 3500, 3800, 4000, 4000, 4000, 4000,
                                                            4000, 4000, 4000, 4000, 4000}));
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
        // The values match 50 + 35 * n / 15 rounded down: attempt 1 gives 52.3 and shows 52,
        // attempt 2 gives 54.7 and shows 54, and attempt 15 reaches 85, where the connectivity
        // test is reported in a successful run.
        QCOMPARE(attemptProgress, (std::vector<int>{52, 54, 57, 59, 61, 64, 66, 68, 71, 73, 75, 78, 80, 82, 85}));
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
        // The reply is fixed, so the write that the mode difference causes cannot remove the
        // difference. Every attempt then meets the same mismatch.
        config.behaviour.queryReply = std::vector<std::string>{UsbSimulator::settingsLine(reported)};
        plugIn(config);
        enterWiFi(QStringLiteral("Office"));
        RecordingPage page;
        runProcedure(page);

        QVERIFY(page.finished);
        // Four failed attempts with their pauses, then the fifth is accepted and followed by the
        // 1000 ms of a success.
        QCOMPARE(waits_->asked, concat(concat({8000}, failedAttemptWaits(4)), {1000}));
        QCOMPARE(attemptLines().size(), 4);
        QCOMPARE(attemptLines().constFirst(),
                 QStringLiteral("Attempt 1 failed: IP mode mismatch (expected DHCP, got Static) - will retry"));
        // Five successes for five attempts: the address was reached in the four rejected attempts
        // too, so reachability does not excuse a wrong mode before attempt five.
        QCOMPARE(output_->linesStartingWith(QStringLiteral("Ping test successful")).size(), 5);
    }

    void unreachableAddressFailsEveryAttemptWithoutAnAttemptLine()
    {
        // The temporary listener is destroyed at the end of this statement, which leaves a
        // well-formed loopback address that refuses connections.
        const std::string nobody = tests::cups::LoopbackPrinter().address(); // nothing listens now
        PrinterConfig config = printerOn("Office", true);
        config.behaviour.network.connected = true;
        config.behaviour.network.ipAddress = nobody;
        plugIn(config);
        enterWiFi(QStringLiteral("Office"));
        RecordingPage page;
        runProcedure(page);

        const QString ip = QString::fromStdString(nobody);
        QCOMPARE(output_->linesStartingWith(QStringLiteral("Ping test failed for IP: %1").arg(ip)).size(), 15);
        QVERIFY(attemptLines().isEmpty());
        // No 8000 ms at the front, since the settings already matched and nothing was written.
        QCOMPARE(waits_->asked, failedAttemptWaits(15));
        QVERIFY(page.error->errorDescription().contains(
            QStringLiteral("Last error: Device is not reachable on the network (IP: %1). Check network configuration.")
                .arg(ip)));
    }

    // The user's mistakes and a printer that drops replies or is replugged: every row shows
    // what the printer took and how the last run ended.
    void setUpRecoversFromMistakesAndLostReplies_data()
    {
        QTest::addColumn<Recovery>("recovery");
        const std::string right = password.toStdString();
        const std::string wrong = wrongPassword.toStdString();
        const std::string office = "Office / " + right;
        // The printer says it is connected and the run still counts it as not connected, because
        // of its address or its network name.
        const auto notConnectedAt = [](const QString& ip) {
            return QStringLiteral("Device not connected to network (IP: %1, Connected: true)").arg(ip);
        };
        {
            Recovery r;
            // Captured by value, because the rows are used after this function has returned and
            // its locals are gone.
            r.printer = [right](const std::string& address) { return joiningPrinter(address, right); };
            r.passwords = {wrongPassword, password};
            r.writes = {"Office / " + wrong, office};
            QTest::newRow("wrong password, then corrected") << r;
        }
        {
            Recovery r;
            r.printer = [right](const std::string& address) { return joiningPrinter(address, right); };
            r.passwords = {wrongPassword, wrongPassword};
            r.lastRunVerified = false;
            r.lastError = QStringLiteral("Device not connected to network (IP: 0.0.0.0, Connected: false)");
            // One write for two runs: repeating the same password does not write it again, whereas
            // the row above, with a changed password, expects two.
            r.writes = {"Office / " + wrong};
            QTest::newRow("retry with nothing changed after a write") << r;
        }
        {
            Recovery r;
            r.printer = [](const std::string&) { return connectedOnOffice("0.0.0.0", false); };
            r.passwords = {password, password};
            r.lastRunVerified = false;
            r.lastError = notConnectedAt(QStringLiteral("0.0.0.0"));
            QTest::newRow("retry with nothing changed, nothing written") << r;
        }
        // The names hold a comma, in the middle and at the end, and letters outside ASCII: "Café,
        // Gäste" has 11 characters but 13 bytes. The run must both write the bytes unchanged and
        // recognise the name when the printer reports it.
        for (const QString& name : {QStringLiteral("Café, Gäste"), QStringLiteral("Lab,")}) {
            Recovery r;
            r.printer = [](const std::string& address) { return joiningPrinter(address); };
            r.ssid = name;
            r.writes = {name.toStdString() + " / " + right};
            QTest::newRow(qPrintable(QStringLiteral("network name %1").arg(name))) << r;
        }
        {
            Recovery r;
            r.printer = [](const std::string& address) {
                PrinterConfig config = connectedOnOffice(address, true);
                NetworkState other = config.behaviour.network;
                // "Office" is the beginning of "Office Guests", so a comparison by prefix would
                // wrongly accept this network. The address is reachable, which leaves the name as
                // the sole reason to fail.
                other.ssid = "Office Guests";
                config.behaviour.queryReply = std::vector<std::string>{UsbSimulator::settingsLine(other)};
                return config;
            };
            r.lastRunVerified = false;
            r.lastError = notConnectedAt(QStringLiteral("@"));
            r.writes = {office};
            QTest::newRow("printer on another network") << r;
        }
        {
            Recovery r;
            r.printer = [](const std::string& address) {
                PrinterConfig config = connectedOnOffice(address, false);
                config.behaviour.network.dhcp = false;
                config.behaviour.network.subnetMask = "255.0.0.0";
                config.behaviour.network.gateway = "127.0.0.1";
                config.behaviour.join = JoinPlan{};
                return config;
            };
            r.dhcp = false;
            // The listener's address is not known while the rows are built, so "@" holds its place
            // until the test fills it in.
            r.ip = QStringLiteral("@");
            r.mask = QStringLiteral("255.0.0.0");
            r.gateway = QStringLiteral("127.0.0.2");
            r.writes = {office + " / @ 255.0.0.0 127.0.0.2"};
            QTest::newRow("static gateway differs") << r;
        }
        {
            Recovery r;
            r.printer = [](const std::string& address) {
                PrinterConfig config = joiningPrinter(address);
                config.behaviour.dropsReply = [](int query) { return query == 1; };
                return config;
            };
            r.writes = {office};
            QTest::newRow("first query lost") << r;
        }
        {
            Recovery r;
            r.printer = [](const std::string& address) {
                PrinterConfig config = joiningPrinter(address);
                // Queries are counted from 1, so the replies to 1, 3, 5 and so on are lost while
                // 2, 4, 6 get through. The run must still succeed, with a single write.
                config.behaviour.dropsReply = [](int query) { return query % 2 == 1; };
                return config;
            };
            r.writes = {office};
            QTest::newRow("every other query lost") << r;
        }
        // Zero, empty and incomplete addresses, each with the printer reporting a connection. The
        // empty one makes the error read "(IP: , Connected: true)".
        for (const QString& ip : {QStringLiteral("0.0.0.0"), QString(), QStringLiteral("1.2.3")}) {
            Recovery r;
            r.printer = [ip](const std::string&) { return connectedOnOffice(ip.toStdString(), false); };
            r.lastRunVerified = false;
            r.lastError = notConnectedAt(ip);
            QTest::newRow(qPrintable(QStringLiteral("connected at '%1'").arg(ip))) << r;
        }
        {
            Recovery r;
            r.printer = [](const std::string& address) { return joiningPrinter(address); };
            r.writes = {office};
            // The printer is gone from the first attempt until the third is announced. Plugging it
            // back in gives a new id, stored through the reference so that the test asks the right
            // printer for its writes; the settings must not be written a second time.
            r.whileRunning = [](const QString& status, UsbSimulator& bus, PrinterId& printer) {
                if (status == QStringLiteral("Checking connection (attempt 1/15)..."))
                    bus.removePrinter(printer);
                else if (status == QStringLiteral("Checking connection (attempt 3/15)..."))
                    printer = bus.plugBackIn(printer);
            };
            QTest::newRow("unplugged and plugged back in while verifying") << r;
        }
    }

    void setUpRecoversFromMistakesAndLostReplies()
    {
        QFETCH(Recovery, recovery);
        const std::string listener = network_->address();
        const auto atListener = [&](QString text) { return text.replace(u'@', QString::fromStdString(listener)); };
        // Changes this row's fetched copy, not the table.
        for (std::string& write : recovery.writes)
            write = atListener(QString::fromStdString(write)).toStdString();
        PrinterId printer = plugIn(recovery.printer(listener));
        enterWiFi(recovery.ssid, recovery.dhcp);
        entered_.setIpAddress(atListener(recovery.ip));
        entered_.setSubnetMask(recovery.mask);
        entered_.setGateway(recovery.gateway);

        for (std::size_t run = 0; run < recovery.passwords.size(); ++run) {
            const bool last = run + 1 == recovery.passwords.size();
            // With the printer, history_ and the other entries kept, the password is all that can
            // differ between two runs.
            entered_.setPassword(recovery.passwords[run]);
            RecordingPage page;
            if (recovery.whileRunning) {
                page.onStatus = [&](const QString& status) {
                    recovery.whileRunning(status, simulator_, printer);
                    // Passes a changed id on to cleanup(), which would otherwise check and remove
                    // a printer that no longer exists under the old one.
                    printer_ = printer;
                };
            }
            runProcedure(page);
            // Runs before the last one are expected to fail, so finishing early is as much an
            // error as not finishing at the end.
            const bool verified = last && recovery.lastRunVerified;
            QVERIFY2(page.finished == verified,
                     qPrintable(QStringLiteral("run %1: %2")
                                    .arg(run + 1)
                                    .arg(page.error ? page.error->errorDescription() : page.status)));
            // The output gathers the lines of all runs, so the last line belongs to the last run.
            // The number 15 also shows that it used up its attempts.
            if (last && !verified)
                QCOMPARE(attemptLines().constLast(),
                         QStringLiteral("Attempt 15 failed: %1").arg(atListener(recovery.lastError)));
        }
        std::vector<std::string> writes;
        for (const SettingsWrite& write : simulator_.settingsWrites(printer))
            writes.push_back(writeOf(write));
        // Compared once after all runs, so the list covers what each of them wrote, in order; a
        // row without writes requires that the printer took none.
        QCOMPARE(writes, recovery.writes);
    }

    // Through the page: a second press of Next before the run has begun starts nothing, the
    // inputs are locked while the run goes on, and success moves the wizard on.
    void pageRunsOnceLocksItsInputsAndMovesOn()
    {
        PrinterConfig config = printerOn("Old", true);
        config.behaviour.join = JoinPlan{milliseconds(0), network_->address(), {}, {}, {}, {}};
        const PrinterId printer = plugIn(config);
        enterWiFi(QStringLiteral("Office"));
        int movedOn = 0;
        Step3View page(
            [&]() -> QCoro::Task<> {
                ++movedOn;
                co_return;
            },
            entered_);
        page.show();
        QPushButton* next = button(page, QStringLiteral("Next"));
        QTest::mouseClick(next, Qt::LeftButton);
        // Sent straight after the first click, with no wait in between for the run to get going.
        QTest::mouseClick(next, Qt::LeftButton);
        QVERIFY(page.isConfiguring());
        QVERIFY(!next->isEnabled());
        QVERIFY(button(page, QStringLiteral("Cancel"))->isEnabled());
        for (QLineEdit* field : page.findChildren<QLineEdit*>())
            QVERIFY(!field->isEnabled());
        QVERIFY(QTest::qWaitFor([&] { return movedOn > 0; }, 20000));
        // Goes on for a moment after the first move, so that a second run or a second call would
        // have time to show up in the count.
        QTest::qWait(100);
        QCOMPARE(movedOn, 1);
        QVERIFY(!page.isConfiguring());
        QCOMPARE(page.configurationProgress().completedUnitCount, 100);
        QCOMPARE(simulator_.settingsWrites(printer).size(), std::size_t(1));
        QCOMPARE(simulator_.interfaceState(printer).claims, 1);
    }

    // A click on Next, then Return while the set-up runs: the page keeps the focus off Cancel,
    // so Return presses nothing and the program runs on; after the failure the focus is back
    // on Next.
    void returnAfterNextPressesNothingWhileTheSetUpRuns()
    {
        PrinterConfig config;
        config.behaviour.answersQuery = false;
        // Keeps the run busy in its first query, so that the key press below is sure to arrive
        // while the set-up is still going on.
        config.behaviour.idleReads = IdleReads::never; // the first query waits out its reads
        const PrinterId printer = plugIn(config);
        enterWiFi(QStringLiteral("Office"));
        Step3View page([]() -> QCoro::Task<> { co_return; }, entered_);
        page.show();
        page.activateWindow();
        // Keyboard focus is reported for the active window alone, so the focus checks below would
        // mean nothing before this.
        QVERIFY(QTest::qWaitForWindowActive(&page));
        QPushButton* next = button(page, QStringLiteral("Next"));
        next->setFocus(Qt::MouseFocusReason); // where a click puts it
        QTest::mouseClick(next, Qt::LeftButton);
        QVERIFY(page.isConfiguring());
        // The page itself holds the focus, so the key goes to no button.
        QCOMPARE(QApplication::focusWidget(), &page);
        QVERIFY(!actionEndsApplication([] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }, 300));
        QVERIFY(page.isConfiguring());

        // Reads now come back empty at once, which lets the run fail soon instead of sitting out
        // the remaining timeouts.
        simulator_.modify(printer, [](PrinterBehaviour& b) { b.idleReads = IdleReads::zeroLength; });
        QVERIFY(QTest::qWaitFor([&] { return !page.isConfiguring(); }, 20000));
        QVERIFY(page.configurationError());
        QCOMPARE(QApplication::focusWidget(), next);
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
        // Wait until the query has reached the printer; clicking Cancel earlier would test a run
        // that had not yet started its exchange.
        QVERIFY(QTest::qWaitFor([&] { return simulator_.queriesReceived(printer) == 1; }, 5000));
        QPushButton* cancel = button(page, QStringLiteral("Cancel"));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(actionEndsApplication([cancel] { QTest::mouseClick(cancel, Qt::LeftButton); }, 1000));
        // Well under the 5 s of a single read, so the end cannot have waited for the exchange.
        QVERIFY(clock.elapsed() < 1000);
        // Let the run end quickly, so that the printer is given back.
        simulator_.modify(printer, [](PrinterBehaviour& b) { b.idleReads = IdleReads::zeroLength; });
        // The page and its callback are locals that the run still uses, so it has to end before
        // they are destroyed; cleanup() also expects the device files to be closed.
        QVERIFY(QTest::qWaitFor([&] { return !page.isConfiguring(); }, 20000));
    }
};

} // namespace installer::app

int main(int argc, char* argv[])
{
    using namespace installer::app;
    UsbSimulator::requireOrSkip();
    // Has to exist before any widget or event loop. The simulator is made before the test object,
    // which refers to it, and is therefore destroyed after it. The result of qExec is the number
    // of failed tests, so the program returns 0 when all have passed.
    QApplication application(argc, argv);
    UsbSimulator simulator;
    NetworkConfigurationTest test(simulator);
    return QTest::qExec(&test, argc, argv);
}

#include "network_configuration_test.moc"
