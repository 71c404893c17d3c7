/*
 * Stops the event loop and looks for active threads in Qt's global pool.
 */
#include "application.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace platform {

void terminateApplication() { QCoreApplication::exit(0); }

bool backgroundWorkStillRunning() { return QThreadPool::globalInstance()->activeThreadCount() > 0; }

} // namespace platform
