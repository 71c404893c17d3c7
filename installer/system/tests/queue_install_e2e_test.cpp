// The whole installation below the page, as root against a private scheduler and the simulated
// printer: the script installs the filter into the scheduler's ServerBin, creates the queue for
// the USB or the Wi-Fi printer, makes it the default and restarts the scheduler through
// systemctl; a label sent to the Wi-Fi queue reaches the loopback printer.

#include "cups/loopback_printer.h"
#include "cups/print_queue_fixture.h"
#include "cups/private_cupsd.h"
#include "cups/sample_documents.h"
#include "system/install_script.h"
#include "system/privileged_runner.h"
#include "system/queue_installation.h"
#include "system/queue_name.h"
#include "system/system_profile.h"
#include "tools/test_files.h"
#include "usbsim/usb_simulator.h"

#include <QCoreApplication>
#include <QFile>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <filesystem>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace installer::system {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tests::usbsim::PrinterConfig;
using tests::usbsim::PrinterId;
using tests::usbsim::UsbSimulator;

namespace {

// Installs queues for real and asks the scheduler what came of it. main builds the simulated USB
// bus and leaves its address here for the tests; the fixture gives each test a private scheduler
// and points this process's environment at it, which the child processes inherit. A test plugs in
// a printer, then calls install, which prepares the script for the system's profile and runs it.
// The results are read back through the CUPS tools, the installed filter file and the log of the
// systemctl put first in PATH.
UsbSimulator* simulator = nullptr;

std::string text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }
std::string utf8(const QString& value) { return value.toStdString(); }

