// The reply parser: which line carries the settings, how fields are read, and its log.

#include "device/printer_network_helper.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tests::usbsim {

namespace {

using Expected = installer::device::PrinterNetworkSettings;

// One reply and what the parser must make of it; `result` is nullopt when no line qualifies as
// settings. `name` ends up in the gtest test name, so it must be unique in the list.
struct ParseCase {
    const char* name;
    const char* reply;
    std::optional<Expected> result;
    const char* writtenName = ""; // the network name the caller wrote into the printer
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

} // namespace

void PrintTo(const installer::device::PrinterNetworkSettings& s, std::ostream* os)
{
    // Quotes tell a text that is present but empty, shown as '', from an absent one, shown as
    // none. An optional compares the two as different.
    auto text = [](const std::optional<QString>& t) { return t ? "'" + t->toStdString() + "'" : std::string("none"); };
    *os << "{ip '" << s.ipAddress.toStdString() << "', connected " << s.isConnected << ", dhcp " << s.isDHCP
        << ", ssid " << text(s.ssid) << ", mask " << text(s.subnetMask) << ", gateway " << text(s.gateway) << "}";
}

namespace {

// The parser logs to standard output, so the call runs inside a capture whose text is thrown away.
// googletest allows one stdout capture at a time, so the caller must not have one open.
std::optional<installer::device::PrinterNetworkSettings> parseQuietly(const QString& reply, const QString& writtenName)
{
    testing::internal::CaptureStdout();
    auto settings = installer::device::PrinterNetworkHelper::parseNetworkResponse(reply, writtenName);
    testing::internal::GetCapturedStdout();
    return settings;
}

} // namespace

class ParseNetworkResponse : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseNetworkResponse, ReadsTheSettingsLine)
{
    // Decoded as UTF-8 since some names hold letters outside ASCII. Two empty optionals compare
    // equal, so this line checks rejected replies too.
    EXPECT_EQ(parseQuietly(QString::fromUtf8(GetParam().reply), QString::fromUtf8(GetParam().writtenName)),
              GetParam().result);
}

using std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Replies, ParseNetworkResponse,
    testing::Values(
        ParseCase{"EightFields", "Office,x,y,1,1,192.168.1.50,255.255.255.0,192.168.1.1\r\n",
                  Expected{"192.168.1.50", true, true, "Office", "255.255.255.0", "192.168.1.1"}},
        ParseCase{"SixFields", "Office,x,y,1,1,192.168.1.50\r\n",
                  Expected{"192.168.1.50", true, true, "Office", nullopt, nullopt}},
        ParseCase{"SeventhEmpty", "Office,x,y,0,0,10.0.0.2,\r\n",
                  Expected{"10.0.0.2", false, false, "Office", nullopt, nullopt}},
        ParseCase{"FieldsAfterTheEighthIgnored", "Home,x,y,0,1,10.0.0.2,255.0.0.0,10.0.0.1,z,w",
                  Expected{"10.0.0.2", true, false, "Home", "255.0.0.0", "10.0.0.1"}},
        ParseCase{"EmptySsid", ",x,y,1,0,0.0.0.0,,\r\n", Expected{"0.0.0.0", false, true, nullopt, nullopt, nullopt}},
        ParseCase{"FlagsBetweenBlanks", " Office ,x,y, 1 ,\t1\t, 10.0.0.2 , 255.0.0.0 ,\r\n",
                  Expected{"10.0.0.2", true, true, "Office", "255.0.0.0", nullopt}},
        ParseCase{"OnlyOneCountsAsTrue", "Office,x,y,01,yes,10.0.0.2\r\n",
                  Expected{"10.0.0.2", false, false, "Office", nullopt, nullopt}},
        ParseCase{"TrueIsNotOne", "Office,x,y,true,TRUE,10.0.0.2\r\n",
                  Expected{"10.0.0.2", false, false, "Office", nullopt, nullopt}},
        ParseCase{"LaterLineWins", "Old,x,y,1,1,10.0.0.1\r\nNew,x,y,0,0,10.0.0.2\r\n",
                  Expected{"10.0.0.2", false, false, "New", nullopt, nullopt}},
        ParseCase{"ShortLastLineSkipped", "Net,x,y,1,1,10.0.0.3\r\nOK,1,2,3,4\r\n",
                  Expected{"10.0.0.3", true, true, "Net", nullopt, nullopt}},
        ParseCase{"ControlBytesAroundTheLine", "\x01\x02Net,x,y,1,1,10.0.0.4\x7f\r\n",
                  Expected{"10.0.0.4", true, true, "Net", nullopt, nullopt}},
        ParseCase{"LoneLineBreaksInside", "READY\nNet,x,y,1,1,10.0.0.5\r\n",
                  Expected{"10.0.0.5", true, true, "READY\nNet", nullopt, nullopt}},
        ParseCase{"EmptyAddressKept", "Net,x,y,1,0,\r\n", Expected{"", false, true, "Net", nullopt, nullopt}},
        ParseCase{"WrittenNameWithACommaKeptWhole", "Café, Gäste,4,6,1,1,127.0.0.91,255.0.0.0,127.0.0.1\r\n",
                  Expected{"127.0.0.91", true, true, "Café, Gäste", "255.0.0.0", "127.0.0.1"}, "Café, Gäste"},
        ParseCase{"WrittenNameEndingInAComma", "Net,,4,6,0,1,10.0.0.2\r\n",
                  Expected{"10.0.0.2", true, false, "Net,", nullopt, nullopt}, "Net,"},
        ParseCase{"AnotherNetworkThanTheWrittenOne", "Office,4,6,1,1,10.0.0.2\r\n",
                  Expected{"10.0.0.2", true, true, "Office", nullopt, nullopt}, "Café, Gäste"},
        ParseCase{"NoComma", "READY\r\n", nullopt}, ParseCase{"FiveFields", "a,b,c,d,e\r\n", nullopt},
        ParseCase{"Empty", "", nullopt}, ParseCase{"OnlyBlankLines", "\r\n \r\n\t\r\n", nullopt}),
    [](const testing::TestParamInfo<ParseCase>& param) { return std::string(param.param.name); });

