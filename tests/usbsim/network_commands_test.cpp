// The network-settings query and settings write on the wire, against the simulated printer.

#include "device/usb_printer.h"
#include "usbsim/test_bytes.h"
#include "usbsim/usb_simulator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace tests::usbsim {

namespace {

std::string lengthByte(const std::string& text) { return bytes({static_cast<int>(text.size())}); }

// Differs from `head`, which opens a settings write, only in its last byte: 0x31 here, 0x30 there.
const std::string query = bytes({0x1D, 0x28, 0x48, 0x02, 0x00, 0x36, 0x31});

// Each exchange starts with a short read that drops what an earlier one left waiting; with
// nothing waiting it brings nothing.
constexpr int staleRead = 512;

// Names each case after its `name` member instead of its index. GoogleTest needs these names to be
// unique within a suite and free of spaces and punctuation.
template <typename Case>
std::string caseName(const testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

// One simulated printer, opened for the duration of a test.
class OpenPrinter : public testing::Test {
protected:
    // The printer must be on the simulated bus before the library looks for one to open, so a test
    // puts its behaviour into the config first and changes it later through `sim.modify`.
    void open(const PrinterConfig& config = {})
    {
        printer = sim.addPrinter(config);
        handle = installer::device::usbOpenPrinter();
        ASSERT_NE(handle, nullptr);
    }
    // Runs even when an ASSERT ended the test body early, and before the members are destroyed, so
    // the simulator still exists while the handle is closed.
    void TearDown() override { installer::device::usbClosePrinter(handle); }

    // Keeps the IN transfers in the order they happened. The stale read that opens an exchange is
    // among them, so the counts and indexes in the tests include it.
    std::vector<Transfer> reads() const
    {
        std::vector<Transfer> in;
        for (const Transfer& t : sim.transfers(printer)) {
            if (t.direction == Direction::in)
                in.push_back(t);
        }
        return in;
    }

    UsbSimulator sim;
    PrinterId printer = 0;
    installer::device::UsbPrinterHandle* handle = nullptr;
};

} // namespace

struct ReplyCase {
    const char* name;
    std::vector<std::string> transfers; // what the printer answers, one IN transfer each
    // No value means that the query must return a null pointer.
    std::optional<std::string> result;
    // Leaves out the stale read, which the test puts in front itself.
    std::vector<int> requested; // what each read asked for
};

class QueryReply : public OpenPrinter, public testing::WithParamInterface<ReplyCase> {};

TEST_P(QueryReply, IsCollectedUpToTheFinalCrLf)
{
    PrinterConfig config;
    config.behaviour.queryReply = GetParam().transfers;
    open(config);
    const auto asked = std::chrono::steady_clock::now();
    char* reply = installer::device::usbQueryNetworkSettings(handle);
    // The printer is given 100 ms to prepare its reply before the first read.
    EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(100));
    if (GetParam().result) {
        // ASSERT stops here on a null reply, before the lines below read through the pointer.
        ASSERT_NE(reply, nullptr);
        const std::string& expected = *GetParam().result;
        // Built with an explicit length because a reply may contain NUL bytes: in the NulFirst
        // case a plain C string comparison would see an empty text.
        EXPECT_EQ(std::string(reply, expected.size()), expected);
        // The terminator follows the last reply byte and is not part of the expected text.
        EXPECT_EQ(reply[expected.size()], '\0');
    } else {
        EXPECT_EQ(reply, nullptr);
    }
    installer::device::usbFreeString(reply);

    // The whole exchange sends one OUT transfer, so a query is not repeated when the reply comes
    // slowly or not at all.
    EXPECT_EQ(sim.outTransfers(printer), std::vector<std::string>{query});
    std::vector<int> requested;
    for (const Transfer& t : reads())
        requested.push_back(t.requestedLength);
    std::vector<int> expected{staleRead};
    expected.insert(expected.end(), GetParam().requested.begin(), GetParam().requested.end());
    EXPECT_EQ(requested, expected);
}

const std::string line = "Office,4,6,1,1,192.168.1.50,255.255.255.0,192.168.1.1\r\n";
// Exactly as long as the 256-byte first read, so the CR LF that follows it in the table finds no
// room.
const std::string full(256, 'x');

