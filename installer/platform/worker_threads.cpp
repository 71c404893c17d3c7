#include "platform/worker_threads.h"

#include <QHash>
#include <QThreadPool>

#include <mutex>

namespace installer::platform {

namespace {

struct Workers {
    std::mutex lock;
    // Never deleted: a worker may still be inside a call that cannot be interrupted when the
    // process ends, and deleting it would wait for that call.
    QHash<QString, QThreadPool*> byName;
};

Workers& workers()
{
    static Workers* all = new Workers;
    return *all;
}

} // namespace

QThreadPool& workerThread(const QString& name)
{
    Workers& all = workers();
    const std::lock_guard guard(all.lock);
    QThreadPool*& pool = all.byName[name];
    if (!pool) {
        pool = new QThreadPool;
        pool->setObjectName(name);
        pool->setMaxThreadCount(1);
    }
    return *pool;
}

bool backgroundWorkStillRunning()
{
    if (QThreadPool::globalInstance()->activeThreadCount() > 0)
        return true;
    Workers& all = workers();
    const std::lock_guard guard(all.lock);
    for (const QThreadPool* pool : std::as_const(all.byName)) {
        if (pool->activeThreadCount() > 0)
            return true;
    }
    return false;
}

} // namespace installer::platform