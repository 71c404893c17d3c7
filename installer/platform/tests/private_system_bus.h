#pragma once
// A private D-Bus daemon that stands in for the system bus of the test process, and a
// NetworkManager on it from python-dbusmock's template. Create the bus before the process's
// first use of QDBusConnection::systemBus(): it points DBUS_SYSTEM_BUS_ADDRESS at itself.

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QProcess>
#include <QString>
#include <QVariantList>

#include <memory>

namespace installer::platform {

class PrivateSystemBus {
public:
    PrivateSystemBus(); // aborts the test program when the daemon cannot start
    ~PrivateSystemBus();
    PrivateSystemBus(const PrivateSystemBus&) = delete;
    PrivateSystemBus& operator=(const PrivateSystemBus&) = delete;

    const QString& address() const { return address_; }

private:
    QProcess daemon_;
    QString address_;
};

// NetworkManager on the private bus, from dbusmock's template, with helpers for the
// template's mock methods. Stops when destroyed.
class MockNetworkManager {
public:
    MockNetworkManager();
    ~MockNetworkManager();
    MockNetworkManager(const MockNetworkManager&) = delete;
    MockNetworkManager& operator=(const MockNetworkManager&) = delete;

    // A Wi-Fi device, not joined to a network: its path.
    QString addWiFiDevice(const QString& name);
    QString addEthernetDevice(const QString& name);
    // An access point seen by `device`: its path.
    QString addAccessPoint(const QString& device, const QString& name, const QByteArray& ssid);
    // `device` joined to `accessPoint` ("/" for none).
    void setActiveAccessPoint(const QString& device, const QString& accessPoint);

private:
    QVariantList mockCall(const QString& path, const QString& method, const QVariantList& arguments);
    QProcess process_;
};

// A service that takes NetworkManager's name and never answers a call on it.
class StuckNetworkManager {
public:
    StuckNetworkManager();
    ~StuckNetworkManager();

private:
    QProcess process_;
};

} // namespace installer::platform