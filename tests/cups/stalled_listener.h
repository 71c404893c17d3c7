// A printer port that never completes a connection: it listens on a loopback address, port
// 9100 by default, never accepts, and fills its own accept queue at the start, so that a
// client's connection attempt stays unanswered until the client gives up.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tests::cups {

class StalledListener {
public:
    // Address as for LoopbackPrinter. Throws std::runtime_error.
    explicit StalledListener(std::optional<std::string> address = std::nullopt, std::uint16_t port = 9100);
    ~StalledListener();
    StalledListener(const StalledListener&) = delete;
    StalledListener& operator=(const StalledListener&) = delete;

    const std::string& address() const { return address_; }

private:
    std::string address_;
    int listenFd_ = -1;
    std::vector<int> fillers_; // the connections that keep the accept queue full
};

} // namespace tests::cups