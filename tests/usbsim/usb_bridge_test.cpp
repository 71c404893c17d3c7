// The USB bridge against the simulated printer: open and endpoint walk, claim and release,
// two handles at once, device URI, unplugging, null handles, and that failed opens leave
// nothing behind.

#include "device/usb_printer.h"
#include "usbsim/usb_simulator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tests::usbsim {

namespace {

// Reads one text for each entry of a /proc folder. With a leaf it is the first line of that file
// below the entry, so "/proc/self/task" with "/comm" gives the thread names; with an empty leaf it
// is the target of the entry, read as a symbolic link. A folder that can't be opened gives an
// empty list.
std::vector<std::string> entries(const std::string& folder, const char* leaf)
{
    std::vector<std::string> out;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            const std::string path = folder + "/" + entry->d_name + leaf;
            // readlink writes no terminating NUL. The zeroed buffer and a length one short of its
            // size leave one behind the text.
            char text[256] = {};
            if (*leaf) {
                if (FILE* file = std::fopen(path.c_str(), "r")) {
                    if (!std::fgets(text, sizeof text, file))
                        text[0] = '\0';
                    std::fclose(file);
                }
            } else if (readlink(path.c_str(), text, sizeof text - 1) < 0) {
                continue;
            }
            out.emplace_back(text);
        }
        closedir(dir);
    }
    return out;
}

// What a libusb context still referenced holds: its event thread, its timer descriptor and
// any device node it opened. Counted after giving an exiting thread a moment to vanish from
// /proc (pthread_join returns slightly before the kernel drops the task entry).
struct HeldResources {
    int libusbThreads = 0;
    int timers = 0;
    int deviceNodes = 0;
    bool operator==(const HeldResources&) const = default;

    static HeldResources now()
    {
        HeldResources r;
        // A match at position 0 is a prefix test, which also ignores the line feed that fgets
        // keeps at the end of the name. The bool adds 0 or 1.
        for (const std::string& name : entries("/proc/self/task", "/comm"))
            r.libusbThreads += name.rfind("libusb", 0) == 0;
        // The descriptor that opendir uses for this very listing shows up too, but its target is a
        // /proc folder and matches neither text.
        for (const std::string& target : entries("/proc/self/fd", "")) {
            r.timers += target.find("timerfd") != std::string::npos;
            r.deviceNodes += target.find("/dev/bus/usb/") != std::string::npos;
        }
        return r;
    }
};

void PrintTo(const HeldResources& r, std::ostream* os)
{
    *os << r.libusbThreads << " libusb threads, " << r.timers << " timers, " << r.deviceNodes << " device nodes";
}

// Polls every 5 ms, at most 200 times, so a clean state returns at once and a leak costs about one
// second. The last snapshot is returned either way, so a failing comparison shows what was left.
// It counts for the whole process, including handles the test still has open.
HeldResources heldAfterSettling()
{
    HeldResources r = HeldResources::now();
    for (int i = 0; i < 200 && !(r == HeldResources{}); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        r = HeldResources::now();
    }
    return r;
}

// Frees a string from the bridge when it goes out of scope, so there must be one object per
// pointer. As a temporary inside an EXPECT it lives until the end of the statement, by which time
// str() has made its copy.
struct OwnedString {
    char* text;
    explicit OwnedString(char* t) : text(t) {}
    ~OwnedString() { installer::device::usbFreeString(text); }
    bool isNull() const { return text == nullptr; }
    std::string str() const { return text ? std::string(text) : std::string("<null>"); }
};

template <typename Case>
std::string caseName(const testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

} // namespace

// `endpoints` holds endpoint addresses in the order the printer lists them; the top bit (0x80)
// marks IN. `in` and `out` are what the handle must report, 0x00 for a direction without an
// endpoint, which does not fail the open.
struct EndpointCase {
    const char* name;
    std::vector<std::uint8_t> endpoints;
    std::uint8_t in;
    std::uint8_t out;
};

class EndpointWalk : public testing::TestWithParam<EndpointCase> {};

