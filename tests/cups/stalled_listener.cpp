#include "cups/stalled_listener.h"

#include "cups/loopback_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace tests::cups {

namespace {

// True when a connection from `fd` to the listener completed within `timeoutMs`.
bool connects(int fd, const sockaddr_in& where, int timeoutMs)
{
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0)
        return true;
    pollfd wait{fd, POLLOUT, 0};
    if (::poll(&wait, 1, timeoutMs) != 1)
        return false;
    int error = 0;
    socklen_t length = sizeof error;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
    return error == 0;
}

} // namespace

StalledListener::StalledListener(std::optional<std::string> address, std::uint16_t port)
{
    // With a backlog of 0 the kernel still queues one finished connection; once the queue is
    // full, it drops the handshake of every further client, which then retries until it gives up.
    listenFd_ = listenOnLoopback(std::move(address), port, 0, 0, address_);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    ::inet_pton(AF_INET, address_.c_str(), &where.sin_addr);
    for (int filler = 0; filler < 8; ++filler) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            break;
        if (!connects(fd, where, 200)) {
            ::close(fd);
            return; // the queue is full: the next client waits too
        }
        fillers_.push_back(fd);
    }
    for (int fd : fillers_)
        ::close(fd);
    ::close(listenFd_);
    throw std::runtime_error("the accept queue of " + address_ + " does not fill up");
}

StalledListener::~StalledListener()
{
    for (int fd : fillers_)
        ::close(fd);
    ::close(listenFd_);
}

} // namespace tests::cups