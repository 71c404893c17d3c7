#include "usb_connection.h"

#include "printer_turn.h"
#include "usb_printer.h"

#include <qcoro/qcorofuture.h>

#include <QByteArray>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <mutex>
#include <utility>

struct UsbConnection::Shared {
    // Set while the printer is open; taken (under the lock) by the one close.
    UsbPrinterHandle* handle = nullptr;
    std::mutex lock;

    UsbPrinterHandle* current()
    {
        const std::lock_guard guard(lock);
        return handle;
    }

    // Closes the printer and gives the turn back, once; runs on the pool.
    void closeOnce()
    {
        UsbPrinterHandle* open = nullptr;
        {
            const std::lock_guard guard(lock);
            open = std::exchange(handle, nullptr);
        }
        if (!open)
            return;
        usbClosePrinter(open);
        device::givePrinterTurnBack();
    }
};

namespace {

// Work that holds anything with a destructor is started into a named future before it is
// awaited: g++ 12 destroys such a temporary (here a lambda holding a shared pointer) twice when
// it lives in a co_await expression.
template <typename Work>
auto onPool(Work work)
{
    return QtConcurrent::run(QThreadPool::globalInstance(), std::move(work));
}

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
    onPool([shared = shared_] { shared->closeOnce(); });
}

bool UsbConnection::isOpen() const { return shared_ && shared_->current(); }

QCoro::Task<std::optional<UsbConnection>> UsbConnection::open()
{
    UsbPrinterHandle* handle = co_await onPool([] {
        device::takePrinterTurn();
        UsbPrinterHandle* opened = usbOpenPrinter();
        if (!opened)
            device::givePrinterTurnBack();
        return opened;
    });
    if (!handle)
        co_return std::nullopt;
    auto shared = std::make_shared<Shared>();
    shared->handle = handle;
    co_return UsbConnection(std::move(shared));
}

QCoro::Task<std::optional<QString>> UsbConnection::queryNetworkSettings()
{
    if (!isOpen())
        co_return std::nullopt;
    auto reply = onPool([shared = shared_] { return takeDeviceString(usbQueryNetworkSettings(shared->current())); });
    co_return co_await reply;
}

QCoro::Task<std::int32_t> UsbConnection::sendNetworkConfig(const QString& ssid, const QString& password,
                                                           bool useDHCP, const QString& ipAddress,
                                                           const QString& subnetMask, const QString& gateway)
{
    if (!isOpen())
        co_return -1;
    auto written = onPool([shared = shared_, ssid = ssid.toUtf8(), password = password.toUtf8(), useDHCP,
                           ipAddress = ipAddress.toUtf8(), subnetMask = subnetMask.toUtf8(), gateway = gateway.toUtf8()] {
        return usbSendNetworkConfig(shared->current(), ssid.constData(), password.constData(), useDHCP ? 1 : 0,
                                    ipAddress.constData(), subnetMask.constData(), gateway.constData());
    });
    co_return co_await written;
}

QCoro::Task<> UsbConnection::close()
{
    if (!isOpen())
        co_return;
    auto closed = onPool([shared = shared_] { shared->closeOnce(); });
    co_await closed;
}

QCoro::Task<std::optional<QString>> discoverDeviceUri()
{
    co_return co_await onPool([] {
        const device::PrinterTurnScope turn;
        return takeDeviceString(usbDiscoverDeviceURI());
    });
}