// A later endpoint replaces an earlier one of the same direction: {0x01, 0x81, 0x82} gives OUT
// 0x01, then IN 0x81, then IN 0x82, which stays.
TEST_P(EndpointWalk, TakesTheLastEndpointOfEachDirection)
{
    UsbSimulator sim;
    PrinterConfig config;
    config.endpoints = GetParam().endpoints;
    sim.addPrinter(config);
    installer::device::UsbPrinterHandle* handle = installer::device::usbOpenPrinter();
    ASSERT_NE(handle, nullptr);
    EXPECT_NE(handle->deviceHandle, nullptr);
    EXPECT_EQ(handle->inEndpoint, GetParam().in);
    EXPECT_EQ(handle->outEndpoint, GetParam().out);
    installer::device::usbClosePrinter(handle);
}

INSTANTIATE_TEST_SUITE_P(Orders, EndpointWalk,
                         testing::Values(EndpointCase{"InThenOut", {0x81, 0x02}, 0x81, 0x02},
                                         EndpointCase{"TwoIn", {0x01, 0x81, 0x82}, 0x82, 0x01},
                                         EndpointCase{"TwoOut", {0x03, 0x84, 0x01}, 0x84, 0x01},
                                         EndpointCase{"OnlyIn", {0x85}, 0x85, 0x00},
                                         EndpointCase{"None", {}, 0x00, 0x00}),
                         caseName<EndpointCase>);

// With the kernel's printer driver bound, the claim detaches it and the release gives it back.
class ClaimAndRelease : public testing::TestWithParam<bool> {};

// The parameter says whether the kernel driver is bound at the start. While the handle is open the
// driver must be off in both cases, and the close must bring back the starting state, not attach a
// driver that was never there.
TEST_P(ClaimAndRelease, OpenClaimsInterfaceZeroAndCloseReleasesIt)
{
    UsbSimulator sim;
    PrinterConfig config;
    config.kernelDriverBound = GetParam();
    const PrinterId printer = sim.addPrinter(config);
    installer::device::UsbPrinterHandle* handle = installer::device::usbOpenPrinter();
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(sim.interfaceState(printer).claimed);
    EXPECT_FALSE(sim.interfaceState(printer).kernelDriverBound);
    EXPECT_FALSE(OwnedString(installer::device::usbQueryNetworkSettings(handle)).isNull());
    installer::device::usbClosePrinter(handle);
    EXPECT_FALSE(sim.interfaceState(printer).claimed);
    EXPECT_EQ(sim.interfaceState(printer).kernelDriverBound, GetParam());
    EXPECT_EQ(heldAfterSettling(), HeldResources{});
}

INSTANTIATE_TEST_SUITE_P(KernelDriver, ClaimAndRelease, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& param) {
                             return std::string(param.param ? "Bound" : "Absent");
                         });

// Open and URI discovery both pick by USB ID and return null when only other devices are on the
// bus.
TEST(UsbBridge, OtherDevicesAreNotThePrinter)
{
    UsbSimulator sim;
    for (auto [vendor, product] : {std::pair{0x0483, 0x5721}, std::pair{0x0484, 0x5720}}) {
        PrinterConfig other;
        other.vendorId = static_cast<std::uint16_t>(vendor);
        other.productId = static_cast<std::uint16_t>(product);
        sim.addPrinter(other);
    }
    EXPECT_EQ(installer::device::usbOpenPrinter(), nullptr);
    EXPECT_TRUE(OwnedString(installer::device::usbDiscoverDeviceURI()).isNull());
}

// Each failed open has to end the libusb context it started. Leaks would pile up over the 1000
// rounds, though a single one is enough to fail the check.
TEST(UsbBridge, ThousandFailedOpensHoldNothing)
{
    UsbSimulator sim;
    PrinterConfig other;
    other.productId = 0x1234;
    sim.addPrinter(other);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(installer::device::usbOpenPrinter(), nullptr) << "attempt " << i;
    EXPECT_EQ(heldAfterSettling(), HeldResources{});
    // The context really is gone: a printer plugged in now is found by a fresh enumeration.
    sim.addPrinter();
    installer::device::UsbPrinterHandle* handle = installer::device::usbOpenPrinter();
    EXPECT_NE(handle, nullptr);
    installer::device::usbClosePrinter(handle);
    EXPECT_EQ(heldAfterSettling(), HeldResources{});
}

