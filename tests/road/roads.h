#pragma once
// The roads through the installer that both the road tests and the demo walk, and the texts
// by which a user knows where they are.

#include "road/road_world.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tests::road {

namespace shown {
inline const std::string welcomeTitle = "Let's set up your Tavrin Portable Printer";
inline const std::string acceptTerms = "I accept";
inline const std::string lookingForPrinter = "Looking for printer...";
inline const std::string connectInstruction = "Please connect your Tavrin Portable Printer to your computer now.";
inline const std::string connectionQuestion = "Would you like to set this up for wired or wireless printing?";
inline const std::string printerNameField = "Printer Name";
inline const std::string networkNameField = "WiFi Network Name (SSID)";
inline const std::string passwordField = "WiFi Password";
inline const std::string installationComplete = "Installation Complete!";
inline const std::string installationFailed = "Installation Failed";
inline const std::string horizontalOffset = "Horizontal Offset";
inline const std::string printTestPage = "Print Test Page";
// The installation page's heading for a printer name.
std::string installing(const std::string& printerName);
} // namespace shown

// What the user enters on the Wi-Fi road, and the network the printer can reach.
namespace wifi {
inline const std::string printerName = "Shop Labels";
inline const std::string queueName = "Shop_Labels";
inline const std::string network = "Workshop";
inline const std::string password = "correct horse 42";
} // namespace wifi

// What a walked road leaves: the program's end, its lateness, and where its log and pictures are.
struct RoadReport {
    ProgramEnd end;
    LatencyFigures latency;
    std::vector<Stall> stalls; // the event loop late by more than 100 ms
    std::filesystem::path log;
    std::vector<std::filesystem::path> pictures;
};

// A print job as the printer received it.
using Label = std::vector<std::uint8_t>;

struct WiFiRoad {
    RoadReport report;
    usbsim::PrinterId printer = 0;
    std::string queueDevice;  // lpstat -v of the installed queue
    std::string defaultQueue; // lpstat -d
    // The test label printed at once, and the one printed after the horizontal offset became +2.
    std::vector<Label> labels;
    std::size_t reachabilityProbes = 0; // connections to the listener that carried no job
};

struct UsbRoad {
    RoadReport report;
    usbsim::PrinterId printer = 0;
    std::string queueDevice;
    Label label; // what arrived on the printer's bulk OUT endpoint through CUPS's usb backend
};

// The welcome page's terms accepted and Next pressed.
void acceptTermsAndContinue(ProgramUnderTest& installer);

// A printer from the box that can reach the network wifi::network and no other: it joins it at
// the world's listener `joinDelay` after that network's name and password (wifi::password)
// have been written into it.
usbsim::PrinterConfig wifiPrinter(RoadWorld& world, std::chrono::milliseconds joinDelay);

// On the connection page: the printer's name, Wi-Fi, the network and a password (DHCP as it
// comes), then Next.
void enterWiFiSettings(ProgramUnderTest& installer, const std::string& network,
                       const std::string& password = wifi::password);

// The main road: the printer answers at once; terms, Next; "Shop Labels", Wi-Fi, "Workshop", a
// password, DHCP, Next; the printer joins, the queue is installed, the test label printed at
// once; the horizontal offset set to +2 mm and the test page printed again; Finish.
WiFiRoad walkWiFiRoad(RoadWorld& world, const std::filesystem::path& outputFolder, std::optional<double> waitScale);

// The USB road: no printer at first; terms, Next (the Return key), the detection page; the printer (with
// `serialNumber`) plugged in two seconds later; USB, Next; the queue installed for its USB
// address, the test label printed through CUPS's usb backend; Finish. The world's scheduler
// must reach the simulated bus (CupsdOptions::simulatedUsb).
UsbRoad walkUsbRoad(RoadWorld& world, const std::filesystem::path& outputFolder, std::optional<double> waitScale,
                    const std::string& serialNumber);

// The `index`th print job (from 0) that reached the listener, once it is complete; connections
// that carried nothing (reachability probes) are not jobs. Throws DriverError at the time-out.
Label waitForLabel(cups::LoopbackPrinter& network, std::size_t index, std::chrono::milliseconds timeout);

// Waits until the program's log holds `line`; throws DriverError with the log at the time-out.
void waitForLogLine(const ProgramUnderTest& installer, const std::string& line, std::chrono::milliseconds timeout);

// Writes a label as the printer would print it (a PNG); false when it is not a complete job.
bool writeLabelPicture(const Label& label, const std::filesystem::path& path);

// The report of a program that has ended; also written to "summary.txt" in its output folder,
// with `facts` (one line each) after the figures.
RoadReport reportOf(ProgramUnderTest& installer, const ProgramEnd& end, const LatencyFigures& latency,
                    const std::vector<Stall>& stalls, const std::vector<std::string>& facts = {});

} // namespace tests::road