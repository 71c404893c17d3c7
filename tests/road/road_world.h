#pragma once
// What the installer meets on a road: the simulated printer's USB bus (this process holds it;
// the program inherits it), a private CUPS scheduler whose clients the program is pointed at,
// and the printer's place on the network, a listener on a loopback address. The process must
// run on the simulated bus (tests/usbsim/run_on_simulated_bus.sh) and as root (the scheduler).
//
//   RoadWorld world;
//   world.plugInPrinter();
//   ProgramUnderTest installer(world.installerLaunch(folder, RoadWorld::shortWaits));
//
// The program's install script runs against the private scheduler too: its filter folder is the
// scheduler's ServerBin (CUPS_SERVERBIN), and the `systemctl` it finds first restarts that
// scheduler. The program's system bus takes its connections and never answers, so it finds no
// Wi-Fi network of the machine, and its window must stay live meanwhile. Other programs (the
// CUPS tools the installer runs, which look for network printers through the bus) find a bus
// that hangs up at once: a tool that waited for the bus would hold up the road, not the window.

#include "cups/loopback_printer.h"
#include "cups/private_cupsd.h"
#include "cups/silent_system_bus.h"
#include "road/program_under_test.h"
#include "usbsim/usb_simulator.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tests::road {

class RoadWorld {
public:
    // The factor for the installer's timed pauses on roads that need not wait in real time.
    static constexpr double shortWaits = 0.01;

    // Why a road cannot run in this process (not on the simulated bus, not root); nothing when it can.
    static std::optional<std::string> unavailableReason();

    // A scheduler whose queues reach the simulated printer through CUPS's own usb backend.
    static cups::CupsdOptions usbBackendScheduler();

    // `cupsd` configures the private scheduler (the filters it holds, what it passes to backends).
    explicit RoadWorld(cups::CupsdOptions cupsd = {});
    ~RoadWorld();

    usbsim::UsbSimulator& bus() { return *bus_; }
    cups::PrivateCupsd& cupsd() { return *cupsd_; }
    // The printer's raw port on the network: 127.0.0.x:9100, x of this process's own.
    cups::LoopbackPrinter& network() { return *network_; }
    // The printer as it comes from the box: answers over USB, not on a network yet.
    usbsim::PrinterId plugInPrinter(const usbsim::PrinterConfig& config = {});

    // Starting the built installer (the build tree's bundle) against this world; `waitScale`
    // unset gives real waits.
    LaunchOptions installerLaunch(const std::filesystem::path& outputFolder, std::optional<double> waitScale) const;

private:
    std::unique_ptr<usbsim::UsbSimulator> bus_;
    std::unique_ptr<cups::PrivateCupsd> cupsd_;
    std::unique_ptr<cups::LoopbackPrinter> network_;
    std::filesystem::path serviceTools_;
    std::unique_ptr<cups::SilentSystemBus> systemBus_;
};

} // namespace tests::road