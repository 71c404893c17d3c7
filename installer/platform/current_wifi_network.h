#pragma once
// The name of the Wi-Fi network this computer is joined to, from NetworkManager on the
// system bus. Asked asynchronously: every call is bounded by a short time-out, so a service
// that does not answer cannot hold the window.

#include <qcoro/qcorotask.h>

#include <QString>

#include <chrono>
#include <optional>

namespace platform {

inline constexpr std::chrono::milliseconds networkManagerCallTimeout{500};

// The SSID of the active access point of the first Wi-Fi device that has one (UTF-8); the
// empty text when there is a Wi-Fi device but none of them is joined to a network; nothing
// when NetworkManager does not answer or knows no Wi-Fi device.
QCoro::Task<std::optional<QString>> currentWiFiNetworkName();

} // namespace platform
