// CUPS's own usb backend against the simulated printer: it must find the printer under the
// URI the device link builds, and a label sent with lp must arrive on the printer's bulk OUT
// endpoint through the real scheduler, filter chain and backend.

#include "cups/print_queue_fixture.h"
#include "cups/private_cupsd.h"
#include "cups/sample_documents.h"
#include "device/usb_printer.h"
#include "tools/child_process.h"
#include "usbsim/usb_simulator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tests::usbsim {

using namespace std::chrono_literals;

namespace {

struct SerialCase {
    const char* name;
    std::string serial;
};

// A serial of `length` characters; with `blanks` every other one is a blank, which the URI
// spells as three.
std::string longSerial(std::size_t length, bool blanks = false)
{
    std::string serial;
    for (std::size_t i = 0; i < length; ++i) {
        serial.push_back(blanks && i % 2 != 0 ? ' ' : static_cast<char>('A' + i % 26));
    }
    return serial;
}

const auto serials = testing::Values(SerialCase{"Plain", "TAV0000001"}, SerialCase{"Blank", "TAV 0001"},
                                     SerialCase{"Ampersand", "TAV&0001"}, SerialCase{"Percent", "TAV%0001"},
                                     SerialCase{"Hash", "TAV#0001"});
// Serials whose URI is longer than 127 characters. A USB string descriptor carries at most 126
// characters; with its blanks escaped the last one is a serial of 250 characters in the URI.
const auto longSerials = testing::Values(SerialCase{"Long100", longSerial(100)}, SerialCase{"Long120", longSerial(120)},
                                         SerialCase{"Long250InTheUri", longSerial(126, true)});

void PrintTo(const SerialCase& serialCase, std::ostream* out) { *out << '"' << serialCase.serial << '"'; }

std::string caseName(const testing::TestParamInfo<SerialCase>& info) { return info.param.name; }

std::string deviceLinkUri()
{
    char* uri = installer::device::usbDiscoverDeviceURI();
    const std::string text = uri ? uri : "<null>";
    installer::device::usbFreeString(uri);
    return text;
}

PrinterConfig printerWithSerial(const std::string& serial)
{
    PrinterConfig config;
    config.serialNumber = serial;
    return config;
}

} // namespace

class UsbBackend : public testing::TestWithParam<SerialCase> {};

// Run with no arguments, the backend lists the printers it finds, one per line:
// `direct URI "make and model" "info" "device ID" ""`.
TEST_P(UsbBackend, ListsThePrinterUnderTheDeviceLinksUri)
{
    const std::filesystem::path backend = cups::stockServerBin() / "backend" / "usb";
    if (::access(backend.c_str(), X_OK) != 0)
        GTEST_SKIP() << "CUPS's usb backend runs only as root";
    UsbSimulator sim;
    sim.addPrinter(printerWithSerial(GetParam().serial));
    const tools::ProcessResult listing = tools::runProcess({backend.string()});
    ASSERT_EQ(listing.exitStatus, 0) << listing.err;
    const std::string out(listing.out.begin(), listing.out.end());
    std::smatch match;
    ASSERT_TRUE(std::regex_search(out, match, std::regex("^direct (\\S+) \"Tavrin T220v\" "))) << out << listing.err;
    EXPECT_EQ(match[1].str(), deviceLinkUri());
}

class UsbBackendPrinting : public testing::TestWithParam<SerialCase> {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root: runs a private cupsd";
    }
    void TearDown() override
    {
        if (HasFailure() && cupsd)
            cups::printLogTail(*cupsd);
        cupsd.reset(); // before the bus: a backend still running must not lose the printer
    }

    UsbSimulator sim;
    std::unique_ptr<cups::PrivateCupsd> cupsd;
};

TEST_P(UsbBackendPrinting, LabelArrivesOnTheBulkOutEndpoint)
{
    const PrinterId printer = sim.addPrinter(printerWithSerial(GetParam().serial));
    const std::string uri = deviceLinkUri();
    cupsd = std::make_unique<cups::PrivateCupsd>(cups::CupsdOptions{.filters = {TAVRIN_FILTER}, .simulatedUsb = true});
    cupsd->addQueue("Label", TAVRIN_PPD, uri);

    const std::filesystem::path folder = cupsd->root() / "documents";
    std::filesystem::create_directory(folder);
    ::chmod(folder.c_str(), 0755);
    const cups::LabelSize& size = cups::labelSizes.front();
    cups::writeLabelPdf(folder / "label.pdf", size, cups::labelBoxes(size));

    const auto submitted = std::chrono::steady_clock::now();
    const int job = cups::submitJob(*cupsd, "Label", folder / "label.pdf");
    ASSERT_NE(job, 0);
    const auto state = cupsd->waitForJobEnd(job, 60s);
    ASSERT_EQ(state, cups::JobState::Completed) << (state ? cups::jobStateName(*state) : "still running after 60 s");
    const std::string data = sim.printData(printer);
    std::cout
        << "[ FIGURE   ] " << uri << ": " << data.size() << " bytes, lp to completed "
        << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - submitted).count()
        << " ms" << std::endl;

    const tools::DecodedJob decoded =
        tools::decodeCommandStream({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()});
    cups::expectJobFrame(decoded, lengthLines(size));
    cups::expectDefaultSettings(decoded);
    cups::expectInkOnlyIn(decoded, cups::labelBoxes(size));
    EXPECT_TRUE(sim.settingsWrites(printer).empty());
}

INSTANTIATE_TEST_SUITE_P(Serials, UsbBackend, serials, caseName);
INSTANTIATE_TEST_SUITE_P(LongSerials, UsbBackend, longSerials, caseName);
INSTANTIATE_TEST_SUITE_P(Serials, UsbBackendPrinting, serials, caseName);
INSTANTIATE_TEST_SUITE_P(LongSerial, UsbBackendPrinting,
                         testing::Values(SerialCase{"Long250InTheUri", longSerial(126, true)}), caseName);

} // namespace tests::usbsim
