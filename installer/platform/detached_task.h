#pragma once
// Starting a task that nobody awaits: a page's loop, a look-up whose answer fills a field, a
// print started by a button. A coroutine's exception is kept in its task until someone awaits
// it; a task that is started and dropped would lose it, and a page waiting for its end would
// wait for ever. Every such task goes through startDetached instead: a failure that escapes it
// is written to the log and handed to the page that waits on it, which shows it.

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>

namespace installer::platform {

// Lets `task` (already started: QCoro's tasks run at once up to their first wait) run on by
// itself. When it ends by an exception, the log gets "<what> failed: <description>", and
// `onFailure` gets the description on the task's thread, unless `receiver` has been destroyed
// by then. Without a receiver the failure is only logged.
void startDetached(QCoro::Task<> task, const QString& what, const QObject* receiver = nullptr,
                   std::function<void(const QString& description)> onFailure = {});

// The words of an exception: what() of a standard exception, also when it reached the caller
// wrapped by a future (QUnhandledException); a fixed text for anything else.
QString describeFailure(const std::exception_ptr& failure);

} // namespace installer::platform