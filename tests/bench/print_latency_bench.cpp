// Benchmark of a label's way from lp to the printer: for a Wi-Fi queue (CUPS's socket backend
// to a loopback printer on port 9100, the device URI the installer writes) and for a USB queue
// (CUPS's usb backend to the simulated printer), the time from lp's start to the last byte at
// the printer, as minimum, median and maximum of the runs. Both queues are made from the
// printer description given (the project's by default), so an older one can be compared.
// It reports figures only: nothing here is a pass/fail timing.
//
//   run_on_simulated_bus.sh tavrin_print_latency_bench [--runs N] [--ppd FILE]
//
// Needs root (a private cupsd) and umockdev's preload (the simulated USB bus); exits 77
// without either.

#include "cups/loopback_printer.h"
#include "cups/print_queue_fixture.h"
#include "cups/private_cupsd.h"
#include "cups/sample_documents.h"
#include "device/usb_printer.h"
#include "usbsim/usb_simulator.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using tests::cups::JobState;
using tests::cups::PrivateCupsd;

[[noreturn]] void Fail(const std::string& message)
{
    std::fprintf(stderr, "print_latency_bench: %s\n", message.c_str());
    std::exit(2);
}

struct Options {
    int runs = 5;
    std::string ppd = TAVRIN_PPD;
};

Options ParseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            Fail("missing value after " + arg + " (use [--runs N] [--ppd FILE])");
        if (arg == "--runs") {
            options.runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--ppd") {
            options.ppd = std::filesystem::absolute(argv[++i]).string();
        } else {
            Fail("unknown argument " + arg + " (use [--runs N] [--ppd FILE])");
        }
    }
    return options;
}

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void Report(const char* queue, std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    std::printf("%-28s %10.0f %10.0f %10.0f ms\n", queue, times.front(), times[times.size() / 2], times.back());
}

void ExpectCompleted(const tests::cups::PrivateCupsd& cupsd, int job)
{
    const auto state = cupsd.waitForJobEnd(job, 60s);
    if (state != tests::cups::JobState::Completed) {
        Fail("job " + std::to_string(job) + " ended " + (state ? tests::cups::jobStateName(*state) : "never"));
    }
}

// lp to the last byte of the job's connection at the loopback printer.
double WiFiRun(const tests::cups::PrivateCupsd& cupsd, tests::cups::LoopbackPrinter& printer,
               const std::filesystem::path& document)
{
    const std::size_t connection = printer.jobs().size();
    const auto submitted = Clock::now();
    const int job = tests::cups::submitJob(cupsd, "WiFi", document);
    if (job == 0)
        Fail("lp refused the Wi-Fi job");
    const auto received = printer.waitForJob(connection, 60s);
    if (!received)
        Fail("the Wi-Fi job never reached the printer");
    ExpectCompleted(cupsd, job);
    return Milliseconds(received->lastByteAt - submitted);
}

// lp to the last change of the simulated printer's print data, looked at every 2 ms.
double UsbRun(const tests::cups::PrivateCupsd& cupsd, tests::usbsim::UsbSimulator& sim,
              tests::usbsim::PrinterId printer, const std::filesystem::path& document)
{
    const std::size_t before = sim.printData(printer).size();
    const auto submitted = Clock::now();
    const int job = tests::cups::submitJob(cupsd, "USB", document);
    if (job == 0)
        Fail("lp refused the USB job");
    std::size_t size = before;
    auto lastByte = submitted;
    for (int look = 0;; ++look) {
        std::this_thread::sleep_for(2ms);
        const std::size_t now = sim.printData(printer).size();
        if (now != size) {
            size = now;
            lastByte = Clock::now();
        }
        if (look % 25 == 0 && size > before) {
            const auto state = cupsd.jobState(job);
            if (state && *state >= tests::cups::JobState::Canceled)
                break;
        }
        if (Clock::now() - submitted > 60s)
            Fail("the USB job did not end within 60 s");
    }
    ExpectCompleted(cupsd, job);
    // The job ended: what arrived since the last look is in the figure too.
    if (sim.printData(printer).size() != size)
        lastByte = Clock::now();
    return Milliseconds(lastByte - submitted);
}

} // namespace

int main(int argc, char** argv)
{
    const Options options = ParseOptions(argc, argv);
    tests::usbsim::UsbSimulator::requireOrSkip();
    if (::geteuid() != 0) {
        std::fprintf(stderr, "print_latency_bench: needs root: it runs a private cupsd\n");
        return tests::usbsim::UsbSimulator::skipExitCode;
    }

    tests::usbsim::UsbSimulator sim;
    const tests::usbsim::PrinterId usbPrinter = sim.addPrinter();
    char* found = installer::device::usbDiscoverDeviceURI();
    if (found == nullptr)
        Fail("the simulated printer has no device URI");
    const std::string usbUri = found;
    installer::device::usbFreeString(found);

    tests::cups::PrivateCupsd cupsd({.filters = {TAVRIN_FILTER}, .simulatedUsb = true});
    tests::cups::LoopbackPrinter wifiPrinter;
    cupsd.addQueue("WiFi", options.ppd, wifiPrinter.deviceUri());
    cupsd.addQueue("USB", options.ppd, usbUri);

    const std::filesystem::path folder = cupsd.root() / "documents";
    std::filesystem::create_directory(folder);
    ::chmod(folder.c_str(), 0755);
    const auto& size = tests::cups::labelSizes.front();
    const std::filesystem::path document = folder / "label.pdf";
    tests::cups::writeLabelPdf(document, size, tests::cups::labelBoxes(size));

    std::vector<double> wifi;
    std::vector<double> usb;
    for (int run = 0; run < options.runs; ++run) {
        wifi.push_back(WiFiRun(cupsd, wifiPrinter, document));
        usb.push_back(UsbRun(cupsd, sim, usbPrinter, document));
    }

    const std::string keyword(size.keyword);
    std::printf("One %s label (PDF), %d runs per queue, printer description %s\n", keyword.c_str(), options.runs,
                options.ppd.c_str());
    std::printf("%-28s %10s %10s %10s\n", "lp to last byte at printer", "min", "median", "max");
    Report("Wi-Fi queue", wifi);
    Report("USB queue", usb);
    std::printf("Wi-Fi: %s\nUSB:   %s\n", wifiPrinter.deviceUri().c_str(), usbUri.c_str());
    return 0;
}
