#pragma once
// What the installer meets on a road: the simulated printer's USB bus (this process holds it;
// the program inherits it) and a private CUPS scheduler whose clients the program is pointed at.
// The process must run on the simulated bus (tests/usbsim/run_on_simulated_bus.sh) and as root
// (the scheduler).
//
//   RoadWorld world;
//   world.plugInPrinter();
//   ProgramUnderTest installer(world.installerLaunch(folder, RoadWorld::shortWaits));

#include "program_under_test.h"

#include <private_cupsd.h>
#include <usb_simulator.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tavrin::road {

class RoadWorld {
public:
    // The factor for the installer's timed pauses on roads that need not wait in real time.
    static constexpr double shortWaits = 0.01;

    // Why a road cannot run in this process (not on the simulated bus, not root); nothing when it can.
    static std::optional<std::string> unavailableReason();

    // `cupsd` configures the private scheduler (the filters it holds, what it passes to backends).
    explicit RoadWorld(testing::CupsdOptions cupsd = {});
    ~RoadWorld();

    usbsim::UsbSimulator& bus() { return *bus_; }
    testing::PrivateCupsd& cupsd() { return *cupsd_; }
    // The printer as it comes from the box: answers over USB, not on a network yet.
    usbsim::PrinterId plugInPrinter(const usbsim::PrinterConfig& config = {});

    // Starting the built installer (the build tree's bundle) against this world; `waitScale`
    // unset gives real waits.
    LaunchOptions installerLaunch(const std::filesystem::path& outputFolder, std::optional<double> waitScale) const;

private:
    std::unique_ptr<usbsim::UsbSimulator> bus_;
    std::unique_ptr<testing::PrivateCupsd> cupsd_;
};

} // namespace tavrin::road
