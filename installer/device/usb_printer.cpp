#include "device/usb_printer.h"

#include "device/printer_protocol.h"
#include "platform/diagnostics.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

namespace installer::device {

namespace {

// One line for each failure of libusb: the call, libusb's name for the error and its words.
int logged(const char* call, int result)
{
    if (result < 0) {
        platform::writeDiagnostic(QStringLiteral("USB: %1 failed: %2 (%3)")
                                      .arg(QLatin1String(call), QLatin1String(libusb_error_name(result)),
                                           QString::fromUtf8(libusb_strerror(result))));
    }
    return result;
}

bool isPrinter(libusb_device* device, libusb_device_descriptor& descriptor)
{
    return libusb_get_device_descriptor(device, &descriptor) == LIBUSB_SUCCESS && descriptor.idVendor == vendorId &&
           descriptor.idProduct == productId;
}

// An open handle together with the libusb context it lives in. The record handed out is the
// first member, so usbClosePrinter finds the context from it.
struct OpenPrinter {
    UsbPrinterHandle handle;
    libusb_context* context;
};
static_assert(std::is_standard_layout_v<OpenPrinter> && offsetof(OpenPrinter, handle) == 0);

// A context of this call's own and its device list, released together on every path out.
// Each operation has its own context rather than libusb's shared default one: operations on
// other threads (a probe on the pool, the main thread's exchange) then never handle each
// other's transfers, and nothing else in the process that uses libusb is disturbed.
class DeviceList {
public:
    DeviceList()
    {
        if (logged("libusb_init", libusb_init(&context_)) != LIBUSB_SUCCESS) {
            context_ = nullptr;
            return;
        }
        const ssize_t count = libusb_get_device_list(context_, &devices_);
        if (count < 0) {
            logged("libusb_get_device_list", static_cast<int>(count));
            devices_ = nullptr;
            return;
        }
        count_ = static_cast<std::size_t>(count);
    }
    ~DeviceList()
    {
        if (devices_)
            libusb_free_device_list(devices_, 1);
        if (context_)
            libusb_exit(context_);
    }
    DeviceList(const DeviceList&) = delete;
    DeviceList& operator=(const DeviceList&) = delete;

    bool valid() const { return devices_ != nullptr; }
    libusb_device* const* begin() const { return devices_; }
    libusb_device* const* end() const { return devices_ + count_; }
    // An open handle keeps the context; usbClosePrinter ends it.
    libusb_context* releaseContext() { return std::exchange(context_, nullptr); }

private:
    libusb_context* context_ = nullptr;
    libusb_device** devices_ = nullptr;
    std::size_t count_ = 0;
};

// Writes the serial number as CUPS's usb backend spells it in the URI it finds the printer
// by: '%', blanks and control characters (and any byte above 0x7F) as %XX, everything else as
// it is. At most `room` characters and a NUL; an escape is never cut in two.
void appendEscapedSerial(char* out, std::size_t room, const char* serial)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::size_t used = 0;
    for (const char* p = serial; *p; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        const bool escaped = byte == '%' || byte <= ' ' || byte > 0x7F;
        if (used + (escaped ? 3 : 1) > room)
            break;
        if (escaped) {
            out[used++] = '%';
            out[used++] = hex[byte >> 4];
            out[used++] = hex[byte & 0xFu];
        } else {
            out[used++] = *p;
        }
    }
    out[used] = '\0';
}

void takeEndpoints(const libusb_config_descriptor& config, UsbPrinterHandle& handle)
{
    if (config.bNumInterfaces == 0 || config.interface[0].num_altsetting == 0)
        return;
    const libusb_interface_descriptor& setting = config.interface[0].altsetting[0];
    for (std::uint8_t i = 0; i < setting.bNumEndpoints; ++i) {
        const std::uint8_t address = setting.endpoint[i].bEndpointAddress;
        if (address & LIBUSB_ENDPOINT_IN) {
            handle.inEndpoint = address;
        } else {
            handle.outEndpoint = address;
        }
    }
}

void closeDevice(libusb_device_handle* device)
{
    libusb_release_interface(device, printerInterface);
    libusb_close(device);
}

} // namespace

