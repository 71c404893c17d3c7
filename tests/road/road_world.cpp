/*
 * Sets up what one installer run needs and hands it over as launch options. Constructing the world
 * creates the bus, the scheduler, the listener and the silent system bus; installerLaunch() then
 * points the program at them through its environment. unavailableReason() belongs before the
 * constructor, as the callers do it.
 */
#include "road/road_world.h"

#include <cstdlib>
#include <unistd.h>

namespace tests::road {

std::optional<std::string> RoadWorld::unavailableReason()
{
    if (!usbsim::UsbSimulator::available())
        return "not on the simulated USB bus: run under tests/usbsim/run_on_simulated_bus.sh";
    if (::geteuid() != 0)
        return "needs root: the private CUPS scheduler runs as root and starts filters as user lp";
    return std::nullopt;
}

cups::CupsdOptions RoadWorld::usbBackendScheduler()
{
    cups::CupsdOptions options;
    options.simulatedUsb = true;
    return options;
}

// The scheduler has to exist before the last two members, which are made from it and its root
// folder. Members are built in the order the class declares them, so keep that order there too.
RoadWorld::RoadWorld(cups::CupsdOptions cupsd)
    : bus_(std::make_unique<usbsim::UsbSimulator>()), cupsd_(std::make_unique<cups::PrivateCupsd>(std::move(cupsd))),
      network_(std::make_unique<cups::LoopbackPrinter>()), serviceTools_(cupsd_->writeSystemctlStandIn()),
      systemBus_(
          std::make_unique<cups::SilentSystemBus>(cupsd_->root() / "silent-system-bus", TAVRIN_INSTALLER_PROGRAM))
{}

RoadWorld::~RoadWorld() = default;

usbsim::PrinterId RoadWorld::plugInPrinter(const usbsim::PrinterConfig& config) { return bus_->addPrinter(config); }

LaunchOptions RoadWorld::installerLaunch(const std::filesystem::path& outputFolder,
                                         std::optional<double> waitScale) const
{
    std::vector<std::string> environment = cupsd_->clientEnvironment().entries();
    const char* path = std::getenv("PATH");
    environment.push_back("PATH=" + serviceTools_.string() + ":" + (path ? path : "/usr/bin:/bin"));
    environment.push_back("CUPS_SERVERBIN=" + (cupsd_->root() / "bin").string());
    environment.push_back("DBUS_SYSTEM_BUS_ADDRESS=" + systemBus_->address());
    return {.program = TAVRIN_INSTALLER_PROGRAM,
            .outputFolder = outputFolder,
            .arguments = {},
            .environment = std::move(environment),
            .waitScale = waitScale};
}

} // namespace tests::road