// Undoes in TearDown what a test changes outside itself: the environment variables and the
// plugged-in printer. gtest also calls TearDown after a failed ASSERT, so one broken test does not
// disturb the next.
class QueueInstallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root: the install script runs as root against a private cupsd";
        cupsd_ = std::make_unique<tests::cups::PrivateCupsd>();
        // What the installer's child processes see: the private scheduler for the CUPS tools,
        // its ServerBin for the filter, and the systemctl that restarts it first in PATH.
        for (const auto& [name, value] : cupsd_->clientEnvironment().variables())
            setVariable(name, value);
        setVariable("CUPS_SERVERBIN", (cupsd_->root() / "bin").string());
        // Put in front of the old PATH rather than in its place, so that the script still finds
        // its other programs.
        setVariable("PATH", cupsd_->writeSystemctlStandIn().string() + ":" + qgetenv("PATH").toStdString());
    }

    // Also runs after a skip in SetUp. Then nothing is saved, no printer is plugged in and cupsd_
    // is null, so every step does nothing.
    void TearDown() override
    {
        for (const auto& [name, value] : saved_) {
            if (value)
                qputenv(name.c_str(), QByteArray::fromStdString(*value));
            else
                qunsetenv(name.c_str());
        }
        if (printer_)
            simulator->removePrinter(*printer_);
        cupsd_.reset();
    }

    void setVariable(const std::string& name, const std::string& value)
    {
        // Only the first change of a name saves its old value. A second one would otherwise save
        // the test's own value, and TearDown would restore that.
        if (!saved_.count(name)) {
            const QByteArray old = qgetenv(name.c_str());
            // qgetenv returns an empty array both for an unset and for an empty variable, so the
            // two are told apart here and TearDown can unset the former.
            saved_[name] = qEnvironmentVariableIsSet(name.c_str()) ? std::optional(old.toStdString()) : std::nullopt;
        }
        qputenv(name.c_str(), QByteArray::fromStdString(value));
    }

    // One printer per test: printer_ holds a single id, and that is the one TearDown removes. Call
    // this before install, which takes the device's address from the printer it finds.
    void plugIn(const PrinterConfig& config) { printer_ = simulator->addPrinter(config); }

    // What the installation page does below the page, with this process's own launcher (as
    // root: /bin/bash). `networkName` is the Wi-Fi network name entered on the connection page.
    Outcome<QString> install(const QString& printerName, const QString& connectionType, const QString& networkName = {})
    {
        const InstallProfile profile = QCoro::waitFor(systemdProfileOfThisSystem());
        const auto prepared = QCoro::waitFor(prepareQueueInstallation(
            {queueNameForPrinter(printerName), displayNameForPrinter(printerName), connectionType,
             QStringLiteral(TAVRIN_PPD), QStringLiteral(TAVRIN_FILTER), networkName},
            profile));
        // A failed preparation comes back as the same kind of outcome, and no script runs.
        if (!prepared.succeeded())
            return prepared.failure();
        return QCoro::waitFor(runPrivilegedScript({prepared.value().scriptText, prepared.value().values},
                                                  privilegeLauncherOfThisProcess()));
    }

    std::string tool(const std::vector<std::string>& command) const
    {
        const tests::tools::ProcessResult result = cupsd_->runTool(command);
        // Both channels are joined, output first, so a check can compare messages such as "No
        // destinations added" as well. The exit status is not reported.
        return text(result.out) + result.err;
    }

    // The queue as the scheduler describes it.
    void expectQueue(const std::string& queue, const std::string& uri, const std::string& description,
                     const std::string& location) const
    {
        EXPECT_EQ(tool({"lpstat", "-v", queue}), "device for " + queue + ": " + uri + "\n");
        const std::string details = tool({"lpstat", "-l", "-p", queue});
        EXPECT_NE(details.find("\tDescription: " + description + "\n"), std::string::npos) << details;
        EXPECT_NE(details.find("\tLocation: " + location + "\n"), std::string::npos) << details;
        EXPECT_NE(details.find("enabled since"), std::string::npos) << details;
        // rfind from position 0 tests for a prefix; the time that follows differs from run to run.
        EXPECT_EQ(tool({"lpstat", "-a", queue}).rfind(queue + " accepting requests since", 0), 0u);
        // Each installation makes its queue the default, so this holds for the queue installed
        // last.
        EXPECT_EQ(tool({"lpstat", "-d"}), "system default destination: " + queue + "\n");
    }

    void expectFilterInstalled() const
    {
        const fs::path installed = cupsd_->filterFolder() / utf8(filterProgramName);
        struct stat entry {};
        // lstat does not follow links, so a symbolic link to the filter would fail the
        // regular-file check below.
        ASSERT_EQ(::lstat(installed.c_str(), &entry), 0) << installed;
        EXPECT_TRUE(S_ISREG(entry.st_mode));
        // The mask includes the setuid, setgid and sticky bits, so one of those set by mistake
        // shows up too.
        EXPECT_EQ(entry.st_mode & 07777, 0755u);
        EXPECT_EQ(entry.st_uid, 0u);
        EXPECT_EQ(tests::tools::readFileText(installed), tests::tools::readFileText(TAVRIN_FILTER));
    }

    void expectRestarts(int count) const
    {
        // The log appears with the first systemctl call, so no restart means no file rather than
        // an empty one.
        if (count == 0) {
            EXPECT_FALSE(fs::exists(cupsd_->systemctlLogPath()));
            return;
        }
        std::string expected;
        for (int i = 0; i < count; ++i)
            expected += "stop cups\nstart cups\n";
        // Comparing the whole text proves the order and rules out other calls: a count of 2
        // expects stop, start, stop, start.
        EXPECT_EQ(tests::tools::readFileText(cupsd_->systemctlLogPath()), expected);
    }

    std::unique_ptr<tests::cups::PrivateCupsd> cupsd_;
    std::optional<PrinterId> printer_;
    // The values from before the test; nullopt stands for a variable that was not set.
    std::map<std::string, std::optional<std::string>> saved_;
};

} // namespace

