#include "print_support.h"

#include <worker_threads.h>

#include <QMetaObject>
#include <QThreadPool>

namespace installer_system {

void PrintWorkEnd::reach() { emit reached(); }

void startPrintWork(std::function<void()> work, PrintWorkEnd& end)
{
    // One thread of its own runs the calls one at a time, in the order started.
    platform::workerThread(QStringLiteral("print")).start([work = std::move(work), &end] {
        work();
        // Nothing of the work is touched after this: the waiting task may end as soon as it runs.
        QMetaObject::invokeMethod(&end, &PrintWorkEnd::reach, Qt::QueuedConnection);
    });
}

} // namespace installer_system