// This open fails after the claim, so its error path has more to undo: release the interface, give
// it back to the kernel driver, close the device and end the context. `claims` counts the claims
// made so far, while `claimed` is the state now.
TEST(UsbBridge, UnreadableConfigurationFailsTheOpenAndReleasesEverything)
{
    UsbSimulator sim;
    PrinterConfig config;
    config.configurationReadable = false;
    config.kernelDriverBound = true;
    const PrinterId printer = sim.addPrinter(config);
    EXPECT_EQ(installer::device::usbOpenPrinter(), nullptr);
    const InterfaceState state = sim.interfaceState(printer);
    EXPECT_EQ(state.claims, 1); // it got as far as the claim
    EXPECT_FALSE(state.claimed);
    EXPECT_TRUE(state.kernelDriverBound);
    EXPECT_EQ(heldAfterSettling(), HeldResources{});
}

// A handle that is not null does not prove that the interface was claimed. The endpoints are still
// filled in, but the query returns null and nothing reaches the printer.
TEST(UsbBridge, RefusedClaimStillOpensAndTransfersThenFail)
{
    UsbSimulator sim;
    PrinterConfig config;
    config.heldElsewhere = true;
    const PrinterId printer = sim.addPrinter(config);
    installer::device::UsbPrinterHandle* handle = installer::device::usbOpenPrinter();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->inEndpoint, 0x81);
    EXPECT_EQ(handle->outEndpoint, 0x02);
    EXPECT_EQ(OwnedString(installer::device::usbQueryNetworkSettings(handle)).str(), "<null>");
    EXPECT_EQ(sim.queriesReceived(printer), 0);
    installer::device::usbClosePrinter(handle);
    EXPECT_EQ(heldAfterSettling(), HeldResources{});
}

// Two handles on one printer, as when a probe still runs while another operation opens it:
// interface 0 belongs to the first, and the second neither takes it nor disturbs it.
TEST(UsbBridge, SecondHandleFindsTheInterfaceHeldAndLeavesTheFirstWorking)
{
    UsbSimulator sim;
    const PrinterId printer = sim.addPrinter();
    const std::string line = UsbSimulator::settingsLine(NetworkState{});
    installer::device::UsbPrinterHandle* first = installer::device::usbOpenPrinter();
    ASSERT_NE(first, nullptr);
    installer::device::UsbPrinterHandle* second = installer::device::usbOpenPrinter();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(sim.interfaceState(printer).claims, 1);

    EXPECT_TRUE(OwnedString(installer::device::usbQueryNetworkSettings(second)).isNull());
    EXPECT_EQ(sim.queriesReceived(printer), 0);
    EXPECT_EQ(OwnedString(installer::device::usbQueryNetworkSettings(first)).str(), line);
    // The second handle never held the interface, so closing it must not release the first one's
    // claim; the repeated query shows that the first still works.
    installer::device::usbClosePrinter(second);
    EXPECT_TRUE(sim.interfaceState(printer).claimed);
    EXPECT_EQ(OwnedString(installer::device::usbQueryNetworkSettings(first)).str(), line);
    installer::device::usbClosePrinter(first);
    EXPECT_FALSE(sim.interfaceState(printer).claimed);

    installer::device::UsbPrinterHandle* again = installer::device::usbOpenPrinter();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(OwnedString(installer::device::usbQueryNetworkSettings(again)).str(), line);
    installer::device::usbClosePrinter(again);
    EXPECT_EQ(heldAfterSettling(), HeldResources{});
}

