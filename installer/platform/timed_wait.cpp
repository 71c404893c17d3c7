#include "platform/timed_wait.h"

#include <QTimer>
#include <qcoro/qcorosignal.h>

#include <cmath>
#include <cstdio>
#include <utility>

namespace installer::platform {

namespace {

// The end of a real pause: its time, or a cancel of the task it belongs to, whichever comes
// first.
class PauseEnd : public QObject {
    Q_OBJECT
public:
    PauseEnd(std::chrono::milliseconds duration, const TaskHandle* task)
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, &PauseEnd::reached);
        if (task)
            connect(task, &TaskHandle::cancellationRequested, this, &PauseEnd::reached);
        timer_.start(duration);
    }

signals:
    void reached();

private:
    QTimer timer_;
};

struct Pauses {
    Waiter replacement; // a test's own waiter, or none for the real one
    double scale = 1.0;
};

Pauses& pauses()
{
    static Pauses current;
    return current;
}

QCoro::Task<> realWait(std::chrono::milliseconds duration, const TaskHandle* task)
{
    const auto scaled = std::chrono::milliseconds(std::llround(static_cast<double>(duration.count()) * pauses().scale));
    PauseEnd end(scaled, task);
    co_await qCoro(&end, &PauseEnd::reached);
}

QCoro::Task<> wait(std::chrono::milliseconds duration, const TaskHandle* task)
{
    // A copy: the waiter may be replaced while this pause is under way.
    const Waiter waiter = pauses().replacement;
    if (waiter)
        co_await waiter(duration);
    else
        co_await realWait(duration, task);
}

} // namespace

QCoro::Task<> timedWait(std::chrono::milliseconds duration) { return wait(duration, nullptr); }

QCoro::Task<> timedWait(std::chrono::milliseconds duration, const TaskHandle& task)
{
    if (task.isCancelled())
        co_return;
    co_await wait(duration, &task);
}

Waiter replaceWaiter(Waiter waiter) { return std::exchange(pauses().replacement, std::move(waiter)); }

double replaceWaitScale(double factor) { return std::exchange(pauses().scale, factor); }

void applyWaitScaleFromEnvironment()
{
    if (!qEnvironmentVariableIsSet(waitScaleVariable))
        return;
    bool valid = false;
    const double factor = qEnvironmentVariable(waitScaleVariable).toDouble(&valid);
    if (!valid || factor < 0 || factor > 1) {
        std::fprintf(stderr, "%s must be a number from 0 to 1; the pauses stay real\n", waitScaleVariable);
        return;
    }
    replaceWaitScale(factor);
}

} // namespace installer::platform
#include "timed_wait.moc"
