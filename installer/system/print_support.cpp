#include "print_support.h"

#include <QMetaObject>
#include <QThreadPool>

#include <mutex>

namespace installer_system {

namespace {

std::mutex& printSupportTurn()
{
    static std::mutex turn;
    return turn;
}

} // namespace

void PrintWorkEnd::reach() { emit reached(); }

void startPrintWork(std::function<void()> work, PrintWorkEnd& end)
{
    QThreadPool::globalInstance()->start([work = std::move(work), &end] {
        {
            const std::lock_guard turn(printSupportTurn());
            work();
        }
        // Nothing of the work is touched after this: the waiting task may end as soon as it runs.
        QMetaObject::invokeMethod(&end, &PrintWorkEnd::reach, Qt::QueuedConnection);
    });
}

} // namespace installer_system
