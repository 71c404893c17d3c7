#include "device/usb_connection.h"

#include "device/printer_turn.h"
#include "device/usb_printer.h"
#include "device/usb_thread.h"

#include <QByteArray>
#include <qcoro/qcorofuture.h>

#include <mutex>
#include <utility>

namespace installer::device {

struct UsbConnection::Shared {
    // Set while the printer is open; taken (under the lock) by the one close, together with
    // the turn, which is given back once the printer is closed.
    UsbPrinterHandle* handle = nullptr;
    std::optional<device::PrinterTurn> turn;
    std::mutex lock;

    UsbPrinterHandle* current()
    {
        const std::lock_guard guard(lock);
        return handle;
    }

    // Closes the printer and gives the turn back, once; runs on the USB thread.
    void closeOnce()
    {
        UsbPrinterHandle* open = nullptr;
        std::optional<device::PrinterTurn> held;
        {
            const std::lock_guard guard(lock);
            open = std::exchange(handle, nullptr);
            held.swap(turn);
        }
        if (open)
            usbClosePrinter(open);
    }
};

namespace {

// The pool's work is started in a statement of its own and its future awaited in the next: with
// g++ 12, a capturing lambda that is a temporary of the co_await's own expression gave up one
// reference too many of its captured shared state (a use after free under AddressSanitizer).

// A reply or URI from the device link as text; the device string is freed here.
std::optional<QString> takeDeviceString(char* text)
{
    if (!text)
        return std::nullopt;
    QString copy = QString::fromUtf8(text);
    usbFreeString(text);
    return copy;
}

} // namespace

UsbConnection::UsbConnection(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

UsbConnection& UsbConnection::operator=(UsbConnection&& other) noexcept
{
    if (this != &other) {
        closeInBackground();
        shared_ = std::move(other.shared_);
    }
    return *this;
}

UsbConnection::~UsbConnection() { closeInBackground(); }

void UsbConnection::closeInBackground()
{
    if (!shared_ || !shared_->current())
        return;
    device::onUsbThread([shared = shared_] { shared->closeOnce(); });
}

bool UsbConnection::isOpen() const { return shared_ && shared_->current(); }

QCoro::Task<std::optional<UsbConnection>> UsbConnection::open()
{
    // The open printer and its turn go straight into the connection's shared state, so nothing
    // else (a future's copy of a result) can keep the turn.
    auto shared = std::make_shared<Shared>();
    auto opening = device::inPrinterTurn<bool>([shared](const device::PrinterTurn& turn) {
        UsbOpenReport report;
        UsbPrinterHandle* handle = usbOpenPrinter(&report);
        // Transfers through an interface that another program holds are all refused.
        if (handle && report.claimError == LIBUSB_ERROR_BUSY) {
            usbClosePrinter(handle);
            handle = nullptr;
        }
        if (!handle)
            return false;
        const std::lock_guard guard(shared->lock);
        shared->handle = handle;
        shared->turn = turn;
        return true;
    });
    const bool opened = co_await opening;
    if (!opened)
        co_return std::nullopt;
    co_return UsbConnection(std::move(shared));
}

QCoro::Task<std::optional<QString>> UsbConnection::queryNetworkSettings()
{
    if (!isOpen())
        co_return std::nullopt;
    auto reply = device::onUsbThread(
        [shared = shared_] { return takeDeviceString(usbQueryNetworkSettings(shared->current())); });
    co_return co_await reply;
}

QCoro::Task<std::int32_t> UsbConnection::sendNetworkConfig(const QString& ssid, const QString& password, bool useDHCP,
                                                           const QString& ipAddress, const QString& subnetMask,
                                                           const QString& gateway)
{
    if (!isOpen())
        co_return -1;
    auto written = device::onUsbThread([shared = shared_, ssid = ssid.toUtf8(), password = password.toUtf8(), useDHCP,
                                        ipAddress = ipAddress.toUtf8(), subnetMask = subnetMask.toUtf8(),
                                        gateway = gateway.toUtf8()] {
        return usbSendNetworkConfig(shared->current(), ssid.constData(), password.constData(), useDHCP ? 1 : 0,
                                    ipAddress.constData(), subnetMask.constData(), gateway.constData());
    });
    co_return co_await written;
}

QCoro::Task<> UsbConnection::close()
{
    if (!isOpen())
        co_return;
    auto closed = device::onUsbThread([shared = shared_] { shared->closeOnce(); });
    co_await closed;
}

QCoro::Task<std::optional<QString>> discoverDeviceUri()
{
    auto discovered = device::inPrinterTurn<std::optional<QString>>(
        [](const device::PrinterTurn&) { return takeDeviceString(usbDiscoverDeviceURI()); });
    co_return co_await discovered;
}

} // namespace installer::device
