// A stand-in for the printer's raw TCP port: listens on a loopback address, port 9100 by
// default, and keeps the bytes of each connection as one job, the way a socket printer sees a
// print job. A background thread accepts and reads; the tests wait for jobs by index.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tests::cups {

struct PrinterJob {
    std::vector<std::uint8_t> bytes;
    std::chrono::steady_clock::time_point connectedAt;
    std::chrono::steady_clock::time_point lastByteAt; // connectedAt until a byte arrives
    bool complete = false;                            // the sender has closed the connection
};

class LoopbackPrinter {
public:
    static constexpr std::uint16_t rawPort = 9100;

    // Listens on `address`:`port`. With no address, picks one of 127.0.0.0/8 that no other
    // process is listening on at that port, starting from one derived from the process id, so
    // that tests running side by side each get their own. A small `receiveBufferBytes` (0: the
    // system's default) lets a printer that does not read stop a sender within a few kilobytes,
    // as a real printer's small buffer does. Throws std::runtime_error.
    explicit LoopbackPrinter(std::optional<std::string> address = std::nullopt, std::uint16_t port = rawPort,
                             int receiveBufferBytes = 0);
    ~LoopbackPrinter();
    LoopbackPrinter(const LoopbackPrinter&) = delete;
    LoopbackPrinter& operator=(const LoopbackPrinter&) = delete;

    const std::string& address() const { return address_; }
    std::uint16_t port() const { return port_; }
    // The CUPS device URI of this printer, in the form the installer gives a Wi-Fi queue.
    std::string deviceUri() const;

    // While not reading, connections are accepted but their bytes are left unread, as with a
    // printer that is busy or stuck: the sender blocks once the socket buffers are full.
    void setReading(bool reading);

    // The job at `index` (0 = the first connection) once its connection has closed; nothing at
    // the time-out.
    std::optional<PrinterJob> waitForJob(std::size_t index, std::chrono::milliseconds timeout);
    // True once `count` connections have been accepted, complete or not.
    bool waitForConnections(std::size_t count, std::chrono::milliseconds timeout);
    std::vector<PrinterJob> jobs() const;

private:
    struct Connection {
        int fd;
        std::size_t job;
    };
    void run();
    void wake();
    void readFrom(Connection& connection, bool& open);

    std::string address_;
    std::uint16_t port_;
    int listenFd_ = -1;
    int wakeFd_ = -1; // eventfd: stop, or reading switched on

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<PrinterJob> jobs_;
    bool reading_ = true;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace tests::cups