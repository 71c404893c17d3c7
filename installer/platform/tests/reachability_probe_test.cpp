// The reachability probe against real listeners on loopback: one that accepts, an address
// where nothing listens, and one that never completes a connection.

#include "platform/reachability_probe.h"

#include "cups/loopback_printer.h"
#include "cups/stalled_listener.h"
#include "platform/tests/captured_output.h"

#include <QElapsedTimer>
#include <QTest>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace installer::platform {

using platform::ReachabilityProbe;

namespace {

// An address in 127/8 where nothing listens on 9100: one a loopback printer just gave up.
std::string silentAddress() { return tests::cups::LoopbackPrinter().address(); }

QStringList probeLines(const CapturedOutput& output, const QString& ip)
{
    QStringList states;
    const QString prefix = QStringLiteral("Network connectivity test to %1:9100 - ").arg(ip);
    for (const QString& line : output.linesStartingWith(prefix))
        states.append(line.mid(prefix.size()));
    return states;
}

// Runs the probe to its end on the event loop; nothing when it did not end within `limitMs`.
std::optional<bool> runPingDevice(const QString& ip, int limitMs)
{
    std::optional<bool> answer;
    auto run = [&]() -> QCoro::Task<> { answer = co_await platform::pingDevice(ip); };
    run();
    (void)QTest::qWaitFor([&] { return answer.has_value(); }, limitMs);
    return answer;
}

} // namespace

class ReachabilityProbeTest : public QObject {
    Q_OBJECT
private slots:
    void acceptingListenerIsReachableAtOnce()
    {
        tests::cups::LoopbackPrinter printer;
        const QString ip = QString::fromStdString(printer.address());
        const CapturedOutput output;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(runPingDevice(ip, 3000), std::optional<bool>(true));
        QVERIFY(clock.elapsed() < 1000);
        QCOMPARE(probeLines(output, ip),
                 (QStringList{QStringLiteral("SETUP"), QStringLiteral("PREPARING"), QStringLiteral("SUCCESS")}));
        // The probe connects and sends nothing.
        const auto job = printer.waitForJob(0, std::chrono::seconds(2));
        QVERIFY(job.has_value());
        QVERIFY(job->bytes.empty());
    }

    void refusedConnectionFailsAtOnce()
    {
        const QString ip = QString::fromStdString(silentAddress());
        const CapturedOutput output;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(runPingDevice(ip, 3000), std::optional<bool>(false));
        QVERIFY(clock.elapsed() < 1000);
        const QStringList lines = probeLines(output, ip);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.constLast(), QStringLiteral("FAILED: Connection refused"));
        // The watchdog, later, decides nothing and writes nothing.
        QTest::qWait(100);
        QCOMPARE(probeLines(output, ip).size(), 3);
    }

    void connectionThatNeverCompletesTimesOutAfterSixSeconds()
    {
        const tests::cups::StalledListener listener;
        const QString ip = QString::fromStdString(listener.address());
        const CapturedOutput output;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(runPingDevice(ip, 9000), std::optional<bool>(false));
        // The probe's own 6 s, not the caller's 9 s: closer to the first than to the second.
        QVERIFY2(clock.elapsed() >= 6000 && clock.elapsed() < 7500, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(probeLines(output, ip),
                 (QStringList{QStringLiteral("SETUP"), QStringLiteral("PREPARING"),
                              QStringLiteral("WAITING: Connection timed out"), QStringLiteral("TIMEOUT")}));
    }

    // The watchdog and the connection decide in the same turn of the event loop, in either
    // order: the first decides, the caller is resumed once, TIMEOUT only when the watchdog won.
    // A report that comes after the connection decided leaves the watchdog nothing to decide
    // either: only the once-only marker stops it then.
    void watchdogAndConnectionDecidingTogetherResumeOnce_data()
    {
        QTest::addColumn<bool>("watchdogFirst");
        QTest::addColumn<bool>("lateReport");
        QTest::newRow("watchdog first") << true << false;
        QTest::newRow("connection first") << false << false;
        QTest::newRow("connection first, then a late report") << false << true;
    }

    void watchdogAndConnectionDecidingTogetherResumeOnce()
    {
        QFETCH(bool, watchdogFirst);
        QFETCH(bool, lateReport);
        const tests::cups::StalledListener listener;
        const QString ip = QString::fromStdString(listener.address());
        const CapturedOutput output;
        ReachabilityProbe probe(ip);
        probe.start();
        int resumed = 0;
        std::optional<bool> answer;
        auto await = [&]() -> QCoro::Task<> {
            answer = co_await probe;
            ++resumed;
        };
        await();
        if (watchdogFirst) {
            probe.watchdogFired();
            probe.stateReport(ReachabilityProbe::State::ready);
        } else {
            probe.stateReport(ReachabilityProbe::State::ready);
            if (lateReport)
                probe.stateReport(ReachabilityProbe::State::waiting, QStringLiteral("late"));
            probe.watchdogFired();
        }
        QCOMPARE(resumed, 0); // never from inside a decider
        QTest::qWait(50);
        QCOMPARE(resumed, 1);
        QCOMPARE(answer, std::optional<bool>(!watchdogFirst));
        const QStringList lines = probeLines(output, ip);
        QCOMPARE(lines.count(QStringLiteral("TIMEOUT")), watchdogFirst ? 1 : 0);
        QCOMPARE(lines.count(QStringLiteral("SUCCESS")), 1);
    }
};

} // namespace installer::platform

QTEST_GUILESS_MAIN(installer::platform::ReachabilityProbeTest)
#include "reachability_probe_test.moc"
