// The installer walked as a user walks it: the built program against the simulated printer on
// USB, a private scheduler and the printer's listener on a loopback address, driven only through
// its window, from the welcome page to a printed test label.

#include "cups/print_queue_fixture.h"
#include "road/roads.h"
#include "tools/command_stream_decoder.h"
#include "tools/test_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace tests::road {

using namespace std::chrono_literals;
using tests::tools::decodeCommandStream;
using tests::tools::DecodedJob;

namespace {

constexpr int labelLines72x25 = 200; // 25 mm at 203 dpi

// The runs on fewer CPUs (TAVRIN_ROAD_VARIANT) keep their pictures and logs apart.
std::filesystem::path outputFolderOf(const std::string& test)
{
    std::string name = test;
    std::replace(name.begin(), name.end(), '/', '-');
    if (const char* variant = std::getenv("TAVRIN_ROAD_VARIANT"))
        name += std::string("-") + variant;
    return std::filesystem::path(TAVRIN_ROAD_OUTPUT) / name;
}

std::string currentTestName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

// The lines of pages.txt: one per picture, "NN-title.png: text | text ...".
std::vector<std::string> pictureIndex(const std::filesystem::path& pagesFolder)
{
    std::ifstream file(pagesFolder / "pages.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

// The position of the first picture that shows `text`, or -1.
long pictureShowing(const std::vector<std::string>& index, const std::string& text)
{
    const auto found = std::find_if(index.begin(), index.end(),
                                    [&](const std::string& line) { return line.find(text) != std::string::npos; });
    return found == index.end() ? -1 : found - index.begin();
}

void printLatency(const LatencyFigures& figures)
{
    std::printf("event-loop lateness over %zu ticks: median %.3f ms, p99 %.3f ms, worst %.3f ms at %.3f s\n",
                figures.ticks, figures.medianMs, figures.p99Ms, figures.worstMs, figures.worstAtMs / 1000.0);
}

// No stall of the program's own: the event loop may be late while the machine's other work
// takes the CPU, but never by a call of the program's that holds the main thread.
void expectNoStallOfItsOwn(const std::vector<Stall>& stalls)
{
    for (const Stall& stall : stalls) {
        std::printf("stall at %.3f s: %.1f ms late, running %.1f ms, waiting for a CPU %.1f ms\n", stall.atMs / 1000.0,
                    stall.lateMs, stall.runningMs, stall.runnableMs);
        if (stall.ownMs() < 100.0)
            continue;
        std::string stack;
        for (const std::string& frame : stall.stack)
            stack += "\n  " + frame;
        ADD_FAILURE() << "the main thread was held " << stall.ownMs() << " ms at " << stall.atMs / 1000.0
                      << " s:" << stack;
    }
}

// Text on a label: several bands of inked lines, each as high as a line of small type.
void expectLinesOfText(const tools::DecodedJob& job)
{
    std::vector<int> bandHeights;
    bool inBand = false;
    for (const auto& row : job.rows) {
        const bool inked = std::any_of(row.begin(), row.end(), [](std::uint8_t byte) { return byte != 0; });
        if (inked && !inBand)
            bandHeights.push_back(0);
        if (inked)
            ++bandHeights.back();
        inBand = inked;
    }
    EXPECT_GE(bandHeights.size(), 2u) << "no lines of text on the label";
    for (const int height : bandHeights)
        EXPECT_LE(height, 30) << "a block of ink, not a line of text";
}

class Road : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const auto reason = RoadWorld::unavailableReason())
            GTEST_SKIP() << *reason;
    }

    // The world, made on first use with the scheduler's options.
    RoadWorld& world(tests::cups::CupsdOptions cupsd = {})
    {
        if (!world_)
            world_ = std::make_unique<RoadWorld>(std::move(cupsd));
        return *world_;
    }

    LaunchOptions launch() { return world().installerLaunch(outputFolderOf(currentTestName()), RoadWorld::shortWaits); }

    std::unique_ptr<RoadWorld> world_;
};

