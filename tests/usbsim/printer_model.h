#pragma once
// The simulated printer's firmware: parses the host's bulk OUT transfers (query and settings
// write), keeps the network state, queues what the printer says on its IN endpoint and keeps
// every other transfer that arrives between commands as print data.
// Pure logic with no USB or threading of its own; UsbSimulator serialises every call.

#include "usbsim/usb_simulator.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace tests::usbsim {

class PrinterModel {
public:
    using Clock = std::chrono::steady_clock;

    explicit PrinterModel(PrinterBehaviour behaviour);

    void receive(const std::string& transfer, Clock::time_point now);
    // The next piece of what the printer has to say, at most `capacity` bytes; nothing when
    // it is silent. A zero-length queued transfer comes out as "".
    std::optional<std::string> send(std::size_t capacity);
    bool hasOutput() const { return !output_.empty(); }
    void dropOutput() { output_.clear(); }

    PrinterBehaviour& behaviour(Clock::time_point now); // pending join applied
    const std::vector<SettingsWrite>& settingsWrites() const { return writes_; }
    int queries() const { return queries_; }
    const std::string& printData() const { return printData_; }
    void clearRecord();

private:
    enum class Step {
        idle,
        begin,
        wifi,
        ssidLength,
        ssid,
        passwordLength,
        password,
        mode,
        addressBlock,
        ipLength,
        ip,
        maskLength,
        mask,
        gatewayLength,
        gateway,
        end,
    };
    struct PendingJoin {
        Clock::time_point at;
        NetworkState state;
    };

    void parseWrite(const std::string& transfer, Clock::time_point now);
    void finishWrite(Clock::time_point now);
    void applyJoin(Clock::time_point now);

    PrinterBehaviour behaviour_;
    std::deque<std::string> output_;
    Step step_ = Step::idle;
    std::size_t expectedLength_ = 0;
    SettingsWrite current_;
    std::vector<SettingsWrite> writes_;
    std::optional<PendingJoin> join_;
    int queries_ = 0;
    std::string printData_;
};

} // namespace tests::usbsim