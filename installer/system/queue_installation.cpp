/*
 * Finds out where the new queue should point and turns that into creation arguments and a script,
 * stopping at the first failure. Both ways of finding the target give the same ConnectionTarget,
 * so the later steps do not know which was taken. Each step hands the failure of the one before it
 * on unchanged, and the text made where the trouble arose reaches the caller.
 */
#include "queue_installation.h"

#include <diagnostics.h>
#include <printer_network_helper.h>
#include <usb_connection.h>

namespace installer_system {

namespace {

InstallFailure addFailed(QString message) { return {InstallFailure::Kind::printerAddFailed, std::move(message)}; }

QCoro::Task<Outcome<ConnectionTarget>> findUsbTarget()
{
    const std::optional<QString> uri = co_await discoverDeviceUri();
    if (!uri)
        co_return InstallFailure{InstallFailure::Kind::usbDiscoveryFailed, QStringLiteral("Could not discover USB device URI")};
    writeDiagnostic(QStringLiteral("CUPS USB URI: ") + *uri);
    co_return ConnectionTarget{*uri, QStringLiteral("USB Connection")};
}

// The printer's own report of the network it joined, from its reply to the settings query.
Outcome<PrinterNetworkSettings> reportedNetwork(const std::optional<QString>& reply)
{
    // The checks go from no reply, to a reply that cannot be read, to a printer that is not on a
    // network, so each has its own message. The unreadable reply is put into its message in full.
    if (!reply)
        return addFailed(QStringLiteral("Could not query IP address from printer"));
    const std::optional<PrinterNetworkSettings> settings = PrinterNetworkHelper::parseNetworkResponse(*reply);
    if (!settings)
        return addFailed(QStringLiteral("Could not parse network response from printer: ") + *reply);
    // A reply can parse well and still come from a printer without a connection, so its address is
    // not used before this check.
    if (!settings->isConnected)
        return addFailed(QStringLiteral("Printer is not connected to WiFi network"));
    return *settings;
}

QCoro::Task<Outcome<ConnectionTarget>> findWiFiTarget()
{
    std::optional<UsbConnection> connection = co_await UsbConnection::open();
    if (!connection)
        co_return addFailed(QStringLiteral("Could not connect to printer via USB to query IP address"));
    const std::optional<QString> reply = co_await connection->queryNetworkSettings();
    // Closed before the reply is judged, so the returns below need no closing of their own.
    co_await connection->close();
    const Outcome<PrinterNetworkSettings> network = reportedNetwork(reply);
    if (!network.succeeded())
        co_return network.failure();
    // Points into `network`, which stays in the coroutine's frame until the return. The network
    // name and the address fill the location in one arg() call, so a network named "%2" keeps its
    // name.
    const PrinterNetworkSettings& settings = network.value();
    // The address goes in as the printer reports it: the connection page has checked it.
    co_return ConnectionTarget{
        QStringLiteral("socket://%1:9100").arg(settings.ipAddress),
        QStringLiteral("WiFi Network: %1 - IP: %2")
            .arg(settings.ssid.value_or(QStringLiteral("Unknown")), settings.ipAddress)};
}

} // namespace

QCoro::Task<Outcome<ConnectionTarget>> findConnectionTarget(QString connectionType)
{
    // The comparison minds upper and lower case: "wifi" takes the USB path.
    if (connectionType == QStringLiteral("WiFi"))
        co_return co_await findWiFiTarget();
    co_return co_await findUsbTarget();
}

QCoro::Task<Outcome<PreparedInstallation>> prepareQueueInstallation(QueueInstallation installation,
                                                                    InstallProfile profile)
{
    auto finding = findConnectionTarget(installation.connectionType);
    const Outcome<ConnectionTarget> target = co_await std::move(finding);
    if (!target.succeeded())
        co_return target.failure();
    // One list serves both the script and the returned result, so what the caller sees is what the
    // script was built from. The queue's name also goes to the script on its own, for the steps
    // besides creation.
    const QStringList arguments =
        queueCreationArguments(installation.queueName, target.value().deviceUri, installation.descriptionFilePath,
                               installation.displayName, target.value().location);
    co_return PreparedInstallation{
        arguments, installScript(profile, installation.filterSourcePath, installation.queueName, arguments)};
}

} // namespace installer_system