TEST_F(Road, WiFiRoadFromTheWelcomePageToATestLabelAndItsOffsetCopy)
{
    const WiFiRoad road = walkWiFiRoad(world(), outputFolderOf(currentTestName()), RoadWorld::shortWaits);
    printLatency(road.report.latency);
    EXPECT_EQ(road.report.end.exitStatus, 0);

    // The printer answered the welcome page's probe: no detection page.
    const auto index = pictureIndex(road.report.log.parent_path() / "pages");
    const long welcome = pictureShowing(index, shown::welcomeTitle);
    const long connection = pictureShowing(index, shown::connectionQuestion);
    ASSERT_GE(welcome, 0);
    // The welcome page with the terms accepted, then with Next disabled and the busy indicator
    // turning while the probe ran (a picture for each turn seen), was shown between the two.
    EXPECT_GE(connection - welcome, 3);
    EXPECT_EQ(pictureShowing(index, shown::lookingForPrinter), -1) << "the detection page came up";
    EXPECT_EQ(road.report.pictures.size(), index.size());

    // The settings went into the printer once, whole, and no exchange failed.
    const auto writes = world().bus().settingsWrites(road.printer);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].ssid, wifi::network);
    EXPECT_EQ(writes[0].password, wifi::password);
    EXPECT_TRUE(writes[0].dhcp);
    for (const auto& transfer : world().bus().transfers(road.printer))
        EXPECT_EQ(transfer.status, 0) << "a transfer on endpoint " << int(transfer.endpoint) << " failed";
    EXPECT_GE(road.reachabilityProbes, 1u) << "the printer was never tried on its network address";

    EXPECT_EQ(road.queueDevice,
              "device for " + wifi::queueName + ": socket://" + world().network().address() + ":9100");
    EXPECT_EQ(road.defaultQueue, "system default destination: " + wifi::queueName);

    // The completion page read the sizes from the installed queue, then printed at once. (A line
    // of another page's late look-up may come between the two.)
    const std::string log = tools::readFileText(road.report.log);
    const auto asked =
        log.find("Getting paper sizes using CUPS lpoptions command for printer: " + wifi::queueName + "\n");
    ASSERT_NE(asked, std::string::npos) << log;
    EXPECT_NE(log.find("CUPS lpoptions output:\n", asked), std::string::npos) << log;
    EXPECT_NE(log.find("✓ Added paper size: Label72x25 - 72mm x 25mm Label\n"), std::string::npos) << log;
    ASSERT_EQ(road.labels.size(), 2u);
    const tools::DecodedJob first = tools::decodeCommandStream(road.labels[0]);
    tests::cups::expectJobFrame(first, labelLines72x25);
    expectLinesOfText(first);
    EXPECT_EQ(first.horizontalPaddingMm, 0);
    const tools::DecodedJob second = tools::decodeCommandStream(road.labels[1]);
    tests::cups::expectJobFrame(second, labelLines72x25);
    EXPECT_EQ(second.horizontalPaddingMm, 2);
    EXPECT_EQ(second.verticalPaddingMm, 0);

    for (const char* file : {"log.txt", "stderr.txt", "pages/pages.txt"}) {
        EXPECT_EQ(tools::readFileText(road.report.log.parent_path() / file).find(wifi::password), std::string::npos)
            << "the password is in " << file;
    }
    EXPECT_LT(road.report.latency.worstMs, 1000.0) << "the window was blocked";
    expectNoStallOfItsOwn(road.report.stalls);
}

struct UsbCase {
    const char* name;
    std::string serialNumber;
    std::string deviceUri; // as CUPS's usb backend spells it
};

class UsbRoadTest : public Road, public ::testing::WithParamInterface<UsbCase> {};

TEST_P(UsbRoadTest, PrinterPluggedInAfterNextPrintsThroughCupsOwnUsbBackend)
{
    world(RoadWorld::usbBackendScheduler());
    const UsbRoad road =
        walkUsbRoad(world(), outputFolderOf(currentTestName()), RoadWorld::shortWaits, GetParam().serialNumber);
    printLatency(road.report.latency);
    EXPECT_EQ(road.report.end.exitStatus, 0);

    const auto index = pictureIndex(road.report.log.parent_path() / "pages");
    const long detection = pictureShowing(index, shown::lookingForPrinter);
    ASSERT_GE(detection, 0);
    EXPECT_GT(pictureShowing(index, shown::connectionQuestion), detection);
    EXPECT_NE(tools::readFileText(road.report.log).find("Printer detected successfully"), std::string::npos);

    // The backend found the printer under the queue's address and wrote the job to it.
    EXPECT_EQ(road.queueDevice, "device for Tavrin_Portable_Printer: " + GetParam().deviceUri);
    const tools::DecodedJob label = tools::decodeCommandStream(road.label);
    tests::cups::expectJobFrame(label, labelLines72x25);
    expectLinesOfText(label);
    EXPECT_LT(road.report.latency.worstMs, 1000.0) << "the window was blocked";
    expectNoStallOfItsOwn(road.report.stalls);
}