// Tells which names can come back from a reply exactly as written. The parser trims blanks around
// a field, so ` Office` would be read back as `Office` and is refused; commas and blanks inside a
// name are fine.
TEST(ReportsNameBack, RefusesNamesTheReplyCannotCarryAsWritten)
{
    // The last case passes its length, 7, because the text holds a NUL after `Off`. Without the
    // length the string would end there and the case would test plain `Off`.
    const struct {
        QString name;
        bool reported;
    } cases[] = {
        {QStringLiteral("Office"), true},    {QStringLiteral("Café, Gäste"), true},
        {QStringLiteral("Net,"), true},      {QStringLiteral("Two  blanks inside"), true},
        {QStringLiteral(" Office"), false},  {QStringLiteral("Office "), false},
        {QStringLiteral("\tOffice"), false}, {QStringLiteral("\x01Office"), false},
        {QStringLiteral(" "), false},        {QStringLiteral("Off\nice"), false},
        {QStringLiteral("Off\rice"), false}, {QString::fromUtf16(u"Off\0ice", 7), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(installer::device::PrinterNetworkHelper::reportsNameBack(c.name), c.reported) << c.name.toStdString();
}

// Compares the log as one exact string, so a change to its wording, order or line count has to be
// made here too.
TEST(ParseNetworkResponseLog, WritesEachStepToStandardOutput)
{
    testing::internal::CaptureStdout();
    installer::device::PrinterNetworkHelper::parseNetworkResponse(
        QStringLiteral("READY\r\n,x,y,1,1,192.168.1.50,255.255.255.0\r\n"));
    const std::string log = testing::internal::GetCapturedStdout();
    const std::string p = "PrinterNetworkHelper.parseNetworkResponse: ";
    EXPECT_EQ(log, p + "Raw response: 'READY\r\n,x,y,1,1,192.168.1.50,255.255.255.0\r\n'\n" + p + "Found 3 lines\n" +
                       p + "Line 0: 'READY'\n" + p + "Line 1: ',x,y,1,1,192.168.1.50,255.255.255.0'\n" + p +
                       "Line 2: ''\n" + p + "Found network settings line: ',x,y,1,1,192.168.1.50,255.255.255.0'\n" + p +
                       "SSID='', DHCP=true, Connected=true, IP='192.168.1.50'\n");

    testing::internal::CaptureStdout();
    installer::device::PrinterNetworkHelper::parseNetworkResponse(QStringLiteral("READY"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), p + "Raw response: 'READY'\n" + p + "Found 1 lines\n" + p +
                                                          "Line 0: 'READY'\n" + p +
                                                          "No valid network settings line found\n");
}

} // namespace tests::usbsim
