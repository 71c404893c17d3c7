#pragma once
// Where the installer talks to the print system (Qt Print Support and libcups): on a worker
// thread of its own (worker_threads.h), one call at a time. Each of these calls is a request to
// the scheduler that may take as long as the scheduler does, so none runs on the main thread or
// on Qt's global pool; and Qt's print support loads its platform plugin on first use without a
// lock, so two of them never run at once.

#include <QObject>
#include <QString>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>
#include <utility>

namespace installer::system {

// Signals the awaiting task, on its own thread, that the work it handed out has ended.
class PrintWorkEnd : public QObject {
    Q_OBJECT
public:
    void reach();

signals:
    void reached();
};

// Why the scheduler does not give the queue `name`: nothing when it has the queue, otherwise the
// scheduler's or libcups's words. One request to the scheduler, and no more: libcups's look-up
// of a queue by its name (cupsGetNamedDest, which Qt's QPrinterInfo makes too) turns to
// browsing the network when the scheduler has no such queue or does not answer, and that waits
// on the system bus as long as the bus does not answer, for ever on a bus that takes the
// connection and says nothing. A look-up by name asks this first. On the print system's thread.
std::optional<QString> queueNotGiven(const QString& name);

// Runs `work` on the print system's thread.
void startPrintWork(std::function<void()> work, PrintWorkEnd& end);

// Runs `work` on the print system's thread and yields its result on the calling task's
// thread; an exception of the work is thrown there too.
template <typename Result>
QCoro::Task<Result> runWithPrintSupport(std::function<Result()> work)
{
    // The task waits for the end, which is queued to this thread, so both outlive the work
    // that writes them.
    PrintWorkEnd end;
    std::optional<Result> result;
    std::exception_ptr failure;
    startPrintWork(
        [&result, &failure, work = std::move(work)] {
            try {
                result.emplace(work());
            } catch (...) {
                failure = std::current_exception();
            }
        },
        end);
    co_await qCoro(&end, &PrintWorkEnd::reached);
    if (failure)
        std::rethrow_exception(failure);
    co_return std::move(*result);
}

} // namespace installer::system