INSTANTIATE_TEST_SUITE_P(Serials, UsbRoadTest,
                         ::testing::Values(UsbCase{"Plain", "TAV0000001", "usb://Tavrin/T220v?serial=TAV0000001"},
                                           UsbCase{"BlankAndAmpersand", "TAV 01&7",
                                                   "usb://Tavrin/T220v?serial=TAV%2001&7"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(Road, WithNoPrinterTheDetectionPageWaitsAndCancelEndsTheProgram)
{
    ProgramUnderTest installer(launch());
    acceptTermsAndContinue(installer);
    installer.waitForText(shown::lookingForPrinter);
    // Several probes later the page still waits.
    std::this_thread::sleep_for(3s);
    const std::vector<std::string> texts = installer.shownTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), shown::lookingForPrinter), texts.end());
    printLatency(installer.latency());
    installer.click("Cancel");
    const auto ended = std::chrono::steady_clock::now();
    EXPECT_EQ(installer.waitForExit(2s).exitStatus, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - ended, 1s);
    EXPECT_EQ(installer.log().find("Printer detected successfully"), std::string::npos);
    EXPECT_EQ(pictureShowing(pictureIndex(installer.pagesFolder()), shown::connectionQuestion), -1);
}

TEST_F(Road, PrinterThatNeverJoinsShowsTheErrorUntilTheNetworkNameIsCorrected)
{
    const auto printer = world().plugInPrinter(wifiPrinter(world(), 40ms));
    ProgramUnderTest installer(launch());
    acceptTermsAndContinue(installer);
    enterWiFiSettings(installer, "Workshp");
    installer.waitForText("WiFi configuration failed after 15 attempts. Last error: Device not connected to network "
                          "(IP: 0.0.0.0, Connected: false). Please check your network settings and try again.",
                          60s);
    installer.waitForText("Check your WiFi credentials and network settings, then try again.");
    EXPECT_NE(installer.log().find("Verification attempt 15: "), std::string::npos);

    installer.type(shown::networkNameField, wifi::network);
    installer.click("Next");
    installer.waitForText(shown::installing(wifi::printerName), 30s);
    installer.waitForText(shown::printTestPage, 30s);
    installer.click("Finish");
    EXPECT_EQ(installer.waitForExit().exitStatus, 0);

    const auto writes = world().bus().settingsWrites(printer);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].ssid, "Workshp");
    EXPECT_EQ(writes[1].ssid, wifi::network);
}

TEST_F(Road, WrongPasswordCorrectedOnTheFormIsWrittenAndTheQueueInstalled)
{
    const auto printer = world().plugInPrinter(wifiPrinter(world(), 40ms));
    ProgramUnderTest installer(launch());
    acceptTermsAndContinue(installer);
    const std::string mistyped = "correct horse 24";
    enterWiFiSettings(installer, wifi::network, mistyped);
    installer.waitForText("WiFi configuration failed after 15 attempts. Last error: Device not connected to network "
                          "(IP: 0.0.0.0, Connected: false). Please check your network settings and try again.",
                          60s);

    installer.type(shown::passwordField, wifi::password);
    installer.click("Next");
    installer.waitForText(shown::installing(wifi::printerName), 30s);
    installer.waitForText(shown::printTestPage, 30s);
    const auto queue = world().cupsd().runTool({"lpstat", "-v", wifi::queueName});
    EXPECT_EQ(std::string(queue.out.begin(), queue.out.end()),
              "device for " + wifi::queueName + ": socket://" + world().network().address() + ":9100\n")
        << queue.err;
    installer.click("Finish");
    EXPECT_EQ(installer.waitForExit().exitStatus, 0);

    const auto writes = world().bus().settingsWrites(printer);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].password, mistyped);
    EXPECT_EQ(writes[1].password, wifi::password);
    EXPECT_EQ(writes[1].ssid, wifi::network);
}

