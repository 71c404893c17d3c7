#pragma once
// Parses the printer's answer to the network-settings query.

#include <optional>

#include <QString>

struct PrinterNetworkSettings {
    QString ipAddress; // as the printer reports it, possibly empty or "0.0.0.0"
    bool isConnected = false;
    bool isDHCP = false;
    std::optional<QString> ssid;
    std::optional<QString> subnetMask;
    std::optional<QString> gateway;

    bool operator==(const PrinterNetworkSettings&) const = default;
};

class PrinterNetworkHelper {
public:
    PrinterNetworkHelper() = delete;

    // The settings line is the last line (CR LF separated) with at least six comma-separated
    // fields: ssid, -, -, dhcp ("1"), connected ("1"), address[, mask[, gateway]]. Nothing when
    // the reply holds no such line. Logs each step to standard output.
    static std::optional<PrinterNetworkSettings> parseNetworkResponse(const QString& reply);
};