// Each read asks for 256 minus what has been collected: after the 11 bytes of \"Office,4,6,\" the
// next one asks for 245. There are at most five reads, and empty ones count, so a sixth piece is
// never fetched. A reply ends at CR LF even when the two bytes arrive apart, but a CR LF with
// nothing before it is no reply. Once the buffer is full, the remaining reads ask for 0 bytes.
INSTANTIATE_TEST_SUITE_P(
    Pieces, QueryReply,
    testing::Values(
        ReplyCase{"OneTransfer", {line}, line, {256}},
        ReplyCase{"TwoTransfers", {"Office,4,6,", "1,1,10.0.0.2\r\n"}, "Office,4,6,1,1,10.0.0.2\r\n", {256, 245}},
        ReplyCase{"CrAndLfApart", {"OK\r", "\n"}, "OK\r\n", {256, 253}},
        ReplyCase{"LfAloneIsNotTheEnd", {"Office\n", "Lab\r\n"}, "Office\nLab\r\n", {256, 249}},
        ReplyCase{"FifthReadCompletes", {"a", "b", "c", "d", "\r\n"}, "abcd\r\n", {256, 255, 254, 253, 252}},
        ReplyCase{"SixPiecesAreTooMany", {"a", "b", "c", "d", "e", "\r\n"}, std::nullopt, {256, 255, 254, 253, 252}},
        ReplyCase{"EmptyReadsBetween", {"", "READY", "", "\r\n"}, "READY\r\n", {256, 256, 251, 251}},
        ReplyCase{"NoCrLf", {"Office,4,6,1,1,10.0.0.2"}, std::nullopt, {256, 233, 233, 233, 233}},
        ReplyCase{"OnlyCrLf", {"\r\n"}, std::nullopt, {256, 254, 254, 254, 254}},
        ReplyCase{"FullBufferWithoutCrLf", {full + "\r\n"}, std::nullopt, {256, 0, 0, 0, 0}},
        ReplyCase{"NulFirst", {std::string("\0ab\r\n", 5)}, std::string("\0ab\r\n", 5), {256}},
        ReplyCase{"Silent", {}, std::nullopt, {256, 256, 256, 256, 256}}),
    caseName<ReplyCase>);

struct WriteCase {
    const char* name;
    const char* ssid;
    const char* password;
    int useDHCP;
    const char* ip;
    const char* mask;
    const char* gateway;
    // One string for each OUT transfer, in order. An empty string stands for a transfer without
    // data, which an empty SSID or password still causes.
    std::vector<std::string> wire;
};

class SettingsWriteWire : public OpenPrinter, public testing::WithParamInterface<WriteCase> {};

TEST_P(SettingsWriteWire, SendsEachFieldAsItsOwnTransfer)
{
    open();
    const WriteCase& c = GetParam();
    EXPECT_EQ(installer::device::usbSendNetworkConfig(handle, c.ssid, c.password, c.useDHCP, c.ip, c.mask, c.gateway),
              0);
    // Compares transfer by transfer, so joining two fields into one write would fail even though
    // the bytes on the wire were the same.
    EXPECT_EQ(sim.outTransfers(printer), c.wire);

    // The printer understood the same settings.
    const std::vector<SettingsWrite> writes = sim.settingsWrites(printer);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].ssid, c.ssid);
    EXPECT_EQ(writes[0].password, c.password);
    EXPECT_EQ(writes[0].dhcp, c.useDHCP != 0);
    EXPECT_EQ(writes[0].ipAddress, c.useDHCP ? "" : c.ip);
}

const std::string head = bytes({0x1D, 0x28, 0x48, 0x02, 0x00, 0x36, 0x30});
const std::string begin = bytes({0x1B, 0x09});
const std::string wifi = bytes({0x1B, 0x33, 0x00});
const std::string end = bytes({0x1B, 0x15});
// The longest text whose length fits in one byte, 0xFF. WriteCase keeps only pointers, so the
// string has to outlive the cases that point into it.
const std::string longest(255, 'n');

