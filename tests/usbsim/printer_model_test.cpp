// The simulated printer's own parser: tests elsewhere trust it to say what a host wrote, so it
// must not accept a malformed write nor lose a good one after a bad start.

#include "usbsim/printer_model.h"

#include "usbsim/test_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tests::usbsim {

namespace {

// The two commands differ only in their last byte. They are spelled out here, so a changed
// constant in the protocol header makes these tests fail.
const std::string command = bytes({0x1D, 0x28, 0x48, 0x02, 0x00, 0x36, 0x30});
const std::string query = bytes({0x1D, 0x28, 0x48, 0x02, 0x00, 0x36, 0x31});

// A full DHCP write as nine transfers. The cases below edit it by index: 2 is the Wi-Fi step, 4
// the SSID, 5 the password length, 6 the password and 8 the end marker. Lengths are single bytes,
// so neither text may exceed 255 characters.
std::vector<std::string> dhcpWrite(const std::string& ssid, const std::string& password = "pw")
{
    return {command,
            bytes({0x1B, 0x09}),
            bytes({0x1B, 0x33, 0x00}),
            bytes({0x1B, 0x30, static_cast<int>(ssid.size())}),
            ssid,
            bytes({static_cast<int>(password.size())}),
            password,
            bytes({0x1B, 0x31, 0x01}),
            bytes({0x1B, 0x15})};
}

struct ModelCase {
    const char* name;
    std::vector<std::string> transfers;
    std::vector<std::string> ssids; // of the writes the printer took, in order
};

} // namespace

class PrinterModelWrites : public testing::TestWithParam<ModelCase> {};

TEST_P(PrinterModelWrites, TakesOnlyCompleteWellFormedWrites)
{
    PrinterModel model{PrinterBehaviour{}};
    // One instant serves all transfers, as these cases involve no join.
    const auto now = PrinterModel::Clock::now();
    for (const std::string& t : GetParam().transfers)
        model.receive(t, now);
    std::vector<std::string> ssids;
    for (const SettingsWrite& w : model.settingsWrites())
        ssids.push_back(w.ssid);
    // Comparing the whole list catches a malformed write that was taken, a good one that was lost,
    // and a wrong order.
    EXPECT_EQ(ssids, GetParam().ssids);
}

// Joins transfer sequences. It has to be declared in this namespace, because argument-dependent
// lookup for standard vectors of strings would search only std.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& c)
{
    a.insert(a.end(), c.begin(), c.end());
    return a;
}

// Works on its own copy; the index must be below the size, since erase at the end is undefined.
std::vector<std::string> without(std::vector<std::string> v, std::size_t index)
{
    v.erase(v.begin() + static_cast<std::ptrdiff_t>(index));
    return v;
}

// RestartedAfterABadStart lacks the Wi-Fi transfer, so the parser goes idle at the SSID length and
// the rest of "Bad" becomes print data until the next command. In QueryInterruptsAWrite the query
// ends the write after two transfers and is answered as a normal query.
INSTANTIATE_TEST_SUITE_P(
    Sequences, PrinterModelWrites,
    testing::Values(ModelCase{"Complete", dhcpWrite("Office"), {"Office"}},
                    ModelCase{"MissingEnd", without(dhcpWrite("Office"), 8), {}},
                    ModelCase{"TextShorterThanItsLength",
                              [] {
                                  auto w = dhcpWrite("Office");
                                  // The transfer before it still announces 6 bytes and only 5
                                  // arrive, so the write is dropped.
                                  w[4] = "Offic";
                                  return w;
                              }(),
                              {}},
                    ModelCase{"LengthAndTextInOneTransfer",
                              [] {
                                  auto w = dhcpWrite("Office");
                                  // Puts three bytes where the parser expects the length byte
                                  // alone. Index 6 is then erased, as its text has already been
                                  // sent here.
                                  w[5] = bytes({2}) + "pw";
                                  w.erase(w.begin() + 6);
                                  return w;
                              }(),
                              {}},
                    ModelCase{"RestartedAfterABadStart", without(dhcpWrite("Bad"), 2) + dhcpWrite("Good"), {"Good"}},
                    ModelCase{"QueryInterruptsAWrite",
                              std::vector<std::string>{command, bytes({0x1B, 0x09}), query} + dhcpWrite("Two"),
                              {"Two"}},
                    ModelCase{"TwoWrites", dhcpWrite("One") + dhcpWrite("Two"), {"One", "Two"}}),
    [](const testing::TestParamInfo<ModelCase>& param) { return std::string(param.param.name); });

