#pragma once
// The installer's hold on an open printer for one operation (the network configuration with
// its waits and attempts, the address lookup of the installation). Every USB exchange runs on
// the USB thread (usb_thread.h) and is awaited, so the main thread never blocks on the printer;
// the caller awaits one exchange before it starts the next, and all of them use the same
// handle. The printer's turn (printer_turn.h) is held from the open to the close, so no
// detection probe runs while the connection is open; the open waits for the turn without
// holding any thread.
//
// Move-only. The handle is closed exactly once: by close(), or by the destructor, which closes
// on the USB thread without waiting when the owner did not.

#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace installer::device {

class UsbConnection {
public:
    // Waits for the printer's turn and opens the printer (usbOpenPrinter). Nothing when no
    // printer could be opened, or another program holds its interface; the turn is given back
    // then.
    static QCoro::Task<std::optional<UsbConnection>> open();

    UsbConnection(UsbConnection&&) noexcept = default;
    UsbConnection& operator=(UsbConnection&& other) noexcept;
    ~UsbConnection();
    UsbConnection(const UsbConnection&) = delete;
    UsbConnection& operator=(const UsbConnection&) = delete;

    bool isOpen() const;

    // usbQueryNetworkSettings: the reply as text (UTF-8, up to its first NUL), the device
    // string freed before this returns. Nothing when the printer gave no reply, or after close.
    QCoro::Task<std::optional<QString>> queryNetworkSettings();

    // usbSendNetworkConfig with each text as NUL-terminated UTF-8: 0 when the printer took the
    // settings, -1 when it did not (or after close).
    QCoro::Task<std::int32_t> sendNetworkConfig(const QString& ssid, const QString& password, bool useDHCP,
                                                const QString& ipAddress, const QString& subnetMask,
                                                const QString& gateway);

    // usbClosePrinter, then the turn given back. The first call closes; later calls do nothing.
    QCoro::Task<> close();

private:
    struct Shared;
    explicit UsbConnection(std::shared_ptr<Shared> shared);
    void closeInBackground();

    std::shared_ptr<Shared> shared_;
};

// usbDiscoverDeviceURI under the printer's turn, on the USB thread: the URI as text, the device
// string freed before this returns; nothing when no printer yields one.
QCoro::Task<std::optional<QString>> discoverDeviceUri();

} // namespace installer::device