TEST_F(QueueInstallTest, UsbPrinterTwiceWithHostileNames)
{
    PrinterConfig config;
    // The ${IFS} expands to blanks in a shell, so the serial needs none itself. Were any part of
    // it evaluated, a file named CANARY would appear in the working folder.
    config.serialNumber = "TAV`touch${IFS}CANARY`;$(touch${IFS}CANARY)*01";
    plugIn(config);
    // lpadmin takes no quotes in a queue name (the location of the Wi-Fi test holds them).
    const QString name = QStringLiteral("  Lab $(touch CANARY) `touch CANARY`; *|&<> #2 ");
    // The outer blanks go and each inner run of separators becomes one underscore: the blank and
    // the # before the 2 give a single _, while the shell's special characters stay.
    const std::string queue = "Lab_$(touch_CANARY)_`touch_CANARY`;_*|&<>_2";
    const std::string description = "Lab $(touch CANARY) `touch CANARY`; *|&<> #2";

    const auto first = install(name, QStringLiteral("USB"));
    ASSERT_TRUE(first.succeeded()) << utf8(first.failure().message);
    EXPECT_NE(utf8(first.value()).find("Printer installation completed successfully"), std::string::npos);
    expectFilterInstalled();
    expectQueue(queue, "usb://Tavrin/T220v?serial=TAV`touch${IFS}CANARY`;$(touch${IFS}CANARY)*01", description,
                "USB Connection");
    EXPECT_FALSE(fs::exists("CANARY"));

    // The second run replaces the queue: still one queue, the same values.
    const auto second = install(name, QStringLiteral("USB"));
    ASSERT_TRUE(second.succeeded()) << utf8(second.failure().message);
    expectQueue(queue, "usb://Tavrin/T220v?serial=TAV`touch${IFS}CANARY`;$(touch${IFS}CANARY)*01", description,
                "USB Connection");
    // The search starts at 1 to pass over the word that opens the first line; a further match
    // would be a second queue.
    EXPECT_EQ(tool({"lpstat", "-p"}).find("printer ", 1), std::string::npos) << "more than one queue";
    expectRestarts(2);
    EXPECT_FALSE(fs::exists("CANARY"));
}

// Every name the connection page takes makes a queue, whose description is the name as entered
// (trimmed), also after the scheduler's restart.
TEST_F(QueueInstallTest, EveryNameThePageTakesMakesAQueueThatKeepsItAsTheDescription)
{
    plugIn({});
    const std::string a125(125, 'a');
    // The literal is split after \x01 because a hex escape takes every hex digit that follows, and
    // the D and e of Del are such digits.
    const char* const names[] = {
        "Bob's \"Shop\"",
        "Back\\slash? #3",
        "Tab\tinside",
        "Ctl\x01"
        "Del\x7f",
        "C1\u0085x",
        "Étiquettes Café",
        "Lab@home %41 ~!*()[]{}<>|&;,=+",
    };
    std::vector<std::string> entered(std::begin(names), std::end(names));
    entered.push_back(std::string(200, 'x'));
    // With one more a there are 126 bytes before the é, which takes bytes 127 and 128. CUPS limits
    // queue names to 127 bytes, so a cut made by bytes alone would split the character.
    entered.push_back(a125 + "aé and more");
    for (const std::string& raw : entered) {
        // All names go to the same scheduler, so the queues of earlier rounds are still there when
        // the next one is added.
        SCOPED_TRACE(raw);
        const QString name = QString::fromStdString(raw);
        ASSERT_EQ(printerNameProblem(name), std::nullopt);
        const auto outcome = install(name, QStringLiteral("USB"));
        ASSERT_TRUE(outcome.succeeded()) << utf8(outcome.failure().message);
        // Taken from the same function that install uses, so this test checks the description and
        // the device, not the naming rule; the USB test spells a queue name out.
        const std::string queue = utf8(queueNameForPrinter(name));
        EXPECT_EQ(tool({"lpstat", "-v", queue}), "device for " + queue + ": usb://Tavrin/T220v?serial=TAV0000001\n");
        const std::string details = tool({"lpstat", "-l", "-p", queue});
        // The tab and the line end belong to the search, so a shortened or extended description
        // does not match.
        EXPECT_NE(details.find("\tDescription: " + utf8(displayNameForPrinter(name)) + "\n"), std::string::npos)
            << details;
    }
}

