// Walks a road through the real installer against the simulated printer and a private
// scheduler, and leaves a picture of every page as it was shown, the installer's log and a
// summary. Run it on the simulated bus, as root:
//
//   run_on_simulated_bus.sh tavrin-road [--out DIR] [--short-waits] [ROAD]
//
// Roads: "connection" (the default): a printer that answers, the terms accepted, Next, the
// connection page, Cancel.

#include "roads.h"

#include <cstdio>
#include <cstring>
#include <iostream>

using namespace tavrin::road;

int main(int argc, char* argv[])
{
    std::filesystem::path output = "road";
    std::optional<double> waitScale;
    std::string road = "connection";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc)
            output = argv[++i];
        else if (std::strcmp(argv[i], "--short-waits") == 0)
            waitScale = RoadWorld::shortWaits;
        else if (argv[i][0] != '-')
            road = argv[i];
        else {
            std::cerr << "usage: " << argv[0] << " [--out DIR] [--short-waits] [connection]\n";
            return 2;
        }
    }
    if (road != "connection") {
        std::cerr << "unknown road \"" << road << "\"; the installer's road goes as far as \"connection\"\n";
        return 2;
    }
    if (const auto reason = RoadWorld::unavailableReason()) {
        std::cerr << *reason << '\n';
        return 1;
    }
    try {
        RoadWorld world;
        const RoadReport report = walkToConnectionPage(world, std::filesystem::absolute(output), waitScale);
        std::cout << readOutputFile(report.log.parent_path() / "summary.txt");
        return report.end.exitStatus == 0 ? 0 : 1;
    } catch (const std::exception& error) {
        std::cerr << "the road stopped: " << error.what() << '\n';
        return 1;
    }
}
