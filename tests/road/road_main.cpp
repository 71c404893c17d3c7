// Walks a road through the real installer against the simulated printer, a private scheduler
// and the printer's listener on a loopback address, and leaves a picture of every page as it was
// shown, the installer's log, the printed test labels as PNGs and a summary. Run it on the
// simulated bus, as root:
//
//   run_on_simulated_bus.sh tavrin-road [--out DIR] [--short-waits] [wifi | usb]
//
// Roads: "wifi" (the default): the printer set up for Wi-Fi, the queue installed, the test label
// printed, the horizontal offset set to +2 mm and the test label printed again, Finish. "usb":
// the printer plugged in after the welcome page, set up for USB, the test label printed through
// CUPS's usb backend, Finish.

#include "road/roads.h"
#include "tools/test_files.h"

#include <cstdio>
#include <cstring>
#include <iostream>

using namespace tests::road;

namespace {

// Pictures of the labels beside the road's summary; their paths, or why one could not be made.
std::vector<std::string> writeLabels(const std::vector<Label>& labels, const std::vector<std::string>& names,
                                     const std::filesystem::path& folder)
{
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const std::filesystem::path path = folder / names[i];
        lines.push_back(writeLabelPicture(labels[i], path) ? path.string() : path.string() + " (not a complete label)");
    }
    return lines;
}

} // namespace

int main(int argc, char* argv[])
{
    std::filesystem::path output = "road";
    std::optional<double> waitScale;
    std::string road = "wifi";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc)
            output = argv[++i];
        else if (std::strcmp(argv[i], "--short-waits") == 0)
            waitScale = RoadWorld::shortWaits;
        else if (argv[i][0] != '-')
            road = argv[i];
        else {
            std::cerr << "usage: " << argv[0] << " [--out DIR] [--short-waits] [wifi | usb]\n";
            return 2;
        }
    }
    if (road != "wifi" && road != "usb") {
        std::cerr << "unknown road \"" << road << "\": \"wifi\" or \"usb\"\n";
        return 2;
    }
    if (const auto reason = RoadWorld::unavailableReason()) {
        std::cerr << *reason << '\n';
        return 1;
    }
    output = std::filesystem::absolute(output);
    try {
        const auto started = std::chrono::steady_clock::now();
        RoadReport report;
        std::vector<std::string> labels;
        if (road == "wifi") {
            RoadWorld world;
            const WiFiRoad walked = walkWiFiRoad(world, output, waitScale);
            report = walked.report;
            labels = writeLabels(walked.labels, {"label-1.png", "label-2-offset-plus-2mm.png"}, output);
        } else {
            RoadWorld world(RoadWorld::usbBackendScheduler());
            const UsbRoad walked = walkUsbRoad(world, output, waitScale, "TAV0000001");
            report = walked.report;
            labels = writeLabels({walked.label}, {"label-1.png"}, output);
        }
        const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::cout << tests::tools::readFileText(output / "summary.txt") << "printed labels:\n";
        for (const std::string& label : labels)
            std::cout << "  " << label << '\n';
        std::printf("the road took %.1f s with %s waits\n", seconds, waitScale ? "short" : "real");
        return report.end.exitStatus == 0 ? 0 : 1;
    } catch (const std::exception& error) {
        std::cerr << "the road stopped: " << error.what() << '\n';
        return 1;
    }
}
