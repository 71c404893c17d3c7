#pragma once
// A simulated label printer on a simulated USB bus, for tests that use the real libusb.
//
// umockdev emulates sysfs, udev and the usbdevfs ioctls of the printer's device node; this
// class answers those ioctls as the printer would: descriptors, serial number string, claim
// and release (with an optional kernel printer driver holding interface 0), and bulk transfers
// carrying the network-settings query and settings write; the printer-class requests a print
// backend makes (GET_DEVICE_ID, GET_CONFIGURATION, SET_CONFIGURATION) and bulk OUT print data.
//
// How a test program must be run
//   * Create one UsbSimulator before the process's first libusb call and keep it alive until
//     the last libusb call has returned (libusb reads the bus at libusb_init).
//   * The program must run under `umockdev-wrapper <program>`, which preloads umockdev's
//     library. When it is not (UsbSimulator::available() is false), the program prints why
//     and exits with UsbSimulator::skipExitCode (77); CTest reports that as skipped.
//   * Register the program with the CMake function from tests/usbsim/CMakeLists.txt:
//         tavrin_add_usbsim_test(<target> [GTEST] [LABELS l...] [TIMEOUT s])
//     It links tavrin_usbsim (link tavrin_device yourself), runs the program through
//     tests/usbsim/run_on_simulated_bus.sh (umockdev-wrapper plus the ASAN_OPTIONS a
//     sanitized build needs: umockdev's library comes first in the preload list, ahead of
//     the ASan runtime), and sets SKIP_RETURN_CODE 77. With GTEST the program gets a main()
//     that skips outside the wrapper, and each test case becomes its own CTest test.
//   * Qt Test programs: in main(), call UsbSimulator::requireOrSkip() first, then create the
//     Q(Core)Application, then the UsbSimulator (or create it in initTestCase()), all on the
//     main thread, then QTest::qExec; the device link may run on any thread.
//   * A child process started by the test (an installer binary, say) inherits UMOCKDEV_DIR
//     and LD_PRELOAD and sees the same bus with plain libusb code. CUPS's usb backend finds
//     the printer as "usb://Tavrin/T220v?serial=<serial>" (from the device ID and the serial
//     string); under a private cupsd, start it with CupsdOptions::simulatedUsb after the
//     simulator, and read the job with printData().
//
// Threads: the simulated printer answers on umockdev's own worker thread. Every public
// method may be called from any thread at any time, also while a transfer is under way;
// a change takes effect for the next transfer. A read already waiting on a printer with
// IdleReads::never completes as soon as the printer has something to say, or at once
// (empty) when the test switches it to IdleReads::zeroLength.
//
// Several open files: each handle (open device file) reaps only the URBs it submitted, as
// with usbfs. Interface 0 is held by one file at a time: a claim from another file, or a
// bulk transfer from one that has not claimed it, fails with EBUSY while it is held, and a
// release from a file that does not hold it fails with EINVAL. A file closed without a
// release loses its claim shortly after the close (umockdev reports closes late).
//
// Recipes (b is the PrinterBehaviour, changed with modify() while the test runs):
//   no printer                     nothing added; or removePrinter() to unplug one
//   silent printer                 b.answersQuery = false (reads come back empty at once)
//   answering printer              the default: replies with settingsLine(b.network)
//   plugged in later               addPrinter() at that time (libusb sees it via hotplug)
//   starts answering later         modify(id, [](auto& b) { b.answersQuery = true; })
//   joins the network after a write b.join = JoinPlan{delay, "192.168.1.50"}; the printer
//                                  reports the written SSID, disconnected and 0.0.0.0
//                                  until `delay` after the write, then connected
//   joins only one network         b.join->network = "Workshop": any other name written
//                                  leaves it disconnected
//   joins only with its password   b.join->password = "right one": a write with another
//                                  password leaves it disconnected
//   misses replies                 b.dropsReply = [](int query) { return query == 1; }: the
//                                  first query goes unanswered
//   unplugged and plugged back     removePrinter(id), later plugBackIn(id): the same printer
//                                  (settings, record) at a new address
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

namespace tests::usbsim {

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
    // Not empty: the one network in the printer's reach; after a write of another network name
    // the printer stays off the network.
    std::string network;
    // Set: the network's password; after a write of another password the printer stays off the
    // network.
    std::optional<std::string> password;
};

