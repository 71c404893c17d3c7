/*
 * Finds the SSID by a chain of D-Bus calls, each awaited before the next: the device list, each
 * device's type, a Wi-Fi device's access point, and that access point's SSID. systemBusConnected()
 * has to come first, because call() uses the bus from the calling thread and would otherwise wait
 * there for the connection. A failed call comes back as an empty optional, not as an exception;
 * for the device list it ends the look-up, for a single device it only moves on to the next one.
 */
#include "platform/current_wifi_network.h"

#include "platform/diagnostics.h"
#include "platform/worker_threads.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QFutureWatcher>
#include <QList>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorodbuspendingcall.h>
#include <qcoro/qcorosignal.h>

namespace installer::platform {

namespace {

const QString service = QStringLiteral("org.freedesktop.NetworkManager");
const QString managerPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString managerInterface = QStringLiteral("org.freedesktop.NetworkManager");
const QString deviceInterface = QStringLiteral("org.freedesktop.NetworkManager.Device");
const QString wirelessInterface = QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless");
const QString accessPointInterface = QStringLiteral("org.freedesktop.NetworkManager.AccessPoint");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
constexpr uint wifiDeviceType = 2; // NM_DEVICE_TYPE_WIFI
const QString noObject = QStringLiteral("/");

// The first value of the reply, or nothing for an error or a call that timed out.
QCoro::Task<std::optional<QVariant>> call(const QString& path, const QString& interface, const QString& method,
                                          const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    // The time-out covers this one call. When it passes, the reply is an error message, which the
    // type check below turns into nothing.
    const QDBusPendingCall pending =
        QDBusConnection::systemBus().asyncCall(message, static_cast<int>(networkManagerCallTimeout.count()));
    const QDBusMessage reply = co_await pending;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return std::nullopt;
    co_return reply.arguments().constFirst();
}

QCoro::Task<std::optional<QVariant>> property(const QString& path, const QString& interface, const QString& name)
{
    const QVariantList arguments{interface, name};
    const std::optional<QVariant> value = co_await call(path, propertiesInterface, QStringLiteral("Get"), arguments);
    if (!value)
        co_return std::nullopt;
    // Get wraps the property's value in a D-Bus variant of its own, so it is unwrapped once more
    // here.
    co_return value->value<QDBusVariant>().variant();
}

QList<QDBusObjectPath> objectPaths(const QVariant& value)
{
    // An array of object paths can arrive still packed as a QDBusArgument, which only qdbus_cast
    // unpacks. A value of an unrelated type ends as an empty list, which the caller sees as no
    // devices.
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QList<QDBusObjectPath>>(value.value<QDBusArgument>());
    return value.value<QList<QDBusObjectPath>>();
}

QDBusObjectPath objectPath(const QVariant& value) { return value.value<QDBusObjectPath>(); }

// Whether the system bus is connected. Qt connects on the first QDBusConnection::systemBus()
// and waits there for the bus's answer, holding a lock that every later call takes: so the
// main thread asks for the bus only once the worker's connection attempt has ended connected.
// An attempt that ended unconnected is made again by the next look-up. Main thread only.
QCoro::Task<bool> systemBusConnected()
{
    // Shared by all look-ups, so that those running at the same time wait for one connection
    // attempt instead of starting several. Being used without a lock, both variables rely on the
    // single calling thread.
    static std::optional<QFuture<bool>> attempt;
    static bool waitedOut = false;
    if (attempt && attempt->isFinished() && attempt->result())
        co_return true;
    // A finished attempt that gets here has failed to connect, so it is replaced; one still
    // running is kept.
    if (!attempt || attempt->isFinished()) {
        attempt = QtConcurrent::run(&workerThread(QStringLiteral("system bus")),
                                    [] { return QDBusConnection::systemBus().isConnected(); });
        waitedOut = false;
    }
    // This attempt has already used up its waiting time, so later look-ups give up at once instead
    // of waiting another 2000 ms each. Should it still end connected, the first test above lets
    // the next look-up through.
    if (waitedOut)
        co_return false;
    // A copy, because another look-up may put a new attempt in the static variable while this one
    // is suspended.
    const QFuture<bool> current = *attempt;
    QFutureWatcher<bool> watcher;
    watcher.setFuture(current);
    // The watcher reports the end through the event loop, so an attempt that ends just after this
    // test still wakes the wait.
    if (!current.isFinished())
        co_await qCoro(&watcher, &QFutureWatcherBase::finished, systemBusConnectTimeout);
    // The wait ends by the signal or by the time-out; asking the future itself tells which, and
    // keeps result() below from blocking.
    if (!current.isFinished()) {
        waitedOut = true;
        writeDiagnostic(
            QStringLiteral("The system bus did not answer within %1 ms").arg(systemBusConnectTimeout.count()));
        co_return false;
    }
    co_return current.result();
}

} // namespace

QCoro::Task<std::optional<QString>> currentWiFiNetworkName()
{
    const bool connected = co_await systemBusConnected();
    if (!connected)
        co_return std::nullopt;
    const std::optional<QVariant> devices =
        co_await call(managerPath, managerInterface, QStringLiteral("GetDevices"), {});
    if (!devices)
        co_return std::nullopt;

    bool wifiDeviceSeen = false;
    // The devices are asked in turn, so time-outs add up: two devices that do not answer the type
    // question cost 2 x 500 ms.
    for (const QDBusObjectPath& device : objectPaths(*devices)) {
        const std::optional<QVariant> type =
            co_await property(device.path(), deviceInterface, QStringLiteral("DeviceType"));
        if (!type || type->toUInt() != wifiDeviceType)
            continue;
        // Set before the access point is read, so a Wi-Fi device whose later answers fail still
        // leads to the empty text, not to nothing.
        wifiDeviceSeen = true;
        const std::optional<QVariant> accessPoint =
            co_await property(device.path(), wirelessInterface, QStringLiteral("ActiveAccessPoint"));
        // D-Bus has no null object path; "/" stands for no access point.
        if (!accessPoint || objectPath(*accessPoint).path().isEmpty() || objectPath(*accessPoint).path() == noObject)
            continue;
        const std::optional<QVariant> ssid =
            co_await property(objectPath(*accessPoint).path(), accessPointInterface, QStringLiteral("Ssid"));
        // An SSID is a plain byte sequence; bytes that are not valid UTF-8 become replacement
        // characters.
        if (ssid)
            co_return QString::fromUtf8(ssid->toByteArray());
    }
    if (wifiDeviceSeen)
        co_return QString();
    co_return std::nullopt;
}

} // namespace installer::platform
