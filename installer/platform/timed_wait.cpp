/*
 * Sends each pause through one replaceable, process-wide waiter, or through a real timer when none
 * is set.
 */
#include "timed_wait.h"

#include <qcoro/qcorotimer.h>

#include <QTimer>

#include <cmath>
#include <cstdio>
#include <utility>

namespace platform {

namespace {

QCoro::Task<> realWait(std::chrono::milliseconds duration)
{
    QTimer timer;
    // Qt's default coarse timers may be off by 5 %, which shows in longer pauses.
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.setInterval(duration);
    timer.start();
    co_await timer;
}

Waiter& currentWaiter()
{
    static Waiter waiter;
    return waiter;
}

} // namespace

QCoro::Task<> timedWait(std::chrono::milliseconds duration)
{
    // A copy: the waiter may be replaced while this pause is under way.
    const Waiter waiter = currentWaiter();
    if (waiter)
        co_await waiter(duration);
    else
        co_await realWait(duration);
}

Waiter replaceWaiter(Waiter waiter) { return std::exchange(currentWaiter(), std::move(waiter)); }

Waiter scaledWaiter(double factor)
{
    // Scales and rounds to whole milliseconds: 1500 ms at a factor of 0.1 waits 150 ms. The
    // duration is passed by value, so the pause does not depend on this lambda staying alive.
    return [factor](std::chrono::milliseconds duration) {
        return realWait(std::chrono::milliseconds(std::llround(static_cast<double>(duration.count()) * factor)));
    };
}

void applyWaitScaleFromEnvironment()
{
    if (!qEnvironmentVariableIsSet(waitScaleVariable))
        return;
    bool valid = false;
    const double factor = qEnvironmentVariable(waitScaleVariable).toDouble(&valid);
    // Text that is no number, or one out of range such as 2, leaves the current waiter in place.
    if (!valid || factor < 0 || factor > 1) {
        std::fprintf(stderr, "%s must be a number from 0 to 1; the pauses stay real\n", waitScaleVariable);
        return;
    }
    replaceWaiter(scaledWaiter(factor));
}

} // namespace platform
