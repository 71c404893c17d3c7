#pragma once
// The values an installation is made of: the queue name, the display name, the device URI
// and the location. The installer finds them; the privileged helper takes only values that the
// installer itself could have made, by the rules below, before it makes the install script.

#include <QString>

#include <optional>

namespace installer::system {

struct InstallValues {
    QString queueName;
    QString displayName;
    QString deviceUri;
    QString location;

    friend bool operator==(const InstallValues&, const InstallValues&) = default;
};

inline const QString usbLocation = QStringLiteral("USB Connection");

// The device URI and the location of a printer on Wi-Fi: its raw port at `address`
// ("socket://ADDRESS:9100") and "WiFi Network: NAME - IP: ADDRESS".
QString wifiDeviceUri(const QString& address);
QString wifiLocation(const QString& networkName, const QString& address);

// Nothing when the values are ones the installer makes; otherwise what is wrong, in words:
// - the display name is an entered name with nothing to trim, which printerNameProblem()
//   accepts, and the queue name is the one queueNameForPrinter() makes of it;
// - the device URI is the printer's USB address ("usb://Tavrin/T220v?serial=" and visible
//   ASCII) with the location "USB Connection", or
//   "socket://A.B.C.D:9100" (four numbers of 0 to 255, not all 0) with a location that starts
//   with "WiFi Network: " and ends with " - IP: A.B.C.D".
std::optional<QString> installValuesProblem(const InstallValues& values);

} // namespace installer::system