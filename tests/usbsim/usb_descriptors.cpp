/*
 * Builds the simulated printer's USB descriptors byte by byte in strings, through two append
 * helpers that fix a field's width and byte order. The functions keep no state and depend only on
 * their arguments, so they may be called in any order and from any thread. The simulator sends
 * these bytes as GET_DESCRIPTOR replies and, through toHex, puts the same bytes into the sysfs
 * record. The order of the appends is the wire layout: a line moved or added shifts every field
 * behind it.
 */
#include "usbsim/usb_descriptors.h"

#include <stdexcept>

namespace tests::usbsim {
namespace {

// Low byte first, as USB wants it: 0x0200 goes out as 00 02.
void put16(std::string& out, unsigned value)
{
    out.push_back(static_cast<char>(value & 0xFFu));
    out.push_back(static_cast<char>((value >> 8) & 0xFFu));
}

void put8(std::string& out, unsigned value) { out.push_back(static_cast<char>(value & 0xFFu)); }

} // namespace

std::string deviceDescriptor(const PrinterConfig& c)
{
    std::string d;
    put8(d, 18); // bLength
    put8(d, 1);  // DEVICE
    put16(d, 0x0200);
    put8(d, 0); // class per interface
    put8(d, 0);
    put8(d, 0);
    put8(d, 64); // bMaxPacketSize0
    put16(d, c.vendorId);
    put16(d, c.productId);
    put16(d, 0x0100);
    put8(d, 0); // iManufacturer
    put8(d, 0); // iProduct
    // Index 0 tells the host that there is no serial string to ask for.
    put8(d, c.serialNumber ? serialStringIndex : 0);
    put8(d, 1); // bNumConfigurations
    return d;
}

std::string configurationDescriptor(const PrinterConfig& c)
{
    // wTotalLength counts the endpoint descriptors too: two endpoints give 9 + 9 + 14 = 32. It
    // must match the bytes appended below.
    const unsigned total = 9 + 9 + 7 * static_cast<unsigned>(c.endpoints.size());
    std::string d;
    put8(d, 9);
    put8(d, 2); // CONFIGURATION
    put16(d, total);
    put8(d, 1); // bNumInterfaces
    put8(d, configurationValue);
    put8(d, 0);
    put8(d, 0xC0); // self-powered
    put8(d, 50);
    put8(d, 9);
    put8(d, 4); // INTERFACE
    put8(d, 0); // bInterfaceNumber
    put8(d, 0); // bAlternateSetting
    put8(d, static_cast<unsigned>(c.endpoints.size()));
    put8(d, 7); // printer class
    put8(d, 1);
    put8(d, 2); // bidirectional
    put8(d, 0);
    for (std::uint8_t address : c.endpoints) {
        put8(d, 7);
        put8(d, 5); // ENDPOINT
        put8(d, address);
        put8(d, 2); // bulk
        put16(d, 512);
        put8(d, 0);
    }
    return d;
}

std::string languageDescriptor() { return std::string("\x04\x03\x09\x04", 4); }

std::string stringDescriptor(const std::string& text)
{
    // bLength is one byte: 126 characters give 254, while 127 would give 256 and wrap to 0.
    if (text.size() > 126)
        throw std::invalid_argument("a USB string holds at most 126 characters");
    std::string d;
    put8(d, 2 + 2 * static_cast<unsigned>(text.size()));
    put8(d, 3); // STRING
    for (char ch : text)
        put16(d, static_cast<unsigned char>(ch));
    return d;
}

std::string toHex(const std::string& bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (char ch : bytes) {
        // Unsigned before the shift, or a byte from 0x80 up could become a negative index.
        const auto b = static_cast<unsigned char>(ch);
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0xF]);
    }
    return out;
}

} // namespace tests::usbsim
