#include "platform/tests/private_system_bus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QThread>

#include <cstdio>
#include <cstdlib>

namespace installer::platform {

namespace {

const QString networkManager = QStringLiteral("org.freedesktop.NetworkManager");
const QString mockInterface = QStringLiteral("org.freedesktop.DBus.Mock");
const QString mockMainObject = QStringLiteral("/org/freedesktop");
const QString wirelessInterface = QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless");

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "private system bus: %s\n", what);
    std::abort();
}

// Debian's interpreter: its dist-packages hold python3-dbusmock whatever PATH says.
QString python() { return QStringLiteral(TAVRIN_SYSTEM_PYTHON); }

// Polls the bus every 10 ms until the name's presence matches, for at most 10 s. The first call in
// the process opens Qt's shared system bus connection, which is why the address must be in the
// environment by then.
void waitForName(bool present)
{
    const QDeadlineTimer deadline(10000);
    while (QDBusConnection::systemBus().interface()->isServiceRegistered(networkManager).value() != present) {
        if (deadline.hasExpired())
            fail(present ? "NetworkManager stand-in did not appear" : "NetworkManager stand-in did not go away");
        QThread::msleep(10);
    }
}

// Asks the process to end, and kills it if it has not done so within 5 s.
void stop(QProcess& process)
{
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    // The daemon drops the name when it notices the closed connection, which can be after the
    // process has ended. Without this wait the next test could still see the old owner.
    waitForName(false);
}

} // namespace

PrivateSystemBus::PrivateSystemBus()
{
    daemon_.setProgram(QStringLiteral("dbus-daemon"));
    // The session configuration lets an ordinary user own NetworkManager's name, which the system
    // one reserves. Without forking, the daemon stays the process that QProcess started and can
    // terminate. The address is printed on descriptor 1, standard output, which is read below.
    daemon_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                          QStringLiteral("--print-address=1")});
    daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    daemon_.start();
    if (!daemon_.waitForStarted(5000))
        fail("dbus-daemon did not start");
    // Output can arrive in pieces, so this loops until a whole line is there; the 5 s limit
    // applies to a single wait, not to the loop.
    while (!daemon_.canReadLine()) {
        if (!daemon_.waitForReadyRead(5000))
            fail("dbus-daemon printed no address");
    }
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    // Children started from here on inherit the variable, so the mock's --system option leads to
    // this daemon.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address_.toUtf8());
}

PrivateSystemBus::~PrivateSystemBus()
{
    daemon_.terminate();
    if (!daemon_.waitForFinished(5000))
        daemon_.kill();
    daemon_.waitForFinished(5000);
}

MockNetworkManager::MockNetworkManager()
{
    process_.setProgram(python());
    process_.setArguments({QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"),
                           QStringLiteral("--template"), QStringLiteral("networkmanager")});
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Nothing here reads the mock's output, so it is discarded; errors still reach the test's
    // standard error.
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.start();
    if (!process_.waitForStarted(5000))
        fail("python3 did not start");
    // A started interpreter has not yet claimed the name; calls sent before that would fail.
    waitForName(true);
}

MockNetworkManager::~MockNetworkManager() { stop(process_); }

// Calls a method of dbusmock's control interface on the object at the path and blocks for the
// reply. An error reply aborts, so callers may take the first returned value without checking for
// failure.
QVariantList MockNetworkManager::mockCall(const QString& path, const QString& method, const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(networkManager, path, mockInterface, method);
    message.setArguments(arguments);
    const QDBusMessage reply = QDBusConnection::systemBus().call(message);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(method), qPrintable(reply.errorMessage()));
        fail("a mock call failed");
    }
    return reply.arguments();
}

QString MockNetworkManager::addWiFiDevice(const QString& name)
{
    // The C++ type decides the D-Bus type sent: uint travels as "u", while a plain int would
    // travel as "i" and not match an unsigned parameter.
    constexpr uint disconnected = 30; // NM_DEVICE_STATE_DISCONNECTED
    const QString path =
        mockCall(mockMainObject, QStringLiteral("AddWiFiDevice"), {name, name, QVariant::fromValue(disconnected)})
            .constFirst()
            .toString();
    // The template's device has no active access point of its own.
    mockCall(path, QStringLiteral("AddProperty"),
             {wirelessInterface, QStringLiteral("ActiveAccessPoint"),
              QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")))))});
    return path;
}

QString MockNetworkManager::addEthernetDevice(const QString& name)
{
    // Passed as a plain int, unlike the unsigned state of the Wi-Fi device.
    constexpr int activated = 100; // NM_DEVICE_STATE_ACTIVATED
    return mockCall(mockMainObject, QStringLiteral("AddEthernetDevice"), {name, name, activated})
        .constFirst()
        .toString();
}

QString MockNetworkManager::addAccessPoint(const QString& device, const QString& name, const QByteArray& ssid)
{
    // Typed uint, and the strength below uchar, so that they travel as "u" and "y".
    constexpr uint infrastructure = 2, frequency = 2437, rate = 54000, wpa2Psk = 0x100;
    return mockCall(mockMainObject, QStringLiteral("AddAccessPoint"),
                    {device, name, QString::fromUtf8(ssid), QStringLiteral("00:11:22:33:44:55"),
                     QVariant::fromValue(infrastructure), QVariant::fromValue(frequency), QVariant::fromValue(rate),
                     QVariant::fromValue(static_cast<uchar>(80)), QVariant::fromValue(wpa2Psk)})
        .constFirst()
        .toString();
}

// Goes through the standard Properties interface rather than the mock's. Set takes its value as a
// variant, hence the QDBusVariant around the path; the QDBusObjectPath inside makes it an object
// path, not a string. The property must exist already, which addWiFiDevice() sees to.
void MockNetworkManager::setActiveAccessPoint(const QString& device, const QString& accessPoint)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        networkManager, device, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    message.setArguments({wirelessInterface, QStringLiteral("ActiveAccessPoint"),
                          QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusObjectPath(accessPoint))))});
    if (QDBusConnection::systemBus().call(message).type() != QDBusMessage::ReplyMessage)
        fail("setting the active access point failed");
}

StuckNetworkManager::StuckNetworkManager()
{
    // Takes the name and never runs a main loop: calls reach it and are never answered.
    process_.setProgram(python());
    // Python's SystemBus() reads the same environment variable, so the name is taken on the
    // private bus. The hour of sleep merely keeps the connection open; stop() ends the process
    // long before.
    process_.setArguments({QStringLiteral("-c"), QStringLiteral("import dbus, time\n"
                                                                "bus = dbus.SystemBus()\n"
                                                                "bus.request_name('org.freedesktop.NetworkManager')\n"
                                                                "time.sleep(3600)\n")});
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start();
    if (!process_.waitForStarted(5000))
        fail("python3 did not start");
    waitForName(true);
}

StuckNetworkManager::~StuckNetworkManager() { stop(process_); }

} // namespace installer::platform
