#include "loopback_printer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tavrin::testing {
namespace {

std::string loopbackAddress(std::uint32_t host) {
    in_addr address{};
    address.s_addr = htonl((127U << 24) | host);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

// A listening socket, or -1 with errno set.
int listenOn(const std::string& address, std::uint16_t port, int receiveBufferBytes) {
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1 ||
        (ntohl(where.sin_addr.s_addr) >> 24) != 127U) {
        errno = EINVAL;  // loopback only: a test printer never listens on a real network
        return -1;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // A previous run's connections in TIME_WAIT must not block the address; a live listener
    // on the same address and port still does.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Set before listen(), so that accepted connections inherit it and announce a small window.
    if (receiveBufferBytes > 0) {
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes);
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0 || ::listen(fd, 16) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

}  // namespace

LoopbackPrinter::LoopbackPrinter(std::optional<std::string> address, std::uint16_t port, int receiveBufferBytes)
    : port_(port) {
    if (address) {
        address_ = *address;
        listenFd_ = listenOn(address_, port_, receiveBufferBytes);
    } else {
        // 127.0.0.1 and 127.255.255.255 stay out; process ids are unique among the tests
        // running at one time, so the first try nearly always succeeds.
        constexpr std::uint32_t hosts = 0xFFFFFDU;
        auto host = static_cast<std::uint32_t>(::getpid()) % hosts;
        for (int attempt = 0; attempt < 512 && listenFd_ < 0; ++attempt, host = (host + 1) % hosts) {
            address_ = loopbackAddress(host + 2);
            listenFd_ = listenOn(address_, port_, receiveBufferBytes);
            if (listenFd_ < 0 && errno != EADDRINUSE) break;
        }
    }
    if (listenFd_ < 0) {
        throw std::runtime_error("loopback printer cannot listen on " + address_ + ":" + std::to_string(port_) +
                                 ": " + std::strerror(errno));
    }
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) {
        ::close(listenFd_);
        throw std::runtime_error("eventfd failed");
    }
    thread_ = std::thread([this] { run(); });
}

LoopbackPrinter::~LoopbackPrinter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake();
    thread_.join();
    ::close(listenFd_);
    ::close(wakeFd_);
}

std::string LoopbackPrinter::deviceUri() const {
    return "socket://" + address_ + ":" + std::to_string(port_) + "/?snmp=false";
}

void LoopbackPrinter::setReading(bool reading) {
    {
        std::lock_guard lock(mutex_);
        reading_ = reading;
    }
    wake();
}

std::optional<PrinterJob> LoopbackPrinter::waitForJob(std::size_t index, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, timeout, [&] { return index < jobs_.size() && jobs_[index].complete; })) {
        return std::nullopt;
    }
    return jobs_[index];
}

bool LoopbackPrinter::waitForConnections(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return jobs_.size() >= count; });
}

std::vector<PrinterJob> LoopbackPrinter::jobs() const {
    std::lock_guard lock(mutex_);
    return jobs_;
}

void LoopbackPrinter::wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wakeFd_, &one, sizeof one);
}

void LoopbackPrinter::readFrom(Connection& connection, bool& open) {
    std::uint8_t buffer[65536];
    const ssize_t n = ::recv(connection.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    {
        std::lock_guard lock(mutex_);
        PrinterJob& job = jobs_[connection.job];
        if (n > 0) {
            job.bytes.insert(job.bytes.end(), buffer, buffer + n);
            job.lastByteAt = std::chrono::steady_clock::now();
            return;
        }
        // End of the stream, or the sender reset the connection (a cancelled job): either way
        // the job holds all it will ever get.
        job.complete = true;
        open = false;
    }
    ::close(connection.fd);
    changed_.notify_all();
}

void LoopbackPrinter::run() {
    std::vector<Connection> connections;
    for (;;) {
        bool reading;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) break;
            reading = reading_;
        }
        std::vector<pollfd> fds{{wakeFd_, POLLIN, 0}, {listenFd_, POLLIN, 0}};
        if (reading) {
            for (const auto& connection : connections) fds.push_back({connection.fd, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents != 0) {
            std::uint64_t count;
            [[maybe_unused]] const auto drained = ::read(wakeFd_, &count, sizeof count);
        }
        if (fds[1].revents != 0) {
            const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                std::lock_guard lock(mutex_);
                PrinterJob job;
                job.connectedAt = job.lastByteAt = std::chrono::steady_clock::now();
                jobs_.push_back(std::move(job));
                connections.push_back({fd, jobs_.size() - 1});
            }
            changed_.notify_all();
        }
        for (std::size_t i = 2; i < fds.size(); ++i) {
            if (fds[i].revents == 0) continue;
            auto connection = std::find_if(connections.begin(), connections.end(),
                                           [&](const Connection& c) { return c.fd == fds[i].fd; });
            bool open = true;
            readFrom(*connection, open);
            if (!open) connections.erase(connection);
        }
    }
    for (const auto& connection : connections) ::close(connection.fd);
}

}  // namespace tavrin::testing
