// A system bus that takes one program's connections and never answers them: a Unix socket
// that listens and reads nothing from that program. Any other program's connection is closed
// at once, so the tools it starts (CUPS's, which look for network printers through the bus)
// fail fast instead of waiting. Point the program at it with DBUS_SYSTEM_BUS_ADDRESS
// (address()) before its first connection.
#pragma once

#include <filesystem>
#include <string>
#include <thread>

namespace tests::cups {

class SilentSystemBus {
public:
    // The socket at `path` (under 108 bytes), holding the connections of processes whose
    // program is `heldProgram`. Throws std::runtime_error.
    SilentSystemBus(std::filesystem::path path, std::filesystem::path heldProgram);
    ~SilentSystemBus();
    SilentSystemBus(const SilentSystemBus&) = delete;
    SilentSystemBus& operator=(const SilentSystemBus&) = delete;

    // "unix:path=...", the value for DBUS_SYSTEM_BUS_ADDRESS.
    std::string address() const { return "unix:path=" + path_.string(); }

private:
    void takeConnections() const;

    std::filesystem::path path_;
    std::filesystem::path heldProgram_;
    int listener_ = -1;
    std::thread taker_;
};

} // namespace tests::cups