UsbPrinterHandle* usbOpenPrinter(UsbOpenReport* report)
{
    UsbOpenReport ignored;
    UsbOpenReport& met = report ? *report : ignored;
    met = {};
    DeviceList list;
    if (!list.valid())
        return nullptr;
    libusb_device_descriptor descriptor{};
    const auto match =
        std::find_if(list.begin(), list.end(), [&](libusb_device* device) { return isPrinter(device, descriptor); });
    if (match == list.end())
        return nullptr;
    met.printerFound = true;

    auto* open = static_cast<OpenPrinter*>(std::calloc(1, sizeof(OpenPrinter)));
    if (!open)
        return nullptr;
    UsbPrinterHandle* handle = &open->handle;
    met.openError = logged("libusb_open", libusb_open(*match, &handle->deviceHandle));
    if (met.openError != LIBUSB_SUCCESS) {
        std::free(open);
        return nullptr;
    }
    // The kernel's printer driver may hold the interface; libusb hands it back on release.
    libusb_set_auto_detach_kernel_driver(handle->deviceHandle, 1);
    // A failed claim shows up as failing transfers, which every caller handles; the report
    // says why.
    met.claimError = logged("libusb_claim_interface", libusb_claim_interface(handle->deviceHandle, printerInterface));

    libusb_config_descriptor* config = nullptr;
    if (logged("libusb_get_active_config_descriptor", libusb_get_active_config_descriptor(*match, &config)) !=
        LIBUSB_SUCCESS) {
        closeDevice(handle->deviceHandle);
        std::free(open);
        return nullptr;
    }
    takeEndpoints(*config, *handle);
    libusb_free_config_descriptor(config);
    open->context = list.releaseContext();
    return handle;
}

void usbClosePrinter(UsbPrinterHandle* handle)
{
    if (!handle)
        return;
    auto* open = reinterpret_cast<OpenPrinter*>(handle);
    if (handle->deviceHandle)
        closeDevice(handle->deviceHandle);
    libusb_exit(open->context);
    std::free(open);
}

void usbBulkWrite(UsbPrinterHandle* handle, const unsigned char* data, int length)
{
    if (!handle || !handle->deviceHandle || length < 0 || (!data && length > 0))
        return;
    int transferred = 0;
    // libusb's transfer API takes a mutable buffer even for OUT; it is only read.
    logged("libusb_bulk_transfer (OUT)",
           libusb_bulk_transfer(handle->deviceHandle, handle->outEndpoint, const_cast<unsigned char*>(data), length,
                                &transferred, transferTimeoutMs));
}

namespace {

std::int32_t bulkRead(UsbPrinterHandle* handle, unsigned char* buffer, int capacity, unsigned int timeoutMs,
                      bool logTimeout)
{
    if (!handle || !handle->deviceHandle || capacity < 0 || (!buffer && capacity > 0))
        return -1;
    int transferred = 0;
    const int result =
        libusb_bulk_transfer(handle->deviceHandle, handle->inEndpoint, buffer, capacity, &transferred, timeoutMs);
    if (result != LIBUSB_SUCCESS) {
        if (logTimeout || result != LIBUSB_ERROR_TIMEOUT)
            logged("libusb_bulk_transfer (IN)", result);
        return -1;
    }
    return transferred;
}

} // namespace

std::int32_t usbBulkRead(UsbPrinterHandle* handle, unsigned char* buffer, int capacity)
{
    return bulkRead(handle, buffer, capacity, transferTimeoutMs, true);
}

std::int32_t usbBulkReadWithin(UsbPrinterHandle* handle, unsigned char* buffer, int capacity, unsigned int timeoutMs)
{
    return bulkRead(handle, buffer, capacity, timeoutMs, false);
}

char* usbDiscoverDeviceURI()
{
    DeviceList list;
    if (!list.valid())
        return nullptr;
    for (libusb_device* device : list) {
        libusb_device_descriptor descriptor{};
        if (!isPrinter(device, descriptor))
            continue;
        libusb_device_handle* open = nullptr;
        if (logged("libusb_open", libusb_open(device, &open)) != LIBUSB_SUCCESS)
            continue;
        unsigned char serial[serialBufferSize] = {};
        const int length = descriptor.iSerialNumber == 0
                               ? 0
                               : logged("libusb_get_string_descriptor_ascii",
                                        libusb_get_string_descriptor_ascii(open, descriptor.iSerialNumber, serial,
                                                                           static_cast<int>(serialBufferSize - 1)));
        libusb_close(open);
        if (length <= 0)
            continue;

        // Room for every byte escaped: the URI is never cut, as CUPS's usb backend never cuts it.
        const std::size_t prefixLength = sizeof deviceUriPrefix - 1;
        const std::size_t room = 3 * static_cast<std::size_t>(length);
        auto* uri = static_cast<char*>(std::malloc(prefixLength + room + 1));
        if (!uri)
            return nullptr;
        std::memcpy(uri, deviceUriPrefix, prefixLength);
        appendEscapedSerial(uri + prefixLength, room, reinterpret_cast<const char*>(serial));
        return uri;
    }
    return nullptr;
}

void usbFreeString(char* text) { std::free(text); }

} // namespace installer::device
