#pragma once
// A handle on a running task bound to the main thread, with cooperative cancellation: the task
// checks isCancelled() at its own checkpoints, and a cancel cuts its pending pause short
// (platform::timedWait on its behalf).

#include <QObject>

namespace installer::platform {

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

} // namespace installer::platform