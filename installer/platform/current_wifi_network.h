#pragma once
// The name of the Wi-Fi network this computer is joined to, from NetworkManager on the
// system bus. Asked asynchronously: every call is bounded by a short time-out, so a service
// that does not answer cannot hold the window. The first connection to the bus, which Qt makes
// synchronously, is made on a worker thread of its own and awaited for a bounded time, so a bus
// that accepts connections and never answers cannot hold the window either.

#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace installer::platform {

inline constexpr std::chrono::milliseconds networkManagerCallTimeout{500};
// How long a look-up waits for the first connection to the bus; a connection still under way
// after that is not waited for again, and the look-up gives nothing.
inline constexpr std::chrono::milliseconds systemBusConnectTimeout{2000};

// The SSID of the active access point of the first Wi-Fi device that has one (UTF-8); the
// empty text when there is a Wi-Fi device but none of them is joined to a network; nothing
// when the bus cannot be reached in time, or NetworkManager does not answer or knows no Wi-Fi
// device.
QCoro::Task<std::optional<QString>> currentWiFiNetworkName();

} // namespace installer::platform