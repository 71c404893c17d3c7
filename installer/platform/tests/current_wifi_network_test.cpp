// The current network name from NetworkManager, against dbusmock's NetworkManager on a
// private bus that stands in for the system bus.

#include "platform/current_wifi_network.h"

#include "platform/tests/private_system_bus.h"

#include <QElapsedTimer>
#include <QTest>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace installer::platform {

namespace {

// The lookup run to its end on the event loop.
std::optional<QString> lookUp(qint64* elapsedMs = nullptr)
{
    bool done = false;
    std::optional<QString> name;
    QElapsedTimer clock;
    clock.start();
    // The coroutine uses the lambda's captures after it suspends, so the lambda is a named local
    // that outlives the wait below, not a temporary.
    auto run = [&]() -> QCoro::Task<> {
        name = co_await platform::currentWiFiNetworkName();
        done = true;
    };
    run();
    // Spins the event loop until the coroutine finishes. Giving up has to end the process:
    // returning would leave a suspended coroutine with references to dead locals.
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        qFatal("the look-up never ended");
    if (elapsedMs)
        *elapsedMs = clock.elapsed();
    return name;
}

using Setup = std::function<void(MockNetworkManager&)>;

} // namespace
} // namespace installer::platform

// The macro specialises a template in Qt's global namespace, so it stands outside
// installer::platform.
Q_DECLARE_METATYPE(installer::platform::Setup)

namespace installer::platform {

class CurrentWiFiNetworkTest : public QObject {
    Q_OBJECT
public:
    PrivateSystemBus bus; // before the first use of the system bus

private slots:
    // Three outcomes are told apart: no value without a Wi-Fi device, an empty string for Wi-Fi
    // that is not joined, and otherwise the network's name.
    void nameFromNetworkManager_data()
    {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<std::optional<QString>>("expected");

        QTest::newRow("no devices") << Setup([](MockNetworkManager&) {}) << std::optional<QString>();
        QTest::newRow("wired only") << Setup([](MockNetworkManager& nm) {
            nm.addEthernetDevice(QStringLiteral("eth0"));
        }) << std::optional<QString>();
        // A visible access point must not be mistaken for the joined one.
        QTest::newRow("Wi-Fi without a network") << Setup([](MockNetworkManager& nm) {
            const QString wifi = nm.addWiFiDevice(QStringLiteral("wlan0"));
            nm.addAccessPoint(wifi, QStringLiteral("ap0"), "Neighbours");
        }) << std::optional<QString>(QString());
        // The wired device and the neighbour's access point come first, so taking the first entry
        // of either list would fail. The accented name checks that the SSID's bytes are decoded as
        // UTF-8.
        QTest::newRow("Wi-Fi joined") << Setup([](MockNetworkManager& nm) {
            nm.addEthernetDevice(QStringLiteral("eth0"));
            const QString wifi = nm.addWiFiDevice(QStringLiteral("wlan0"));
            nm.addAccessPoint(wifi, QStringLiteral("ap0"), "Neighbours");
            nm.setActiveAccessPoint(wifi, nm.addAccessPoint(wifi, QStringLiteral("ap1"), "Café Büro"));
        }) << std::optional<QString>(QStringLiteral("Café Büro"));
        // wlan0 has no active access point; the search must go on to wlan1 instead of ending with
        // an empty name.
        QTest::newRow("second Wi-Fi device joined") << Setup([](MockNetworkManager& nm) {
            nm.addWiFiDevice(QStringLiteral("wlan0"));
            const QString second = nm.addWiFiDevice(QStringLiteral("wlan1"));
            nm.setActiveAccessPoint(second, nm.addAccessPoint(second, QStringLiteral("ap0"), "Lab"));
        }) << std::optional<QString>(QStringLiteral("Lab"));
    }

    void nameFromNetworkManager()
    {
        QFETCH(Setup, setup);
        QFETCH(std::optional<QString>, expected);
        MockNetworkManager networkManager;
        setup(networkManager);
        QCOMPARE(lookUp(), expected);
    }

    void noNetworkManagerOnTheBus() { QCOMPARE(lookUp(), std::optional<QString>()); }

    void serviceThatNeverAnswersGivesUpWithinItsTimeOut()
    {
        const StuckNetworkManager stuck;
        qint64 elapsed = 0;
        QCOMPARE(lookUp(&elapsed), std::optional<QString>());
        // The lower bound shows that the look-up really waited on the silent service; an immediate
        // error would also give no value, but in far less than 450 ms.
        QVERIFY2(elapsed >= 450 && elapsed < 1000, qPrintable(QString::number(elapsed)));
    }
};

} // namespace installer::platform

QTEST_GUILESS_MAIN(installer::platform::CurrentWiFiNetworkTest)
#include "current_wifi_network_test.moc"
