#include "system/queue_installation.h"

#include "device/printer_network_helper.h"
#include "device/usb_connection.h"
#include "platform/diagnostics.h"
#include "platform/timed_wait.h"
#include "system/install_values.h"

#include <chrono>

namespace installer::system {

namespace {

InstallFailure addFailed(QString message) { return {InstallFailure::Kind::printerAddFailed, std::move(message)}; }

InstallFailure usbFailed(QString message) { return {InstallFailure::Kind::usbDiscoveryFailed, std::move(message)}; }

QCoro::Task<Outcome<ConnectionTarget>> findUsbTarget()
{
    const std::optional<QString> uri = co_await device::discoverDeviceUri();
    if (!uri)
        co_return usbFailed(QStringLiteral("Could not discover USB device URI"));
    platform::writeDiagnostic(QStringLiteral("CUPS USB URI: ") + *uri);
    co_return ConnectionTarget{*uri, usbLocation};
}

// The printer's address query is tried this often, the printer opened afresh each time (one
// that missed a reply, or was unplugged and plugged back in, answers the next), with this pause
// between the tries.
constexpr int addressQueryAttempts = 3;
constexpr std::chrono::milliseconds addressQueryPause{2000};

InstallFailure notOnWiFi(QString message)
{
    return {InstallFailure::Kind::printerNotConnectedToWiFi, std::move(message)};
}

// The printer's own report of the network it joined, from its reply to the settings query. The
// address goes into the queue's device URI: it must be one the printer can be reached at.
Outcome<device::PrinterNetworkSettings> reportedNetwork(const QString& reply, const QString& networkName)
{
    const std::optional<device::PrinterNetworkSettings> settings =
        device::PrinterNetworkHelper::parseNetworkResponse(reply, networkName);
    if (!settings)
        return addFailed(QStringLiteral("Could not parse network response from printer: ") + reply);
    if (!settings->isConnected)
        return notOnWiFi(QStringLiteral("Printer is not connected to WiFi network"));
    const QString& address = settings->ipAddress;
    if (!device::PrinterNetworkHelper::isUsableAddress(address))
        return notOnWiFi(QStringLiteral("Printer is not connected to WiFi network (IP: %1)").arg(address));
    return *settings;
}

// One try: the printer opened, asked and closed again. Nothing when it could not be asked.
QCoro::Task<Outcome<QString>> queryOnce()
{
    std::optional<device::UsbConnection> connection = co_await device::UsbConnection::open();
    if (!connection)
        co_return usbFailed(QStringLiteral("Could not connect to printer via USB to query IP address"));
    const std::optional<QString> reply = co_await connection->queryNetworkSettings();
    co_await connection->close();
    if (!reply)
        co_return usbFailed(QStringLiteral("Could not query IP address from printer"));
    co_return *reply;
}

QCoro::Task<Outcome<ConnectionTarget>> findWiFiTarget(QString networkName)
{
    Outcome<QString> reply;
    for (int attempt = 1; attempt <= addressQueryAttempts; ++attempt) {
        if (attempt > 1)
            co_await platform::timedWait(addressQueryPause);
        reply = co_await queryOnce();
        if (reply.succeeded())
            break;
        platform::writeDiagnostic(QStringLiteral("Address query %1 of %2 failed: %3")
                                      .arg(attempt)
                                      .arg(addressQueryAttempts)
                                      .arg(reply.failure().message));
    }
    if (!reply.succeeded())
        co_return reply.failure();
    const Outcome<device::PrinterNetworkSettings> network = reportedNetwork(reply.value(), networkName);
    if (!network.succeeded())
        co_return network.failure();
    const device::PrinterNetworkSettings& settings = network.value();
    co_return ConnectionTarget{wifiDeviceUri(settings.ipAddress),
                               wifiLocation(settings.ssid.value_or(QStringLiteral("Unknown")), settings.ipAddress)};
}

} // namespace

QCoro::Task<Outcome<ConnectionTarget>> findConnectionTarget(QString connectionType, QString networkName)
{
    if (connectionType == QStringLiteral("WiFi"))
        co_return co_await findWiFiTarget(std::move(networkName));
    co_return co_await findUsbTarget();
}

QCoro::Task<Outcome<PreparedInstallation>> prepareQueueInstallation(QueueInstallation installation,
                                                                    InstallProfile profile)
{
    auto finding = findConnectionTarget(installation.connectionType, installation.networkName);
    const Outcome<ConnectionTarget> target = co_await std::move(finding);
    if (!target.succeeded())
        co_return target.failure();
    const InstallValues values{installation.queueName, installation.displayName, target.value().deviceUri,
                               target.value().location};
    co_return PreparedInstallation{
        values, installScriptFor(profile, {installation.descriptionFilePath, installation.filterSourcePath}, values)};
}

} // namespace installer::system