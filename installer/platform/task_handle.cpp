/*
 * Cancels at most once, setting the flag before the signal so that directly connected slots
 * already see it.
 */
#include "platform/task_handle.h"

namespace installer::platform {

void TaskHandle::cancel()
{
    if (cancelled_)
        return;
    cancelled_ = true;
    emit cancellationRequested();
}

} // namespace installer::platform
