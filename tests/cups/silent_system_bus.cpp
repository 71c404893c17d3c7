/*
 * The constructor binds and listens before it starts the thread, so a client can connect as soon
 * as the object exists. The thread sorts connections by the peer's executable until the
 * destructor's shutdown makes accept4 fail. The path and the descriptor are set before the thread
 * starts and stay unchanged until it is joined, so they need no lock.
 */
#include "cups/silent_system_bus.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace tests::cups {

// canonical() resolves links, because /proc/PID/exe names the resolved file; it throws if the
// program does not exist.
SilentSystemBus::SilentSystemBus(std::filesystem::path path, std::filesystem::path heldProgram)
    : path_(std::move(path)), heldProgram_(std::filesystem::canonical(heldProgram))
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path_.string().size() >= sizeof address.sun_path)
        throw std::runtime_error("socket path too long: " + path_.string());
    std::strcpy(address.sun_path, path_.c_str());
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0) {
        // Saved before close, which may change errno.
        const std::string reason = std::strerror(errno);
        if (listener_ >= 0)
            ::close(listener_);
        throw std::runtime_error("cannot listen on " + path_.string() + ": " + reason);
    }
    taker_ = std::thread([this] { takeConnections(); });
}

SilentSystemBus::~SilentSystemBus()
{
    ::shutdown(listener_, SHUT_RDWR);
    // Joined before the close, so the thread never calls accept4 on a descriptor number that has
    // been reused.
    taker_.join();
    ::close(listener_);
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

// Returns when the listener is shut down; the held connections close then.
void SilentSystemBus::takeConnections() const
{
    std::vector<int> held;
    for (;;) {
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // If the peer's program cannot be read, the path is empty, matches nothing and the
        // connection is closed.
        ucred peer{};
        socklen_t length = sizeof peer;
        std::error_code error;
        const bool fromHeldProgram =
            ::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
            std::filesystem::read_symlink("/proc/" + std::to_string(peer.pid) + "/exe", error) == heldProgram_;
        if (fromHeldProgram)
            held.push_back(connection);
        else
            ::close(connection);
    }
    for (const int connection : held)
        ::close(connection);
}

} // namespace tests::cups
