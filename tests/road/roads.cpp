#include "roads.h"

#include <algorithm>
#include <fstream>
#include <iomanip>

namespace tavrin::road {

void acceptTermsAndContinue(ProgramUnderTest& installer)
{
    installer.waitForText(shown::welcomeTitle);
    installer.click(shown::acceptTerms);
    installer.click("Next");
}

RoadReport walkToConnectionPage(RoadWorld& world, const std::filesystem::path& outputFolder,
                                std::optional<double> waitScale)
{
    world.plugInPrinter();
    ProgramUnderTest installer(world.installerLaunch(outputFolder, waitScale));
    acceptTermsAndContinue(installer);
    installer.waitForText(shown::connectionPage);
    const LatencyFigures latency = installer.latency();
    installer.click("Cancel");
    return reportOf(installer, installer.waitForExit(), latency);
}

RoadReport reportOf(ProgramUnderTest& installer, const ProgramEnd& end, const LatencyFigures& latency)
{
    RoadReport report{end, latency, installer.outputFolder() / "log.txt", {}};
    for (const auto& entry : std::filesystem::directory_iterator(installer.pagesFolder())) {
        if (entry.path().extension() == ".png")
            report.pictures.push_back(entry.path());
    }
    std::sort(report.pictures.begin(), report.pictures.end());
    std::ofstream summary(installer.outputFolder() / "summary.txt");
    summary << std::fixed << std::setprecision(3) << "exit status: " << end.exitStatus << (end.termSignal ? " (signal " + std::to_string(end.termSignal) + ")" : "")
            << "\nevent-loop lateness over " << latency.ticks << " ticks of 1 ms: median " << latency.medianMs
            << " ms, p99 " << latency.p99Ms << " ms, worst " << latency.worstMs << " ms (at " << latency.worstAtMs / 1000.0
            << " s)\nlog: " << report.log.string()
            << "\npictures:\n";
    for (const auto& picture : report.pictures)
        summary << "  " << picture.string() << '\n';
    return report;
}

} // namespace tavrin::road
