#pragma once
// The thread every USB exchange of the installer runs on: one of its own (worker_threads.h),
// never Qt's global pool, so a transfer that waits for the printer holds up nothing else. The
// exchanges run one at a time in the order started; the caller awaits the future on its own
// event loop.

#include "device/printer_turn.h"

#include <QFuture>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <functional>
#include <memory>
#include <utility>

class QThreadPool;

namespace installer::device {

QThreadPool& usbThread();

// Runs `work` on the USB thread.
template <typename Work>
auto onUsbThread(Work work)
{
    return QtConcurrent::run(&usbThread(), std::move(work));
}

// Asks for the printer's turn and, once it comes, runs `work` with it on the USB thread; the
// future ends with the work's result, or its exception. No thread waits for the turn.
template <typename Result>
QFuture<Result> inPrinterTurn(std::function<Result(const PrinterTurn&)> work)
{
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    whenPrinterTurnComes([promise, work = std::move(work)](PrinterTurn turn) {
        onUsbThread([promise, work, turn = std::move(turn)] {
            try {
                promise->addResult(work(turn));
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
    });
    return future;
}

} // namespace installer::device