// A query exchange on one thread while another reads the serial number for the device URI,
// as when the installation looks up the URI while a probe still runs: each thread's libusb
// reaps only its own transfers, and both get their whole answers.
TEST(UsbBridge, QueryAndUriDiscoveryOnTwoThreadsAtOnce)
{
    UsbSimulator sim;
    const PrinterId printer = sim.addPrinter();
    const std::string line = UsbSimulator::settingsLine(NetworkState{});
    constexpr int rounds = 20;
    // Holds each thread until the other is there too, so that the calls overlap from the start.
    std::latch start(2);
    // Each vector is written by one thread and read after the joins, so no lock is needed.
    std::vector<std::string> replies;
    std::vector<std::string> uris;
    std::thread query([&] {
        start.arrive_and_wait();
        for (int round = 0; round < rounds; ++round) {
            installer::device::UsbPrinterHandle* handle = installer::device::usbOpenPrinter();
            // A failed open needs no check here: the query returns null for a null handle,
            // `<null>` is stored, and the comparison after the joins reports it.
            replies.push_back(OwnedString(installer::device::usbQueryNetworkSettings(handle)).str());
            installer::device::usbClosePrinter(handle);
        }
    });
    std::thread discover([&] {
        start.arrive_and_wait();
        // The exchange of a query takes about 100 ms; a discovery a few milliseconds.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        // 20 queries of about 100 ms take about 2 seconds, so this one second of discoveries runs
        // beside them throughout.
        while (std::chrono::steady_clock::now() < end) {
            uris.push_back(OwnedString(installer::device::usbDiscoverDeviceURI()).str());
        }
    });
    query.join();
    discover.join();
    EXPECT_EQ(replies, std::vector<std::string>(rounds, line));
    ASSERT_FALSE(uris.empty());
    EXPECT_EQ(uris, std::vector<std::string>(uris.size(), "usb://Tavrin/T220v?serial=TAV0000001"));
    EXPECT_EQ(sim.queriesReceived(printer), rounds);
    EXPECT_FALSE(sim.interfaceState(printer).claimed);
    EXPECT_EQ(heldAfterSettling(), HeldResources{});
}

// Each call has a libusb context of its own. Calls that shared libusb's default context (and
// created and ended it in turn) handled each other's transfers, and now and then a
// serial-number request failed on the simulated bus: a few in every 700 calls here, rare
// enough beside a query on another thread to fail that test only under load.
TEST(UsbBridge, UriDiscoveriesOnTwoThreadsAtOnce)
{
    UsbSimulator sim;
    sim.addPrinter();
    std::vector<std::string> uris[2];
    const auto discover = [&](std::vector<std::string>& found) {
        // A clash between the threads shows up only now and then, so each makes as many calls as
        // fit into three seconds.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < end) {
            found.push_back(OwnedString(installer::device::usbDiscoverDeviceURI()).str());
        }
    };
    std::thread first(discover, std::ref(uris[0]));
    std::thread second(discover, std::ref(uris[1]));
    first.join();
    second.join();
    for (const auto& found : uris) {
        // Without this floor the comparison would pass for an empty list, as its expected value
        // takes its length from the result.
        ASSERT_GT(found.size(), 50U);
        EXPECT_EQ(found, std::vector<std::string>(found.size(), "usb://Tavrin/T220v?serial=TAV0000001"));
    }
    EXPECT_EQ(heldAfterSettling(), HeldResources{});
}

// The two printers have different IN endpoints, so the handle's address tells which one was
// opened.
TEST(UsbBridge, TwoPrintersOpenTakesTheFirstInListOrder)
{
    UsbSimulator sim;
    PrinterConfig a;
    a.endpoints = {0x81, 0x01};
    PrinterConfig b;
    b.endpoints = {0x82, 0x02};
    const PrinterId first = sim.addPrinter(a);
    const PrinterId second = sim.addPrinter(b);

    // The order of libusb's list, not of plugging in, decides.
    libusb_context* context = nullptr;
    // The test lists the bus in a context of its own and ends it before the open. The count is
    // asserted because list[0] is read next.
    ASSERT_EQ(libusb_init(&context), 0);
    libusb_device** list = nullptr;
    ASSERT_EQ(libusb_get_device_list(context, &list), 2);
    // A PrinterId is the device address on the simulated bus, so this value can be compared with
    // `first` and passed to interfaceState. If it equals `second`, 0x82 is expected below and
    // `first` must stay unclaimed.
    const int listedFirst = libusb_get_device_address(list[0]);
    libusb_free_device_list(list, 1);
    libusb_exit(context);

    installer::device::UsbPrinterHandle* handle = installer::device::usbOpenPrinter();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->inEndpoint, listedFirst == first ? 0x81 : 0x82);
    EXPECT_TRUE(sim.interfaceState(listedFirst).claimed);
    EXPECT_FALSE(sim.interfaceState(listedFirst == first ? second : first).claimed);
    installer::device::usbClosePrinter(handle);
}

