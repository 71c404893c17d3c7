/*
 * Drives the installer through its window along two complete roads, and holds the steps that other
 * tests reuse for shorter ones. Each walk plugs in a simulated printer, clicks through the pages,
 * collects the label bytes that reached the printer and asks the scheduler about the queue. It
 * reads the timing figures, clicks Finish, and passes everything to reportOf(), which writes the
 * summary. Waiting is done by polling against a deadline, and a label or log line that does not
 * come in time ends the walk with a DriverError.
 */
#include "road/roads.h"

#include "tools/bitmap_image.h"
#include "tools/command_stream_decoder.h"

#include <algorithm>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <thread>

namespace tests::road {

namespace {

using namespace std::chrono_literals;

// From Next on the connection page to the installation page: the printer's settings written,
// an 8 s wait for it to join, the checks; and from there to the completion page.
constexpr auto configurationTimeout = 60s;
constexpr auto installationTimeout = 60s;
// From the completion page to the label at the printer (the socket backend's printer look-up
// takes a few seconds of its own).
constexpr auto labelTimeout = 60s;

// An unset scale counts as 1.0 and gives 4000 ms; RoadWorld::shortWaits (0.01) gives 40 ms.
std::chrono::milliseconds joinDelayFor(std::optional<double> waitScale)
{
    // Well inside the installer's 8 s wait after the write, whatever the scale.
    return std::chrono::milliseconds(static_cast<long>(4000 * waitScale.value_or(1.0)));
}

// Standard output first, then the errors, so that a tool's complaint ends up in the report instead
// of an empty answer.
std::string text(const tools::ProcessResult& result)
{
    return std::string(result.out.begin(), result.out.end()) + result.err;
}

// Trailing newlines are dropped so that the answer can be compared with a plain line and written
// as one fact in the summary.
std::string toolOutput(RoadWorld& world, const std::vector<std::string>& command)
{
    std::string output = text(world.cupsd().runTool(command));
    while (!output.empty() && output.back() == '\n')
        output.pop_back();
    return output;
}

// A row byte holds 8 dots, so a width of 72 bytes is reported as 576 dots. A decoding error is
// added at the end of the line rather than thrown, so a malformed label still gets its entry in
// the summary.
std::string describe(const Label& label)
{
    const tools::DecodedJob job = tools::decodeCommandStream(label);
    std::ostringstream line;
    line << label.size() << " bytes: " << job.pageWidthBytes * 8 << " x " << job.pageHeightLines << " dots, "
         << job.dataLineCount << " printed lines, horizontal offset " << job.horizontalPaddingMm << " mm, vertical "
         << job.verticalPaddingMm << " mm" << (job.error.empty() ? "" : ", malformed: " + job.error);
    return line.str();
}

} // namespace

std::string shown::installing(const std::string& printerName) { return "Installing " + printerName; }

void acceptTermsAndContinue(ProgramUnderTest& installer)
{
    installer.waitForText(shown::welcomeTitle);
    installer.click(shown::acceptTerms);
    installer.click("Next");
}

usbsim::PrinterConfig wifiPrinter(RoadWorld& world, std::chrono::milliseconds joinDelay)
{
    usbsim::PrinterConfig config;
    config.behaviour.join =
        usbsim::JoinPlan{joinDelay, world.network().address(), "255.0.0.0", "127.0.0.1", wifi::network, wifi::password};
    return config;
}

void enterWiFiSettings(ProgramUnderTest& installer, const std::string& network, const std::string& password)
{
    installer.waitForText(shown::connectionQuestion);
    installer.type(shown::printerNameField, wifi::printerName);
    installer.click("WiFi");
    installer.type(shown::networkNameField, network);
    installer.type(shown::passwordField, password);
    installer.click("Next");
}

WiFiRoad walkWiFiRoad(RoadWorld& world, const std::filesystem::path& outputFolder, std::optional<double> waitScale)
{
    WiFiRoad road;
    // Plugged in before the program starts, so the walk goes from the welcome page straight to the
    // connection page.
    road.printer = world.plugInPrinter(wifiPrinter(world, joinDelayFor(waitScale)));
    ProgramUnderTest installer(world.installerLaunch(outputFolder, waitScale));
    acceptTermsAndContinue(installer);
    enterWiFiSettings(installer, wifi::network);
    installer.waitForText(shown::installing(wifi::printerName), configurationTimeout);
    installer.waitForText(shown::installationComplete, installationTimeout);
    // Nothing is clicked for this label: the completion page prints the first one by itself.
    road.labels.push_back(waitForLabel(world.network(), 0, labelTimeout));

    installer.choose(shown::horizontalOffset, "2 mm");
    // The new offset must be in the queue before the next print is asked for; otherwise the second
    // label could still come out with the old one.
    waitForLogLine(installer, "✓ Applied HorizontalOffset=OffsetPlus2 to printer " + wifi::queueName, 10s);
    installer.click(shown::printTestPage);
    road.labels.push_back(waitForLabel(world.network(), 1, labelTimeout));

    road.queueDevice = toolOutput(world, {"lpstat", "-v", wifi::queueName});
    road.defaultQueue = toolOutput(world, {"lpstat", "-d"});
    for (const auto& job : world.network().jobs()) {
        // A finished connection that brought no bytes is a try of the port, not a print job.
        if (job.complete && job.bytes.empty())
            ++road.reachabilityProbes;
    }
    // Taken before Finish, while the program still runs, so that its shutdown does not count in
    // the figures.
    const LatencyFigures latency = installer.latency();
    const std::vector<Stall> stalls = installer.stalls();
    installer.click("Finish");
    std::vector<std::string> facts{road.queueDevice, road.defaultQueue};
    for (std::size_t i = 0; i < road.labels.size(); ++i)
        facts.push_back("label " + std::to_string(i + 1) + ": " + describe(road.labels[i]));
    road.report = reportOf(installer, installer.waitForExit(), latency, stalls, facts);
    return road;
}

UsbRoad walkUsbRoad(RoadWorld& world, const std::filesystem::path& outputFolder, std::optional<double> waitScale,
                    const std::string& serialNumber)
{
    UsbRoad road;
    ProgramUnderTest installer(world.installerLaunch(outputFolder, waitScale));
    installer.waitForText(shown::welcomeTitle);
    installer.click(shown::acceptTerms);
    installer.press("Return"); // Next, from the keyboard
    installer.waitForText(shown::lookingForPrinter);
    // Leaves the detection page waiting for a while with no printer, so that the printer turns up
    // during the search and not before it.
    std::this_thread::sleep_for(2s);
    usbsim::PrinterConfig config;
    config.serialNumber = serialNumber;
    road.printer = world.plugInPrinter(config);
    installer.waitForText(shown::connectionQuestion);
    installer.click("USB");
    installer.click("Next");
    installer.waitForText(shown::installing("Tavrin Portable Printer"));
    installer.waitForText(shown::installationComplete, installationTimeout);
    const auto deadline = std::chrono::steady_clock::now() + labelTimeout;
    for (;;) {
        // The label is replaced on each turn, not appended to, so printData() has to return
        // everything received so far. The job's end mark, not a byte count, tells that the label
        // is whole.
        const std::string data = world.bus().printData(road.printer);
        road.label.assign(data.begin(), data.end());
        if (tools::decodeCommandStream(road.label).jobEndSeen)
            break;
        if (std::chrono::steady_clock::now() >= deadline)
            throw DriverError("no complete label reached the printer over USB (" + std::to_string(data.size()) +
                              " bytes); the scheduler's log:\n" + world.cupsd().errorLog());
        std::this_thread::sleep_for(50ms);
    }
    road.queueDevice = toolOutput(world, {"lpstat", "-v", "Tavrin_Portable_Printer"});
    const LatencyFigures latency = installer.latency();
    const std::vector<Stall> stalls = installer.stalls();
    installer.click("Finish");
    road.report = reportOf(installer, installer.waitForExit(), latency, stalls,
                           {road.queueDevice, "label: " + describe(road.label)});
    return road;
}

// `index` counts from 0 over finished jobs with content. With the jobs probe, label, probe, label,
// index 1 gives the fourth. The bytes are moved out of the list, which relies on jobs() returning
// a copy.
Label waitForLabel(cups::LoopbackPrinter& network, std::size_t index, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        std::vector<Label> labels;
        for (auto& job : network.jobs()) {
            if (job.complete && !job.bytes.empty())
                labels.push_back(std::move(job.bytes));
        }
        if (labels.size() > index)
            return labels[index];
        if (std::chrono::steady_clock::now() >= deadline)
            throw DriverError("label " + std::to_string(index + 1) + " never reached the printer at " +
                              network.address() + " (" + std::to_string(labels.size()) + " arrived)");
        std::this_thread::sleep_for(50ms);
    }
}

