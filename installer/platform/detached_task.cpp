/*
 * Wraps a task in a second coroutine, watch(), which awaits it and reports the exception that ends
 * it. watch() takes its arguments by value, because its frame outlives the call to startDetached()
 * whenever the task has to wait.
 */
#include "platform/detached_task.h"

#include "platform/diagnostics.h"

#include <QException>
#include <QPointer>

#include <utility>

namespace installer::platform {

namespace {

QCoro::Task<> watch(QCoro::Task<> task, QString what, QPointer<const QObject> receiver, bool hasReceiver,
                    std::function<void(const QString&)> onFailure)
{
    std::exception_ptr failure;
    try {
        co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    const QString description = describeFailure(failure);
    writeDiagnostic(QStringLiteral("%1 failed: %2").arg(what, description));
    // A receiver that was never given and one since destroyed both leave the QPointer null;
    // hasReceiver tells them apart, and only the destroyed one holds the callback back.
    if (onFailure && (!hasReceiver || receiver))
        onFailure(description);
}

} // namespace

void startDetached(QCoro::Task<> task, const QString& what, const QObject* receiver,
                   std::function<void(const QString&)> onFailure)
{
    watch(std::move(task), what, QPointer<const QObject>(receiver), receiver != nullptr, std::move(onFailure));
}

QString describeFailure(const std::exception_ptr& failure)
{
    try {
        // QUnhandledException is itself a std::exception, so it has to be caught first; otherwise
        // what() would describe the wrapper and not the failure inside.
        std::rethrow_exception(failure);
    } catch (const QUnhandledException& wrapped) {
        if (wrapped.exception())
            return describeFailure(wrapped.exception());
    } catch (const std::exception& error) {
        return QString::fromLocal8Bit(error.what());
    } catch (...) {}
    return QStringLiteral("an unexpected failure");
}

} // namespace installer::platform
