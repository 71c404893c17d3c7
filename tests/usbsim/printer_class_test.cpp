// The simulated printer's printer-class and configuration requests, as a print backend makes
// them with plain libusb: the tests of CUPS's usb backend rely on these answers.

#include "usbsim/usb_simulator.h"

#include <gtest/gtest.h>
#include <libusb.h>

#include <string>

namespace tests::usbsim {

namespace {

// The one simulated printer, opened with libusb's default context.
class OpenPrinter {
public:
    // Ends with either one open handle or a null one. A failed libusb_init, a failed open or a
    // device count other than 1 leaves get() null, so tests assert on it before making a request.
    OpenPrinter()
    {
        if (libusb_init(nullptr) != LIBUSB_SUCCESS)
            return;
        libusb_device** list = nullptr;
        if (libusb_get_device_list(nullptr, &list) == 1 && libusb_open(list[0], &handle_) != 0) {
            handle_ = nullptr;
        }
        // The second argument drops the list's reference to each device. The opened handle holds
        // its own, so it stays usable after the list is gone.
        if (list)
            libusb_free_device_list(list, 1);
    }
    ~OpenPrinter()
    {
        // The handle has to be closed before libusb_exit tears down the context it belongs to.
        if (handle_)
            libusb_close(handle_);
        libusb_exit(nullptr);
    }
    OpenPrinter(const OpenPrinter&) = delete;
    OpenPrinter& operator=(const OpenPrinter&) = delete;

    libusb_device_handle* get() const { return handle_; }

    // GET_DEVICE_ID for configuration 0, interface 0, alternate setting 0: the bytes, or the
    // libusb error as text.
    std::string deviceId(int capacity) const
    {
        unsigned char buffer[1024] = {};
        // 0xA1 marks a device-to-host class request addressed to an interface. The capacity
        // travels as the request's length, so it must not exceed the 1024 bytes of the buffer.
        const int got =
            libusb_control_transfer(handle_, 0xA1, 0, 0, 0, buffer, static_cast<std::uint16_t>(capacity), 1000);
        if (got < 0)
            return libusb_error_name(got);
        // Built from the transferred count, because the answer may start with a NUL byte that
        // would end a C string.
        return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(got));
    }

private:
    libusb_device_handle* handle_ = nullptr;
};

} // namespace

TEST(PrinterClass, DeviceIdComesBehindItsBigEndianLength)
{
    UsbSimulator sim;
    PrinterConfig config;
    config.deviceId = "MFG:Tavrin;MDL:T220v;";
    sim.addPrinter(config);
    OpenPrinter printer;
    ASSERT_NE(printer.get(), nullptr);
    // 0x0017 is 23: the 21 characters of text plus the two length bytes themselves.
    EXPECT_EQ(printer.deviceId(1024), std::string("\x00\x17", 2) + "MFG:Tavrin;MDL:T220v;");
    // A short read cuts the text, not the announced length: 8 bytes are the two length bytes and 6
    // characters, while the length still says 23.
    EXPECT_EQ(printer.deviceId(8), std::string("\x00\x17", 2) + "MFG:Ta");
}

TEST(PrinterClass, PrinterWithoutDeviceIdStallsTheRequest)
{
    UsbSimulator sim;
    PrinterConfig config;
    config.deviceId.reset();
    sim.addPrinter(config);
    OpenPrinter printer;
    ASSERT_NE(printer.get(), nullptr);
    EXPECT_EQ(printer.deviceId(1024), "LIBUSB_ERROR_PIPE");
}

TEST(PrinterClass, ItsOneConfigurationIsActiveAndCanBeChosenOnlyWhileNothingIsClaimed)
{
    UsbSimulator sim;
    sim.addPrinter();
    OpenPrinter printer;
    ASSERT_NE(printer.get(), nullptr);
    unsigned char active = 0;
    ASSERT_EQ(libusb_control_transfer(printer.get(), 0x80, 8 /* GET_CONFIGURATION */, 0, 0, &active, 1, 1000), 1);
    EXPECT_EQ(active, 1);
    EXPECT_EQ(libusb_set_configuration(printer.get(), 1), LIBUSB_SUCCESS);
    EXPECT_EQ(libusb_set_configuration(printer.get(), 2), LIBUSB_ERROR_NOT_FOUND);
    ASSERT_EQ(libusb_claim_interface(printer.get(), 0), LIBUSB_SUCCESS);
    // Even choosing the configuration that is already active is refused while an interface is
    // claimed.
    EXPECT_EQ(libusb_set_configuration(printer.get(), 1), LIBUSB_ERROR_BUSY);
    libusb_release_interface(printer.get(), 0);
}

} // namespace tests::usbsim
