#include "road_world.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace tavrin::road {

std::optional<std::string> RoadWorld::unavailableReason()
{
    if (!usbsim::UsbSimulator::available())
        return "not on the simulated USB bus: run under tests/usbsim/run_on_simulated_bus.sh";
    if (::geteuid() != 0)
        return "needs root: the private CUPS scheduler runs as root and starts filters as user lp";
    return std::nullopt;
}

testing::CupsdOptions RoadWorld::usbBackendScheduler()
{
    testing::CupsdOptions options;
    options.simulatedUsb = true;
    return options;
}

namespace {

// The bus's socket: it listens, and answerNobody takes the connections.
int listenWithoutAnswering(const std::filesystem::path& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.string().size() >= sizeof address.sun_path)
        throw std::runtime_error("socket path too long: " + path.string());
    std::strcpy(address.sun_path, path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 16) != 0) {
        const std::string reason = std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        throw std::runtime_error("cannot listen on " + path.string() + ": " + reason);
    }
    return fd;
}

// Takes every connection to the bus: the installer's stay open and unanswered until the world
// ends, every other program's is closed at once. Returns when the listener is shut down.
void answerNobody(int listener)
{
    std::vector<int> held;
    const std::filesystem::path installer = std::filesystem::canonical(TAVRIN_INSTALLER_PROGRAM);
    for (;;) {
        const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        ucred peer{};
        socklen_t length = sizeof peer;
        std::error_code error;
        const bool fromInstaller =
            ::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
            std::filesystem::read_symlink("/proc/" + std::to_string(peer.pid) + "/exe", error) == installer;
        if (fromInstaller)
            held.push_back(connection);
        else
            ::close(connection);
    }
    for (const int connection : held)
        ::close(connection);
}

} // namespace

RoadWorld::RoadWorld(testing::CupsdOptions cupsd)
    : bus_(std::make_unique<usbsim::UsbSimulator>()),
      cupsd_(std::make_unique<testing::PrivateCupsd>(std::move(cupsd))),
      network_(std::make_unique<testing::LoopbackPrinter>()),
      serviceTools_(cupsd_->writeSystemctlStandIn()),
      silentBus_(cupsd_->root() / "silent-system-bus"),
      silentBusFd_(listenWithoutAnswering(silentBus_)),
      silentBusAnswerer_(answerNobody, silentBusFd_)
{
}

RoadWorld::~RoadWorld()
{
    ::shutdown(silentBusFd_, SHUT_RDWR);
    silentBusAnswerer_.join();
    ::close(silentBusFd_);
    std::filesystem::remove(silentBus_);
}

usbsim::PrinterId RoadWorld::plugInPrinter(const usbsim::PrinterConfig& config) { return bus_->addPrinter(config); }

LaunchOptions RoadWorld::installerLaunch(const std::filesystem::path& outputFolder, std::optional<double> waitScale) const
{
    std::vector<std::string> environment = cupsd_->clientEnvironment().entries();
    const char* path = std::getenv("PATH");
    environment.push_back("PATH=" + serviceTools_.string() + ":" + (path ? path : "/usr/bin:/bin"));
    environment.push_back("CUPS_SERVERBIN=" + (cupsd_->root() / "bin").string());
    environment.push_back("DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + silentBus_.string());
    return {.program = TAVRIN_INSTALLER_PROGRAM,
            .outputFolder = outputFolder,
            .arguments = {},
            .environment = std::move(environment),
            .waitScale = waitScale};
}

} // namespace tavrin::road