// The added newline makes the match run to the end of a log line, so a longer value with the same
// beginning does not pass. Text before `line` is allowed, and a line logged before the call counts
// as well.
void waitForLogLine(const ProgramUnderTest& installer, const std::string& line, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (installer.log().find(line + '\n') == std::string::npos) {
        if (std::chrono::steady_clock::now() >= deadline)
            throw DriverError("the log never said \"" + line + "\"; it holds:\n" + installer.log());
        std::this_thread::sleep_for(20ms);
    }
}

bool writeLabelPicture(const Label& label, const std::filesystem::path& path)
{
    const tools::DecodedJob job = tools::decodeCommandStream(label);
    // An incomplete or malformed label returns false before any picture is written.
    return job.error.empty() && job.jobEndSeen &&
           tools::writeBitmapImage(path.string(), job.rows, job.pageWidthBytes * 8);
}

// Callers pass waitForExit() as an argument, so the program has ended before the pages folder is
// listed here.
RoadReport reportOf(ProgramUnderTest& installer, const ProgramEnd& end, const LatencyFigures& latency,
                    const std::vector<Stall>& stalls, const std::vector<std::string>& facts)
{
    RoadReport report{end, latency, stalls, installer.outputFolder() / "log.txt", {}};
    for (const auto& entry : std::filesystem::directory_iterator(installer.pagesFolder())) {
        if (entry.path().extension() == ".png")
            report.pictures.push_back(entry.path());
    }
    // A directory is listed in no particular order; the number that starts each picture's name
    // makes sorting restore the order of the pages.
    std::sort(report.pictures.begin(), report.pictures.end());
    std::ofstream summary(installer.outputFolder() / "summary.txt");
    // The fixed three decimals hold for every fraction written below. Positions in time are turned
    // from ms into s, so 2345.6 ms reads 2.346 s, while durations stay in ms.
    summary << std::fixed << std::setprecision(3) << "exit status: " << end.exitStatus
            << (end.termSignal ? " (signal " + std::to_string(end.termSignal) + ")" : "")
            << "\nevent-loop lateness over " << latency.ticks << " ticks of 1 ms: median " << latency.medianMs
            << " ms, p99 " << latency.p99Ms << " ms, worst " << latency.worstMs << " ms (at "
            << latency.worstAtMs / 1000.0 << " s)\n";
    for (const Stall& stall : stalls) {
        summary << "stall at " << stall.atMs / 1000.0 << " s: " << stall.lateMs << " ms late, running "
                << stall.runningMs << " ms, waiting for a CPU " << stall.runnableMs << " ms\n";
        for (const std::string& frame : stall.stack)
            summary << "    " << frame << '\n';
    }
    for (const std::string& fact : facts)
        summary << fact << '\n';
    summary << "log: " << report.log.string() << "\npictures:\n";
    for (const auto& picture : report.pictures)
        summary << "  " << picture.string() << '\n';
    return report;
}

} // namespace tests::road