// An absent `serial` stands for a printer without one; `readable` set to false makes reading it
// fail though it exists. An absent `uri` means that discovery must return null.
struct UriCase {
    const char* name;
    std::optional<std::string> serial;
    bool readable;
    std::optional<std::string> uri;
};

class DeviceUri : public testing::TestWithParam<UriCase> {};

TEST_P(DeviceUri, IsBuiltFromTheSerialNumber)
{
    UsbSimulator sim;
    PrinterConfig config;
    config.serialNumber = GetParam().serial;
    config.serialReadable = GetParam().readable;
    const PrinterId printer = sim.addPrinter(config);
    OwnedString uri(installer::device::usbDiscoverDeviceURI());
    EXPECT_EQ(uri.str(), GetParam().uri.value_or("<null>"));
    // Discovery only reads the serial number, so it must leave no claim behind.
    const InterfaceState state = sim.interfaceState(printer);
    EXPECT_FALSE(state.claimed);
    EXPECT_EQ(heldAfterSettling(), HeldResources{});
}

const std::string serial120 = [] {
    std::string s;
    for (int i = 0; i < 120; ++i)
        s.push_back(static_cast<char>('A' + i % 26));
    return s;
}();

// The longest serial a USB string descriptor carries (126 characters), every other one a blank.
const std::string serial126Blanks = [] {
    // 63 letters and 63 blanks, which makes 252 characters once each blank is written as three.
    std::string s;
    for (int i = 0; i < 126; ++i)
        s.push_back(i % 2 != 0 ? ' ' : static_cast<char>('A' + i % 26));
    return s;
}();

// The search goes on from the same place, which now holds `%`, so it moves forward each time: `A
// B` becomes `A%20B`. It handles blanks only, which is enough for the serial it is used on.
std::string escapedBlanks(std::string text)
{
    for (std::size_t at = text.find(' '); at != std::string::npos; at = text.find(' ', at))
        text.replace(at, 1, "%20");
    return text;
}

// Of the characters tried, only blank and percent are escaped; `&`, `#`, `?` and `=` go in
// unchanged. A missing, unreadable or empty serial gives no URI at all, rather than one that ends
// after `serial=`.
INSTANTIATE_TEST_SUITE_P(
    Serials, DeviceUri,
    testing::Values(UriCase{"Plain", "ABC123", true, "usb://Tavrin/T220v?serial=ABC123"},
                    // Whole at any length, as CUPS's usb backend lists it.
                    UriCase{"Long", serial120, true, "usb://Tavrin/T220v?serial=" + serial120},
                    // Spelled as CUPS's usb backend spells the URI it finds the printer by.
                    UriCase{"BlankEscaped", "AB 12", true, "usb://Tavrin/T220v?serial=AB%2012"},
                    UriCase{"PercentEscaped", "AB%12", true, "usb://Tavrin/T220v?serial=AB%2512"},
                    UriCase{"OthersAsTheyAre", "A&B#C?=", true, "usb://Tavrin/T220v?serial=A&B#C?="},
                    UriCase{"LongestEscaped", serial126Blanks, true,
                            "usb://Tavrin/T220v?serial=" + escapedBlanks(serial126Blanks)},
                    UriCase{"NoSerialIndex", std::nullopt, true, std::nullopt},
                    UriCase{"Unreadable", "ABC123", false, std::nullopt}, UriCase{"Empty", "", true, std::nullopt}),
    caseName<UriCase>);

// Printers without a serial number are added on both sides of the named one, so one of them is
// listed before it whether the list runs in plugging order or in reverse, and the search has to go
// past it.
TEST(UsbBridge, UriComesFromTheFirstPrinterThatHasASerialNumber)
{
    UsbSimulator sim;
    PrinterConfig anonymous;
    anonymous.serialNumber.reset();
    PrinterConfig named;
    named.serialNumber = "SN-2";
    sim.addPrinter(anonymous);
    sim.addPrinter(named);
    sim.addPrinter(anonymous);
    EXPECT_EQ(OwnedString(installer::device::usbDiscoverDeviceURI()).str(), "usb://Tavrin/T220v?serial=SN-2");
}