// The SSID length is the last byte of the 1B 30 command (06 for \"Office\"), while the password
// length travels as a transfer of its own (07 for \"secret1\"). The byte after 1B 31 is 01 with
// DHCP and 00 without. Only the static form goes on with 1B 34 00 and then address, mask and
// gateway, each after its length.
INSTANTIATE_TEST_SUITE_P(Modes, SettingsWriteWire,
                         testing::Values(WriteCase{"Dhcp",
                                                   "Office",
                                                   "secret1",
                                                   1,
                                                   "10.0.0.9",
                                                   "255.0.0.0",
                                                   "10.0.0.1",
                                                   {head, begin, wifi, bytes({0x1B, 0x30, 0x06}), "Office",
                                                    lengthByte("secret1"), "secret1", bytes({0x1B, 0x31, 0x01}), end}},
                                         WriteCase{"Static",
                                                   "Office",
                                                   "secret1",
                                                   0,
                                                   "192.168.1.50",
                                                   "255.255.255.0",
                                                   "192.168.1.1",
                                                   {head, begin, wifi, bytes({0x1B, 0x30, 0x06}), "Office",
                                                    lengthByte("secret1"), "secret1", bytes({0x1B, 0x31, 0x00}),
                                                    bytes({0x1B, 0x34, 0x00}), lengthByte("192.168.1.50"),
                                                    "192.168.1.50", lengthByte("255.255.255.0"), "255.255.255.0",
                                                    lengthByte("192.168.1.1"), "192.168.1.1", end}},
                                         WriteCase{"EmptyTexts",
                                                   "",
                                                   "",
                                                   1,
                                                   "",
                                                   "",
                                                   "",
                                                   {head, begin, wifi, bytes({0x1B, 0x30, 0x00}), "", bytes({0x00}), "",
                                                    bytes({0x1B, 0x31, 0x01}), end}},
                                         WriteCase{"LongestTexts",
                                                   longest.c_str(),
                                                   longest.c_str(),
                                                   1,
                                                   "",
                                                   "",
                                                   "",
                                                   {head, begin, wifi, bytes({0x1B, 0x30, 0xFF}), longest,
                                                    bytes({0xFF}), longest, bytes({0x1B, 0x31, 0x01}), end}}),
                         caseName<WriteCase>);

// The limit lies between the 255 characters that the LongestTexts case sends and the 256 used
// here.
TEST_F(OpenPrinter, TextsTooLongForTheirLengthByteAreRefusedBeforeAnythingIsSent)
{
    open();
    const std::string tooLong(256, 'n');
    EXPECT_EQ(installer::device::usbSendNetworkConfig(handle, tooLong.c_str(), "pw", 1, "", "", ""), -1);
    EXPECT_EQ(installer::device::usbSendNetworkConfig(handle, "Office", tooLong.c_str(), 1, "", "", ""), -1);
    for (int field = 0; field < 3; ++field) {
        // Rebuilt on every pass, so exactly one of the three texts is too long each time and each
        // field's own check is exercised.
        const char* texts[3] = {"10.0.0.2", "255.0.0.0", "10.0.0.1"};
        texts[field] = tooLong.c_str();
        EXPECT_EQ(installer::device::usbSendNetworkConfig(handle, "Office", "pw", 0, texts[0], texts[1], texts[2]), -1)
            << "field " << field;
    }
    EXPECT_EQ(installer::device::usbSendNetworkConfig(handle, nullptr, "pw", 1, "", "", ""), -1);
    // Covers both directions: a refused call does not even make the stale read.
    EXPECT_TRUE(sim.transfers(printer).empty());

    // With DHCP the address texts never reach the wire, so their length does not matter.
    EXPECT_EQ(installer::device::usbSendNetworkConfig(handle, "Office", "pw", 1, tooLong.c_str(), nullptr, ""), 0);
    // The single write is the DHCP one just above; the refused calls left no trace on the printer.
    EXPECT_EQ(sim.settingsWrites(printer).size(), 1u);
}

TEST_F(OpenPrinter, DrainStopsAtTheFirstEmptyReadAfterAnAnswer)
{
    PrinterConfig config;
    config.behaviour.settingsWriteAnswer = {"O", "K\r\n"};
    open(config);
    EXPECT_EQ(installer::device::usbSendNetworkConfig(handle, "Office", "pw", 1, "", "", ""), 0);
    const std::vector<Transfer> in = reads();
    // The stale read, the two pieces of the answer and the empty read that ends the drain. The CR
    // LF in the second piece does not end it, unlike in a query.
    ASSERT_EQ(in.size(), 4u);
    EXPECT_EQ(in[0].requestedLength, staleRead);
    EXPECT_EQ(in[1].data, "O");
    EXPECT_EQ(in[2].data, "K\r\n");
    EXPECT_EQ(in[3].data, "");
}

