#pragma once
// A handle on a running task bound to the main thread, with cooperative cancellation: the task
// checks isCancelled() at its own checkpoints, and a cancel cuts its pending sleep short.

#include <QObject>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace platform {

class TaskHandle : public QObject {
    Q_OBJECT
public:
    TaskHandle() = default;

    void cancel();
    bool isCancelled() const { return cancelled_; }

signals:
    void cancellationRequested();

private:
    bool cancelled_ = false;
};

// Suspends the calling task for `duration` on the event loop. A cancel of `task`, before or
// during the sleep, ends it early; that is not an error, so nothing is thrown. The caller must
// keep `task` alive until the sleep has returned.
QCoro::Task<> sleep(TaskHandle& task, std::chrono::milliseconds duration);

} // namespace platform