TEST_F(Road, FailingInstallScriptShowsTheFailurePanelAndCancelEnds)
{
    world().plugInPrinter();
    LaunchOptions options = launch();
    // A system whose CUPS has no filter folder: the script's copy of the filter fails.
    const std::filesystem::path missing = world().cupsd().root() / "no-server-bin";
    options.environment.push_back("CUPS_SERVERBIN=" + missing.string());
    ProgramUnderTest installer(options);
    acceptTermsAndContinue(installer);
    installer.waitForText(shown::connectionQuestion);
    installer.click("Next");
    installer.waitForText(shown::installationFailed, 30s);
    installer.waitForText("Failed to add printer: ");
    installer.waitForText((missing / "filter").string());
    installer.waitForText("Check that CUPS service is running and try the installation again.");
    installer.click("Cancel");
    EXPECT_EQ(installer.waitForExit().exitStatus, 0);
    // The script stopped at its first failing step: no queue.
    const auto queues = world().cupsd().runTool({"lpstat", "-v"});
    EXPECT_TRUE(queues.out.empty());
    EXPECT_NE(queues.err.find("No destinations added"), std::string::npos) << queues.err;
}

// How the program is asked to end while the install script runs as root.
enum class EndRequest { closeWindow, sigterm, sigint };

class EndDuringInstallation : public Road, public ::testing::WithParamInterface<EndRequest> {};

// The end waits for the script: the window says so, the program ends only once the run is over
// (the queue made), by the signal it got or with status 0 for a closed window, and the script's
// folder is gone.
TEST_P(EndDuringInstallation, WaitsForTheRunAndLeavesNoScriptFolder)
{
    world().plugInPrinter();
    const std::filesystem::path root = world().cupsd().root();
    const std::filesystem::path tools = root / "slow-tools";
    const std::filesystem::path temporary = root / "installer-tmp";
    std::filesystem::create_directories(tools);
    std::filesystem::create_directories(temporary);
    // The script's lpstat takes its time, noting when it starts and when it is done.
    std::ofstream(tools / "lpstat") << "#!/bin/sh\n[ \"$1\" = -p ] && { touch '" << (root / "started").string()
                                    << "'; sleep 3; touch '" << (root / "done").string()
                                    << "'; }\nexec /usr/bin/lpstat \"$@\"\n";
    std::filesystem::permissions(tools / "lpstat", std::filesystem::perms(0755));
    LaunchOptions options = launch();
    for (std::string& entry : options.environment) {
        if (entry.rfind("PATH=", 0) == 0)
            entry = "PATH=" + tools.string() + ":" + entry.substr(5);
    }
    options.environment.push_back("TMPDIR=" + temporary.string());
    ProgramUnderTest installer(options);
    acceptTermsAndContinue(installer);
    installer.waitForText(shown::connectionQuestion);
    installer.click("Next");
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!std::filesystem::exists(root / "started") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(std::filesystem::exists(root / "started")) << installer.log();

    switch (GetParam()) {
    case EndRequest::closeWindow: installer.closeWindow(); break;
    case EndRequest::sigterm: ::kill(installer.pid(), SIGTERM); break;
    case EndRequest::sigint: ::kill(installer.pid(), SIGINT); break;
    }
    installer.waitForText("The installer ends when the installation has finished: it cannot be stopped while it "
                          "runs with administrator rights.");
    EXPECT_FALSE(std::filesystem::exists(root / "done")) << "the run was over before the end was asked for";
    const ProgramEnd end = installer.waitForExit(30s);
    EXPECT_TRUE(std::filesystem::exists(root / "done")) << "the program ended before the run";
    const int signal = GetParam() == EndRequest::sigterm ? SIGTERM : GetParam() == EndRequest::sigint ? SIGINT : 0;
    EXPECT_EQ(end.termSignal, signal);
    EXPECT_EQ(end.exitStatus, signal == 0 ? 0 : -1);
    EXPECT_TRUE(std::filesystem::is_empty(temporary)) << "the script's folder is left";
    const auto queues = world().cupsd().runTool({"lpstat", "-v"});
    EXPECT_EQ(std::string(queues.out.begin(), queues.out.end()),
              "device for Tavrin_Portable_Printer: usb://Tavrin/T220v?serial=TAV0000001\n");
}

INSTANTIATE_TEST_SUITE_P(Requests, EndDuringInstallation,
                         ::testing::Values(EndRequest::closeWindow, EndRequest::sigterm, EndRequest::sigint),
                         [](const auto& request) {
                             switch (request.param) {
                             case EndRequest::closeWindow: return std::string("WindowClosed");
                             case EndRequest::sigterm: return std::string("Sigterm");
                             case EndRequest::sigint: return std::string("Sigint");
                             }
                             return std::string();
                         });

} // namespace

} // namespace tests::road
