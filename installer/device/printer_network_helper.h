#pragma once
// Parses the printer's answer to the network-settings query.

#include <QString>

#include <optional>

namespace installer::device {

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
    //
    // The line carries no quoting, so a network name holding a comma cannot be told from the
    // fields after it. A caller that knows the name it wrote passes it as `writtenName`: a line
    // that begins with exactly that name and a comma is read with the name as its first field
    // and the fields after it as the second onward.
    static std::optional<PrinterNetworkSettings> parseNetworkResponse(const QString& reply,
                                                                      const QString& writtenName = {});

    // Whether an address text has the form of a dotted-decimal IPv4 address: four pieces once
    // empty ones are dropped, each an optionally signed decimal integer from 0 to 255.
    static bool isValidIPAddress(const QString& address);
    // Whether an address the printer reports is one it can be reached at: of that form, and not
    // 0.0.0.0 (what a printer without an address reports).
    static bool isUsableAddress(const QString& address);

    // Whether the printer reports `name` back as it was written, so that the parser can find it
    // again: not when it begins or ends with a blank or a control character (the line is
    // trimmed of them), nor when it holds a line break or a NUL (the reply is cut at them).
    static bool reportsNameBack(const QString& name);
};

} // namespace installer::device
