#pragma once
// The installer's only contact with the printer's hardware: plain functions over libusb-1.0.
//
// Nothing here keeps state between calls. Each call, and each open handle until
// usbClosePrinter, has a libusb context of its own, so calls from the main thread and from a
// pool thread may overlap without handling each other's transfers; one handle is used by one
// caller at a time. None of these
// functions throws: failures come back as null or -1, and each failure of libusb writes one
// line to the log with libusb's name for the error. Every bulk transfer waits at most 5000 ms.

#include <libusb.h>

#include <cstdint>

namespace installer::device {

struct UsbPrinterHandle {
    libusb_device_handle* deviceHandle;
    std::uint8_t inEndpoint;  // bulk IN (bit 7 set); 0 when interface 0 has none
    std::uint8_t outEndpoint; // bulk OUT (bit 7 clear); 0 when interface 0 has none
};

// What usbOpenPrinter met on its way, so that a printer that is there but cannot be used is
// told apart from one that is not there.
struct UsbOpenReport {
    bool printerFound = false;       // a printer is on the bus
    int openError = LIBUSB_SUCCESS;  // libusb_open's error: the printer could not be opened
    int claimError = LIBUSB_SUCCESS; // libusb_claim_interface's error (the handle is still given)
};

// Opens the first printer in libusb's device list, claims interface 0 (detaching a kernel
// printer driver that holds it, given back on close) and takes the bulk endpoint addresses
// of interface 0, alternate setting 0. Null when there is no printer or it cannot be opened,
// or when its active configuration descriptor cannot be read; nothing is left held then. A
// refused claim still gives the handle (its transfers then fail); `report`, when given, says
// which of these happened.
UsbPrinterHandle* usbOpenPrinter(UsbOpenReport* report = nullptr);

// Releases interface 0, closes the device, drops the context reference and frees the
// record. Null does nothing.
void usbClosePrinter(UsbPrinterHandle* handle);

// One bulk OUT transfer; its outcome is deliberately not reported (the protocol reads the
// printer's answer instead). A null handle or one without a device does nothing.
void usbBulkWrite(UsbPrinterHandle* handle, const unsigned char* data, int length);

// One bulk IN transfer of up to capacity bytes. Returns the bytes received (0 included), or
// -1 for a null handle or device or any transfer error, a time-out included, even when some
// bytes arrived before it.
std::int32_t usbBulkRead(UsbPrinterHandle* handle, unsigned char* buffer, int capacity);

// usbBulkRead with its own time-out, for short reads of what may already be waiting: its
// time-out means nothing was waiting and is not logged.
std::int32_t usbBulkReadWithin(UsbPrinterHandle* handle, unsigned char* buffer, int capacity, unsigned int timeoutMs);

// "usb://Tavrin/T220v?serial=<serial>" of the first printer that yields a serial number, or
// null. The URI is the one CUPS's usb backend finds the printer by, whole at any length: in
// the serial number, '%', blanks and control characters are written as %XX ("A B" gives
// "serial=A%20B"); "&" and the rest stay as they are. Opens and closes the printer itself:
// never call it while a handle is open.
// Free the result with usbFreeString.
char* usbDiscoverDeviceURI();

// Frees a string returned by this library (URI or reply). Null does nothing.
void usbFreeString(char* text);

// Both exchanges below first read off and drop whatever is already waiting on the IN
// endpoint, so that an earlier exchange's late bytes never answer this one.

// Sends the network-settings query and collects the reply up to its final CR LF. Returns
// the whole reply, CR LF included and NUL-terminated, or null when none came within five
// reads. Free it with usbFreeString.
char* usbQueryNetworkSettings(UsbPrinterHandle* handle);

// Writes a complete set of network settings (the address texts are used only when useDHCP
// is 0) and drains the printer's answer. 0 when the printer answered with any bytes, -1
// when it did not, and -1 before anything is sent for a null text or a text longer than
// 255 bytes (the wire carries one length byte; a cut name or password would configure the
// printer wrong without a word).
std::int32_t usbSendNetworkConfig(UsbPrinterHandle* handle, const char* ssid, const char* password, int useDHCP,
                                  const char* ipAddress, const char* subnetMask, const char* gateway);

} // namespace installer::device