TEST(PrinterModel, StaticWriteTakesEffectAndTheJoinComesAfterItsDelay)
{
    PrinterBehaviour behaviour;
    // With its addresses, network and password left empty or unset, the plan accepts any write and
    // keeps the addresses that were written.
    behaviour.join = JoinPlan{std::chrono::seconds(8), "", "", "", "", {}};
    PrinterModel model{behaviour};
    const auto t0 = PrinterModel::Clock::now();
    // The empty string after the length 0 is the password's own transfer. The lengths 8, 9 and 8
    // are those of the three addresses that follow them.
    for (const std::string& t : std::vector<std::string>{
             command, bytes({0x1B, 0x09}), bytes({0x1B, 0x33, 0x00}), bytes({0x1B, 0x30, 3}), "Lab", bytes({0}), "",
             bytes({0x1B, 0x31, 0x00}), bytes({0x1B, 0x34, 0x00}), bytes({8}), "10.0.0.7", bytes({9}), "255.0.0.0",
             bytes({8}), "10.0.0.1", bytes({0x1B, 0x15})}) {
        model.receive(t, t0);
    }
    ASSERT_EQ(model.settingsWrites().size(), 1u);
    const SettingsWrite& w = model.settingsWrites()[0];
    EXPECT_EQ(w.ssid, "Lab");
    EXPECT_EQ(w.password, "");
    EXPECT_FALSE(w.dhcp);
    EXPECT_EQ(w.ipAddress, "10.0.0.7");
    EXPECT_EQ(w.subnetMask, "255.0.0.0");
    EXPECT_EQ(w.gateway, "10.0.0.1");
    // The answer to the write is queued at once and does not wait for the join.
    EXPECT_EQ(model.send(256), "OK\r\n");

    auto line = [&](PrinterModel::Clock::time_point at) {
        // Reading the state applies a due join for good, so the times passed in must go forward.
        return UsbSimulator::settingsLine(model.behaviour(at).network);
    };
    // One millisecond before the due time the printer still shows no address, though mask and
    // gateway are those just written. At exactly 8 seconds the join counts as due.
    EXPECT_EQ(line(t0 + std::chrono::milliseconds(7999)), "Lab,4,6,0,0,0.0.0.0,255.0.0.0,10.0.0.1\r\n");
    EXPECT_EQ(line(t0 + std::chrono::seconds(8)), "Lab,4,6,0,1,10.0.0.7,255.0.0.0,10.0.0.1\r\n");
}

TEST(PrinterModel, JoinsOnlyTheNetworkInItsReachWithItsPassword)
{
    PrinterBehaviour behaviour;
    behaviour.join = JoinPlan{std::chrono::seconds(1), "10.0.0.9", "", "", "Workshop", "right one"};
    PrinterModel model{behaviour};
    const auto t0 = PrinterModel::Clock::now();
    // The first write misses the network by one letter and the second has the wrong password. Both
    // are taken as writes but schedule no join, so even 5 seconds later, well past the 1 second
    // delay, the printer is not connected.
    for (const std::string& t : dhcpWrite("Workshp", "right one") + dhcpWrite("Workshop", "wrong one"))
        model.receive(t, t0);
    EXPECT_FALSE(model.behaviour(t0 + std::chrono::seconds(5)).network.connected);
    const auto t1 = t0 + std::chrono::seconds(5);
    for (const std::string& t : dhcpWrite("Workshop", "right one"))
        model.receive(t, t1);
    // A matching write alone does not connect: the join is due one second after t1.
    EXPECT_FALSE(model.behaviour(t1).network.connected);
    const NetworkState joined = model.behaviour(t1 + std::chrono::seconds(1)).network;
    EXPECT_TRUE(joined.connected);
    EXPECT_EQ(joined.ipAddress, "10.0.0.9");
    EXPECT_EQ(joined.ssid, "Workshop");
}

TEST(PrinterModel, LeavesTheChosenQueriesUnanswered)
{
    PrinterBehaviour behaviour;
    // Queries are numbered from 1, so the first and third go unanswered.
    behaviour.dropsReply = [](int query) { return query % 2 == 1; };
    PrinterModel model{behaviour};
    const auto now = PrinterModel::Clock::now();
    std::vector<bool> answered;
    for (int i = 0; i < 4; ++i) {
        model.receive(query, now);
        answered.push_back(model.hasOutput());
        // Emptied each round, so hasOutput tells only about the latest query.
        model.dropOutput();
    }
    EXPECT_EQ(answered, (std::vector<bool>{false, true, false, true}));
    EXPECT_EQ(model.queries(), 4);
}

TEST(PrinterModel, KeepsEverythingButSettingsCommandsAsPrintData)
{
    PrinterModel model{PrinterBehaviour{}};
    const auto now = PrinterModel::Clock::now();
    // Mixes print data with commands. The two-byte transfer shares its first byte with the
    // commands but equals neither, so it is printed; the empty one adds nothing. The transfers of
    // the settings write must not show up in the print data.
    for (const std::string& t : std::vector<std::string>{"job one", query} + dhcpWrite("Office") +
                                    std::vector<std::string>{bytes({0x1D, 0x00}), ""}) {
        model.receive(t, now);
    }
    EXPECT_EQ(model.printData(), "job one" + bytes({0x1D, 0x00}));
    EXPECT_EQ(model.queries(), 1);
    EXPECT_EQ(model.settingsWrites().size(), 1u);
    model.clearRecord();
    EXPECT_EQ(model.printData(), "");
}

} // namespace tests::usbsim
