// The real pause of the installer's one waiter: never early, shortened by the wait scale, and
// cut short without an error by a cancel of the task it is on behalf of.

#include "platform/timed_wait.h"

#include "platform/task_handle.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace installer::platform {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

// Runs real timers, with limits wide enough for a slow machine: a pause may end late, but not
// before its least time.
class TimedWaitTest : public QObject {
    Q_OBJECT
private slots:
    void realPauseEndsAtItsTimeOrAtTheCancel_data()
    {
        QTest::addColumn<int>("pauseMs");
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("cancelAfterMs"); // -1: no cancel
        QTest::addColumn<int>("leastMs");
        QTest::addColumn<int>("mostMs");
        QTest::newRow("its whole time, never early") << 300 << 1.0 << -1 << 300 << 5000;
        // 30000 ms times 0.01 is 300 ms, far below the 5 s limit that an unscaled pause would
        // overrun.
        QTest::newRow("shortened by the scale") << 30000 << 0.01 << -1 << 300 << 5000;
        QTest::newRow("a cancel during the pause ends it") << 60000 << 1.0 << 100 << 100 << 5000;
        // Scaled, the pause still lasts 30 s, so ending within 5 s can come only from the cancel
        // at 100 ms.
        QTest::newRow("a cancel ends a scaled pause too") << 60000 << 0.5 << 100 << 100 << 5000;
    }
    void realPauseEndsAtItsTimeOrAtTheCancel()
    {
        QFETCH(int, pauseMs);
        QFETCH(double, scale);
        QFETCH(int, cancelAfterMs);
        QFETCH(int, leastMs);
        QFETCH(int, mostMs);
        // The scale is shared by the whole process, so the previous one is kept and put back after
        // the pause.
        const double previousScale = platform::replaceWaitScale(scale);
        platform::TaskHandle task;
        if (cancelAfterMs >= 0)
            QTimer::singleShot(cancelAfterMs, &task, &platform::TaskHandle::cancel);
        QElapsedTimer clock;
        clock.start();
        std::optional<qint64> endedAfter;
        // Named so that its captures outlive the suspension; the coroutine resumes inside the wait
        // below.
        auto pausing = [&]() -> QCoro::Task<> {
            co_await platform::timedWait(milliseconds(pauseMs), task);
            endedAfter = clock.elapsed();
        };
        pausing();
        // The call has returned at the first suspension, so an end already recorded would mean
        // there was no pause.
        QVERIFY(!endedAfter);
        QTRY_VERIFY_WITH_TIMEOUT(endedAfter.has_value(), mostMs);
        platform::replaceWaitScale(previousScale);
        QVERIFY2(*endedAfter >= leastMs, qPrintable(QString::number(*endedAfter)));
    }

    void pauseForACancelledTaskReturnsAtOnce()
    {
        platform::TaskHandle task;
        task.cancel();
        bool ended = false;
        auto pausing = [&]() -> QCoro::Task<> {
            co_await platform::timedWait(60s, task);
            ended = true;
        };
        pausing();
        // Checked without running the event loop: a task cancelled beforehand must let the
        // coroutine finish inside the call itself.
        QVERIFY(ended);
    }
};

} // namespace installer::platform

QTEST_GUILESS_MAIN(installer::platform::TimedWaitTest)

#include "timed_wait_test.moc"