// What a bulk IN transfer gets when the printer has nothing to say.
enum class IdleReads {
    zeroLength, // completes at once with 0 bytes
    never,      // stays pending until libusb gives up (5000 ms) or the printer has data
};

// How the printer behaves; may be changed while the test runs (UsbSimulator::modify).
struct PrinterBehaviour {
    bool answersQuery = true;
    // Set: called with the number of each query (from 1, counted as queriesReceived counts);
    // true leaves that query unanswered, as a reply lost on the way.
    std::function<bool(int query)> dropsReply;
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

inline constexpr char defaultDeviceId[] = "MFG:Tavrin;MDL:T220v;CMD:RASTER;CLS:PRINTER;";

// The USB identity, fixed from plugging in to unplugging.
struct PrinterConfig {
    std::uint16_t vendorId = 0x0483;
    std::uint16_t productId = 0x5720;
    // Unset: the device descriptor has no serial-number string (index 0). ASCII, at most
    // 126 characters (what a USB string descriptor holds); addPrinter throws otherwise.
    std::optional<std::string> serialNumber = std::string("TAV0000001");
    bool serialReadable = true;                      // false: the string request stalls
    bool configurationReadable = true;               // false: the active configuration is not described
    std::vector<std::uint8_t> endpoints{0x81, 0x02}; // interface 0's bulk endpoints, in order
    // The IEEE 1284 device ID that the printer-class GET_DEVICE_ID request returns (behind its
    // two-byte big-endian length). Unset: the request stalls, as on a printer without one.
    std::optional<std::string> deviceId = std::string(defaultDeviceId);
    bool kernelDriverBound = false; // a kernel printer driver holds interface 0
    // Another program holds interface 0: claims and bulk transfers fail with EBUSY.
    bool heldElsewhere = false;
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
    std::string data;    // OUT: bytes sent; IN: bytes delivered
    int requestedLength; // bytes the host offered (IN) or sent (OUT)
    int status;          // 0, or a negative errno (-ENOENT: cancelled at its time-out)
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
    int claims = 0;                 // successful claims so far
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
    // Plugs an unplugged printer in again, as a cable put back: the same printer, with the
    // settings, pending join, behaviour, writes, queries and print data it had, at a new
    // address, under the returned id (the old id keeps only the transfers seen before).
    PrinterId plugBackIn(PrinterId unplugged);

    // The printer's device node loses every permission, as for a desktop user without the
    // printer's udev rule: libusb_open then fails with LIBUSB_ERROR_ACCESS. Root opens any
    // file whatever its mode: a test run as root calls obeyFileModes() first.
    void refuseOpens(PrinterId printer);
    // Drops root's right to read and write files whatever their mode (CAP_DAC_OVERRIDE and
    // CAP_DAC_READ_SEARCH) for this process. Call it in main(), before any thread starts: the
    // threads started afterwards inherit it. Does nothing for a process without the rights.
    static void obeyFileModes();

    // Changes behaviour and network state, atomically with respect to transfers.
    void modify(PrinterId printer, const std::function<void(PrinterBehaviour&)>& change);
    PrinterBehaviour behaviour(PrinterId printer) const;
    // The network state as the printer would report it now (join delay applied).
    NetworkState network(PrinterId printer) const;

    std::vector<Transfer> transfers(PrinterId printer) const;
    std::vector<std::string> outTransfers(PrinterId printer) const; // OUT data only
    std::vector<SettingsWrite> settingsWrites(PrinterId printer) const;
    // Everything that arrived on bulk OUT outside the network-settings commands, in order: the
    // print data (one job after the other; jobs carry their own start and end commands).
    std::string printData(PrinterId printer) const;
    int queriesReceived(PrinterId printer) const;
    InterfaceState interfaceState(PrinterId printer) const;
    // Device files of the printer open now. umockdev reports a close some time after it
    // happened: poll for the count to come back down.
    int openFiles(PrinterId printer) const;
    // Forgets transfers, writes, print data and the query count.
    void clearRecord(PrinterId printer);

    // Builds the settings line the printer reports for a state, CR LF included.
    static std::string settingsLine(const NetworkState& state);

private:
    struct Impl;
    PrinterId plugIn(const PrinterConfig& config, std::optional<PrinterId> before);
    std::unique_ptr<Impl> impl_;
};

} // namespace tests::usbsim