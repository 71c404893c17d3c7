#include "cups/loopback_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace tests::cups {
namespace {

std::string loopbackAddress(std::uint32_t host)
{
    in_addr address{};
    address.s_addr = htonl((127U << 24) | host);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

// A listening socket, or -1 with errno set.
int listenOn(const std::string& address, std::uint16_t port, int backlog, int receiveBufferBytes)
{
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1 || (ntohl(where.sin_addr.s_addr) >> 24) != 127U) {
        errno = EINVAL; // loopback only: a test printer never listens on a real network
        return -1;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // A previous run's connections in TIME_WAIT must not block the address; a live listener
    // on the same address and port still does.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (receiveBufferBytes > 0) {
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes);
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0 || ::listen(fd, backlog) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

} // namespace

int listenOnLoopback(std::optional<std::string> address, std::uint16_t port, int backlog, int receiveBufferBytes,
                     std::string& chosen)
{
    int fd = -1;
    if (address) {
        chosen = *address;
        fd = listenOn(chosen, port, backlog, receiveBufferBytes);
    } else {
        // 127.0.0.1 and 127.255.255.255 stay out; process ids are unique among the tests
        // running at one time, so the first try nearly always succeeds.
        constexpr std::uint32_t hosts = 0xFFFFFDU;
        auto host = static_cast<std::uint32_t>(::getpid()) % hosts;
        for (int attempt = 0; attempt < 512 && fd < 0; ++attempt, host = (host + 1) % hosts) {
            chosen = loopbackAddress(host + 2);
            fd = listenOn(chosen, port, backlog, receiveBufferBytes);
            if (fd < 0 && errno != EADDRINUSE)
                break;
        }
    }
    if (fd < 0) {
        throw std::runtime_error("cannot listen on " + chosen + ":" + std::to_string(port) + ": " +
                                 std::strerror(errno));
    }
    return fd;
}

} // namespace tests::cups