/*
 * Latches a cancel in a flag before signalling it once, so sleeps already waiting wake and later
 * ones return immediately.
 */
#include "task_handle.h"

#include <qcoro/qcorosignal.h>

namespace platform {

void TaskHandle::cancel()
{
    if (cancelled_)
        return;
    cancelled_ = true;
    emit cancellationRequested();
}

QCoro::Task<> sleep(TaskHandle& task, std::chrono::milliseconds duration)
{
    if (task.isCancelled())
        co_return;
    co_await qCoro(&task, &TaskHandle::cancellationRequested, duration);
}

} // namespace platform