// The handle outlives the device here: transfers on it must report failure, and closing it must
// still free everything.
TEST(UsbBridge, PrinterUnpluggedBetweenCalls)
{
    UsbSimulator sim;
    const PrinterId printer = sim.addPrinter();
    installer::device::UsbPrinterHandle* handle = installer::device::usbOpenPrinter();
    ASSERT_NE(handle, nullptr);
    sim.removePrinter(printer);
    EXPECT_TRUE(OwnedString(installer::device::usbQueryNetworkSettings(handle)).isNull());
    unsigned char buffer[8];
    EXPECT_EQ(installer::device::usbBulkRead(handle, buffer, sizeof buffer), -1);
    installer::device::usbClosePrinter(handle);
    EXPECT_EQ(heldAfterSettling(), HeldResources{});
    EXPECT_EQ(installer::device::usbOpenPrinter(), nullptr);
    EXPECT_TRUE(OwnedString(installer::device::usbDiscoverDeviceURI()).isNull());

    sim.addPrinter(); // plugged in again: a new device address
    handle = installer::device::usbOpenPrinter();
    ASSERT_NE(handle, nullptr);
    EXPECT_FALSE(OwnedString(installer::device::usbQueryNetworkSettings(handle)).isNull());
    installer::device::usbClosePrinter(handle);
}

// A printer that never completes a read: only unplugging or libusb's time-out ends one.
class SilentPrinter : public testing::Test {
protected:
    // A failed ASSERT in SetUp keeps the test body from running, so the tests use `handle`
    // unchecked. There is no TearDown; each test closes the handle itself.
    void SetUp() override
    {
        PrinterConfig config;
        config.behaviour.idleReads = IdleReads::never;
        printer = sim.addPrinter(config);
        handle = installer::device::usbOpenPrinter();
        ASSERT_NE(handle, nullptr);
    }

    UsbSimulator sim;
    PrinterId printer = 0;
    installer::device::UsbPrinterHandle* handle = nullptr;
};

TEST_F(SilentPrinter, UnpluggingDuringAReadEndsItAtOnce)
{
    std::thread unplug([&] {
        // Gives the main thread time to be inside the read.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        sim.removePrinter(printer);
    });
    const auto started = std::chrono::steady_clock::now();
    unsigned char buffer[16];
    EXPECT_EQ(installer::device::usbBulkRead(handle, buffer, sizeof buffer), -1);
    // The limit lies below the five-second time-out of a read, so a read that ended only by its
    // time-out would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(4000));
    unplug.join();
    installer::device::usbClosePrinter(handle);
    EXPECT_EQ(heldAfterSettling(), HeldResources{});
}

TEST(UsbBridge, NullHandlesAreRefusedHarmlessly)
{
    installer::device::usbClosePrinter(nullptr);
    installer::device::usbFreeString(nullptr);
    // A known pattern, so the checks below can tell that a refused read left the buffer alone.
    unsigned char buffer[4] = {1, 2, 3, 4};
    EXPECT_EQ(installer::device::usbBulkRead(nullptr, buffer, sizeof buffer), -1);
    // Has endpoints but no device handle, so the bridge has to look inside the struct and not just
    // at the pointer.
    installer::device::UsbPrinterHandle closed{nullptr, 0x81, 0x02};
    EXPECT_EQ(installer::device::usbBulkRead(&closed, buffer, sizeof buffer), -1);
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(buffer[3], 4);
    installer::device::usbBulkWrite(nullptr, buffer, sizeof buffer);
    installer::device::usbBulkWrite(&closed, buffer, sizeof buffer);
    EXPECT_EQ(installer::device::usbQueryNetworkSettings(nullptr), nullptr);
    EXPECT_EQ(installer::device::usbSendNetworkConfig(nullptr, "Office", "pw", 1, "", "", ""), -1);
}

TEST_F(SilentPrinter, ReadTimesOutAfterFiveSeconds)
{
    unsigned char buffer[16];
    EXPECT_EQ(installer::device::usbBulkRead(handle, buffer, sizeof buffer), -1);
    installer::device::usbClosePrinter(handle);
    const std::vector<Transfer> record = sim.transfers(printer);
    // The -1 alone could be any failure. A single record with the status below shows one read that
    // was given up and not retried.
    ASSERT_EQ(record.size(), 1u);
    EXPECT_EQ(record[0].direction, Direction::in);
    EXPECT_EQ(record[0].status, -ENOENT); // given up by the host at its time-out
}

} // namespace tests::usbsim
