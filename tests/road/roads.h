#pragma once
// The roads through the installer that both the road tests and the demo walk, and the texts
// by which a user knows where they are.

#include "road_world.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::road {

namespace shown {
inline const std::string welcomeTitle = "Let's set up your Tavrin Portable Printer";
inline const std::string acceptTerms = "I accept";
inline const std::string lookingForPrinter = "Looking for printer...";
inline const std::string connectInstruction = "Please connect your Tavrin Portable Printer to your computer now.";
// The connection page: its question.
inline const std::string connectionPage = "Would you like to set this up for wired or wireless printing?";
} // namespace shown

// What a walked road leaves: the program's end, its lateness, and where its log and pictures are.
struct RoadReport {
    ProgramEnd end;
    LatencyFigures latency;
    std::filesystem::path log;
    std::vector<std::filesystem::path> pictures;
};

// The welcome page's terms accepted and Next pressed.
void acceptTermsAndContinue(ProgramUnderTest& installer);

// The road as far as the installer goes: a printer that answers, the terms accepted, Next,
// the connection page, Cancel.
RoadReport walkToConnectionPage(RoadWorld& world, const std::filesystem::path& outputFolder,
                                std::optional<double> waitScale);

// The report of a program that has ended; also written to "summary.txt" in its output folder.
RoadReport reportOf(ProgramUnderTest& installer, const ProgramEnd& end, const LatencyFigures& latency);

} // namespace tavrin::road
