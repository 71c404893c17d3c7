#pragma once
// A simulated label printer on a simulated USB bus, for tests that use the real libusb.
//
// umockdev emulates sysfs, udev and the usbdevfs ioctls of the printer's device node; this
// class answers those ioctls as the printer would: descriptors, serial number string, claim
// and release (with an optional kernel printer driver holding interface 0), and bulk transfers
// carrying the network-settings query and settings write.
//
// How a test program must be run
//   * Create one UsbSimulator before the process's first libusb call and keep it alive until
//     the last libusb call has returned (libusb reads the bus at libusb_init).
//   * The program must run under `umockdev-wrapper <program>`, which preloads umockdev's
//     library. When it is not (UsbSimulator::available() is false), the program prints why
//     and exits with UsbSimulator::skipExitCode (77); CTest reports that as skipped.
//   * Register the program with the CMake function from tests/usbsim/CMakeLists.txt:
//         tavrin_add_usbsim_test(<target> [GTEST] [LABELS l...] [TIMEOUT s])
//     It links tavrin_usbsim, runs the program under umockdev-wrapper, sets
//     SKIP_RETURN_CODE 77 and the ASAN_OPTIONS a sanitized build needs (umockdev's library
//     comes first in the preload list, ahead of the ASan runtime). With GTEST each test case
//     becomes its own CTest test.
//   * Qt Test programs: create the UsbSimulator in main() before QTest::qExec (or in
//     initTestCase()), on the main thread; the device link may run on any thread.
//
// Threads: the simulated printer answers on umockdev's own worker thread. Every public
// method may be called from any thread at any time, also while a transfer is under way;
// a change takes effect for the next transfer (a read already waiting on a silent printer
// completes as soon as the printer has something to say).
//
// Bulk timeouts run on real time: a printer with IdleReads::never makes each read wait its
// full 5000 ms. Prefer IdleReads::zeroLength (instant empty reads) for "no answer".

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::usbsim {

// What the printer reports in its settings line
// "<ssid>,<field2>,<field3>,<dhcp 1|0>,<connected 1|0>,<ip>,<mask>,<gateway>\r\n".
struct NetworkState {
    std::string ssid;
    bool dhcp = true;
    bool connected = false;
    std::string ipAddress = "0.0.0.0";
    std::string subnetMask;
    std::string gateway;
};

// After a settings write, the printer takes the written settings (not connected, address
// "0.0.0.0") and, `delay` after the write's last transfer, reports connected = true with
// `ipAddress` (empty: the written static address), `subnetMask` and `gateway` (empty: the
// written ones, if any).
struct JoinPlan {
    std::chrono::milliseconds delay{0};
    std::string ipAddress;
    std::string subnetMask;
    std::string gateway;
};

// What a bulk IN transfer gets when the printer has nothing to say.
enum class IdleReads {
    zeroLength, // completes at once with 0 bytes
    never,      // stays pending until libusb gives up (5000 ms) or the printer has data
};

// How the printer behaves; may be changed while the test runs (UsbSimulator::modify).
struct PrinterBehaviour {
    bool answersQuery = true;
    // The transfers that answer a query, one string per IN transfer (bytes, NULs allowed;
    // "" is a zero-length transfer). Unset: the settings line built from the network state,
    // as one transfer. A transfer longer than the read asks for is delivered in pieces.
    std::optional<std::vector<std::string>> queryReply;
    bool answersSettingsWrite = true;
    std::vector<std::string> settingsWriteAnswer{"OK\r\n"};
    std::optional<JoinPlan> join; // unset: written settings are kept, never connected
    IdleReads idleReads = IdleReads::zeroLength;
    NetworkState network;
};

// The USB identity, fixed from plugging in to unplugging.
struct PrinterConfig {
    std::uint16_t vendorId = 0x0483;
    std::uint16_t productId = 0x5720;
    // Unset: the device descriptor has no serial-number string (index 0).
    std::optional<std::string> serialNumber = std::string("TAV0000001");
    bool serialReadable = true;           // false: the string request stalls
    bool configurationReadable = true;    // false: the active configuration is not described
    std::vector<std::uint8_t> endpoints{0x81, 0x02}; // interface 0's bulk endpoints, in order
    bool kernelDriverBound = false;       // a kernel printer driver holds interface 0
    PrinterBehaviour behaviour;
};

// A printer is known by its USB device address on bus 1 (libusb_get_device_address);
// addresses are never reused within one simulator.
using PrinterId = int;

enum class Direction { out, in };

// One completed or abandoned bulk transfer, in the order the printer saw them.
struct Transfer {
    Direction direction;
    std::uint8_t endpoint;
    std::string data;        // OUT: bytes sent; IN: bytes delivered
    int requestedLength;     // bytes the host offered (IN) or sent (OUT)
    int status;              // 0, or a negative errno (-ENOENT: cancelled at its time-out)
};

// One settings write, as parsed from its transfers.
struct SettingsWrite {
    std::string ssid;
    std::string password;
    bool dhcp = true;
    std::string ipAddress;
    std::string subnetMask;
    std::string gateway;
};

// Interface 0 as the kernel sees it. A claim is dropped at once by a release, and shortly
// after (asynchronously) when the host closes the device without releasing it.
struct InterfaceState {
    bool claimed = false;           // claimed by the host through usbfs
    bool kernelDriverBound = false; // held by the kernel printer driver
};

class UsbSimulator {
public:
    static constexpr int skipExitCode = 77;

    // True when the process runs under umockdev-wrapper.
    static bool available();
    // For main(): when !available(), prints the reason to stderr and exits with skipExitCode.
    static void requireOrSkip();

    UsbSimulator(); // creates the simulated bus (empty); aborts when !available()
    ~UsbSimulator();
    UsbSimulator(const UsbSimulator&) = delete;
    UsbSimulator& operator=(const UsbSimulator&) = delete;

    PrinterId addPrinter(const PrinterConfig& config = {}); // plugged in at once
    void removePrinter(PrinterId printer);                  // unplugged at once

    // Changes behaviour and network state, atomically with respect to transfers.
    void modify(PrinterId printer, const std::function<void(PrinterBehaviour&)>& change);
    PrinterBehaviour behaviour(PrinterId printer) const;
    // The network state as the printer would report it now (join delay applied).
    NetworkState network(PrinterId printer) const;

    std::vector<Transfer> transfers(PrinterId printer) const;
    std::vector<std::string> outTransfers(PrinterId printer) const; // OUT data only
    std::vector<SettingsWrite> settingsWrites(PrinterId printer) const;
    int queriesReceived(PrinterId printer) const;
    InterfaceState interfaceState(PrinterId printer) const;
    void clearRecord(PrinterId printer); // forgets transfers, writes and the query count

    // Builds the settings line the printer reports for a state, CR LF included.
    static std::string settingsLine(const NetworkState& state);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tavrin::usbsim
