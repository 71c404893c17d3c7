#pragma once
// Threads of their own for work that may block for a long time: USB transfers, the print
// system's calls, the first connection to the system bus. Such work never goes to Qt's global
// thread pool, because Qt itself uses that pool from the main thread and waits for it there
// (scaling and converting large images while painting): a pool thread blocked on a printer or a
// scheduler would stall the window, and on a machine with one CPU, whose global pool has a
// single thread, hold it for good.
//
// A worker runs its work one item at a time, in the order given, on one thread.

#include <QString>

class QThreadPool;

namespace installer::platform {

// The worker of that name, made on first use; it lives until the process ends. Any thread.
QThreadPool& workerThread(const QString& name);

// For main(), after the event loop has returned: work that cannot be interrupted (a USB
// transfer, a connection attempt to a bus that does not answer) may still be running on a
// worker or on Qt's global pool, which the process would otherwise wait for on the way out.
// True when the process should end without waiting.
bool backgroundWorkStillRunning();

} // namespace installer::platform