// A name of separators only gives an empty queue name; the script still runs, and lpadmin's
// refusal is the failure.
TEST_F(QueueInstallTest, AnEmptyQueueNameIsRefusedByLpadmin)
{
    plugIn({});
    const auto outcome = install(QStringLiteral(" \t/# /"), QStringLiteral("USB"));
    ASSERT_FALSE(outcome.succeeded());
    EXPECT_EQ(outcome.failure().kind, InstallFailure::Kind::printerAddFailed);
    EXPECT_NE(utf8(outcome.failure().message).find("lpadmin: "), std::string::npos) << utf8(outcome.failure().message);
    EXPECT_EQ(tool({"lpstat", "-p"}), "lpstat: No destinations added.\n");
    // The refusal stops the script before it reaches the restart.
    expectRestarts(0);
}

TEST_F(QueueInstallTest, WiFiPrinterPrintsALabelThroughTheInstalledFilter)
{
    // Created before the configuration, which needs its address: the simulated printer reports it
    // over USB as its own network address, and the queue's URI is built from it.
    tests::cups::LoopbackPrinter network;
    PrinterConfig config;
    // Unlike a queue name, the location may hold quotes, so this name tests the quoting of the
    // script's values.
    config.behaviour.network.ssid = "Workshop 'B' $(touch CANARY)";
    config.behaviour.network.connected = true;
    config.behaviour.network.ipAddress = network.address();
    plugIn(config);

    const auto installed = install(QStringLiteral("Tavrin Portable Printer"), QStringLiteral("WiFi"),
                                   QString::fromStdString(config.behaviour.network.ssid));
    ASSERT_TRUE(installed.succeeded()) << utf8(installed.failure().message);
    expectFilterInstalled();
    const std::string queue = "Tavrin_Portable_Printer";
    expectQueue(queue, "socket://" + network.address() + ":9100", "Tavrin Portable Printer",
                "WiFi Network: Workshop 'B' $(touch CANARY) - IP: " + network.address());
    expectRestarts(1);
    EXPECT_FALSE(fs::exists("CANARY"));

    const fs::path documents = cupsd_->root() / "documents";
    // The modes are set explicitly below so that the folder and the label can be read by others
    // under any umask.
    fs::create_directory(documents);
    ::chmod(documents.c_str(), 0755);
    const fs::path label = documents / "label.pdf";
    const tests::cups::LabelSize& size = tests::cups::labelSizes.front();
    tests::cups::writeLabelPdf(label, size, tests::cups::labelBoxes(size));
    ::chmod(label.c_str(), 0644);
    const std::string submitted = tool({"lp", "-d", queue, label.string()});
    std::smatch job;
    // The greedy \S+ runs to the last dash before the number: `Tavrin_Portable_Printer-1` gives 1.
    // `job` points into `submitted`, which must therefore outlive it.
    ASSERT_TRUE(std::regex_search(submitted, job, std::regex("request id is \\S+-([0-9]+) "))) << submitted;
    // The socket backend first asks the address over SNMP, which takes a few seconds.
    const auto received = network.waitForJob(0, 60s);
    ASSERT_TRUE(received) << cupsd_->errorLog();
    // The bytes can arrive before the scheduler has closed the job, so its end is awaited
    // separately.
    EXPECT_EQ(cupsd_->waitForJobEnd(std::stoi(job[1]), 20s), tests::cups::JobState::Completed);
    const tests::tools::DecodedJob decoded = tests::tools::decodeCommandStream(received->bytes);
    tests::cups::expectJobFrame(decoded, lengthLines(size));
    // Uses the same boxes the PDF was drawn from, so misplaced or scaled ink would fall outside
    // them.
    tests::cups::expectInkOnlyIn(decoded, tests::cups::labelBoxes(size));
}

} // namespace installer::system

int main(int argc, char** argv)
{
    using namespace installer::system;
    UsbSimulator::requireOrSkip();
    UsbSimulator bus;
    // The bus lives in main's frame, which lasts until RUN_ALL_TESTS has returned, so the pointer
    // is valid in every test and TearDown.
    simulator = &bus;
    // Must exist before the first waitFor, which needs Qt's event loop.
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
