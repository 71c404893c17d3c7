/*
 * Runs one poll loop on a background thread that accepts connections and collects what each sends
 * as a job, in the order of accepting. Callers share the jobs and the two flags with that thread
 * under mutex_. setReading() and the destructor change a flag and then write to the eventfd,
 * because poll has no time-out and would not look at the flags otherwise. In the other direction
 * the thread notifies changed_ when a job is added or completed, which wakes the waiting methods.
 */
#include "cups/loopback_printer.h"

#include "cups/loopback_socket.h"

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

namespace tests::cups {

LoopbackPrinter::LoopbackPrinter(std::optional<std::string> address, std::uint16_t port, int receiveBufferBytes)
    : port_(port)
{
    listenFd_ = listenOnLoopback(std::move(address), port_, 16, receiveBufferBytes, address_);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // The destructor does not run when the constructor throws, so the listening socket has to be
    // closed here.
    if (wakeFd_ < 0) {
        ::close(listenFd_);
        throw std::runtime_error("eventfd failed");
    }
    thread_ = std::thread([this] { run(); });
}

LoopbackPrinter::~LoopbackPrinter()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake();
    // The thread polls both descriptors, so it must have ended before they are closed.
    thread_.join();
    ::close(listenFd_);
    ::close(wakeFd_);
}

std::string LoopbackPrinter::deviceUri() const { return "socket://" + address_ + ":" + std::to_string(port_); }

void LoopbackPrinter::setReading(bool reading)
{
    {
        std::lock_guard lock(mutex_);
        reading_ = reading;
    }
    wake();
}

std::optional<PrinterJob> LoopbackPrinter::waitForJob(std::size_t index, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, timeout, [&] { return index < jobs_.size() && jobs_[index].complete; })) {
        return std::nullopt;
    }
    return jobs_[index];
}

bool LoopbackPrinter::waitForConnections(std::size_t count, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return jobs_.size() >= count; });
}

std::vector<PrinterJob> LoopbackPrinter::jobs() const
{
    std::lock_guard lock(mutex_);
    return jobs_;
}

void LoopbackPrinter::wake()
{
    const std::uint64_t one = 1;
    // A non-blocking eventfd write fails only when the counter is full, and then poll is due to
    // return anyway.
    [[maybe_unused]] const auto written = ::write(wakeFd_, &one, sizeof one);
}

void LoopbackPrinter::readFrom(Connection& connection, bool& open)
{
    std::uint8_t buffer[65536];
    const ssize_t n = ::recv(connection.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    // Nothing was taken from the socket; the next poll reports it again if bytes are there.
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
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

void LoopbackPrinter::run()
{
    std::vector<Connection> connections;
    for (;;) {
        bool reading;
        {
            std::lock_guard lock(mutex_);
            if (stopping_)
                break;
            reading = reading_;
        }
        std::vector<pollfd> fds{{wakeFd_, POLLIN, 0}, {listenFd_, POLLIN, 0}};
        // A connection left out of the poll set is not read, so its buffers fill and TCP holds the
        // sender back. The listening socket stays in the set either way.
        if (reading) {
            for (const auto& connection : connections)
                fds.push_back({connection.fd, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[0].revents != 0) {
            std::uint64_t count;
            // One read sets the counter to zero however many wakes came. Left unread, it would
            // make every later poll return at once.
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
        // Entries 0 and 1 are the eventfd and the listener. A connection accepted just now is not
        // in fds yet and is read from the next pass on.
        for (std::size_t i = 2; i < fds.size(); ++i) {
            if (fds[i].revents == 0)
                continue;
            // Looked up by descriptor because an erase shifts the positions. Accepting comes
            // before reading in a pass, so a number closed here cannot belong to a new connection
            // while fds still lists it.
            auto connection = std::find_if(connections.begin(), connections.end(),
                                           [&](const Connection& c) { return c.fd == fds[i].fd; });
            bool open = true;
            readFrom(*connection, open);
            if (!open)
                connections.erase(connection);
        }
    }
    for (const auto& connection : connections)
        ::close(connection.fd);
}

} // namespace tests::cups