TEST_F(OpenPrinter, WriteThatIsNeverAnsweredReportsFailureAfterTwentyFiveReads)
{
    PrinterConfig config;
    config.behaviour.answersSettingsWrite = false;
    open(config);
    EXPECT_EQ(installer::device::usbSendNetworkConfig(handle, "Office", "pw", 1, "", "", ""), -1);
    // One stale read and then 25 attempts to get an answer.
    EXPECT_EQ(reads().size(), 1u + 25u);
    // The printer received the settings all the same, so -1 here means that no answer came, not
    // that nothing was written.
    EXPECT_EQ(sim.settingsWrites(printer).size(), 1u);
}

TEST_F(OpenPrinter, PrinterJoinsTheWrittenNetworkAfterItsDelay)
{
    PrinterConfig config;
    const auto delay = std::chrono::milliseconds(2000);
    config.behaviour.join = JoinPlan{delay, "10.1.2.3", "255.255.0.0", "10.1.0.1", "", {}};
    open(config);
    // Taken before the write, while `written` is taken after it, so the moment the printer got the
    // settings lies between the two.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(installer::device::usbSendNetworkConfig(handle, "Lab", "pw", 1, "", "", ""), 0);
    const auto written = std::chrono::steady_clock::now(); // the write's last transfer is earlier
    auto queried = [&] {
        char* reply = installer::device::usbQueryNetworkSettings(handle);
        // A null reply becomes a visible text, because a std::string must not be built from a null
        // pointer.
        std::string text = reply ? reply : "<null>";
        installer::device::usbFreeString(reply);
        return text;
    };
    EXPECT_EQ(queried(), "Lab,4,6,1,0,0.0.0.0,,\r\n");
    // Measured from the earlier time point, so passing proves that the query finished before the
    // join was due, wherever the write fell. A slow machine fails here with a clear message.
    ASSERT_LT(std::chrono::steady_clock::now() - started, delay) << "too slow to see the wait";
    // Counts from the later time point, so the whole delay has passed for the printer too.
    std::this_thread::sleep_until(written + delay);
    EXPECT_EQ(queried(), "Lab,4,6,1,1,10.1.2.3,255.255.0.0,10.1.0.1\r\n");
}

// A reply longer than the reply buffer leaves its tail on the IN endpoint. Neither the next
// query nor a settings write that the printer never answers may take that tail for its own
// answer.
struct StaleTailCase {
    const char* name;
    bool thenWrite; // false: a second query
};

class StaleTail : public OpenPrinter, public testing::WithParamInterface<StaleTailCase> {};

TEST_P(StaleTail, IsDroppedBeforeTheNextExchange)
{
    PrinterConfig config;
    // The reply is 250 + 42 = 292 bytes. The first 256 fill the buffer without a CR LF, so the
    // query fails and 36 bytes, CR LF included, stay behind.
    const std::string overlong = std::string(250, 'n') + ",4,6,1,1,10.0.0.9,255.255.255.0,10.0.0.1\r\n";
    config.behaviour.queryReply = std::vector<std::string>{overlong};
    open(config);
    char* first = installer::device::usbQueryNetworkSettings(handle);
    EXPECT_EQ(first, nullptr);
    installer::device::usbFreeString(first);

    // Without the fixed reply the printer answers a query from its network state, and it no longer
    // answers writes. Whatever the next exchange takes for a wrong or unexpected answer can then
    // only be the old tail.
    sim.modify(printer, [](PrinterBehaviour& b) {
        b.queryReply.reset();
        b.answersSettingsWrite = false;
        b.network.ssid = "Office";
    });
    if (GetParam().thenWrite) {
        // Had the 36 bytes been taken as the answer, the write would have reported success.
        EXPECT_EQ(installer::device::usbSendNetworkConfig(handle, "Office", "pw", 1, "", "", ""), -1);
    } else {
        char* second = installer::device::usbQueryNetworkSettings(handle);
        ASSERT_NE(second, nullptr);
        // The expected line is made from the simulator's current state, so a leftover in front of
        // the new reply would show as a difference.
        EXPECT_EQ(std::string(second), UsbSimulator::settingsLine(sim.network(printer)));
        installer::device::usbFreeString(second);
    }
}

INSTANTIATE_TEST_SUITE_P(NextExchange, StaleTail,
                         testing::Values(StaleTailCase{"Query", false}, StaleTailCase{"UnansweredWrite", true}),
                         caseName<StaleTailCase>);

} // namespace tests::usbsim
