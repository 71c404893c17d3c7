/*
 * Leaves the event loop at once, without looking at any QuitBlocker.
 */
#include "platform/application.h"

#include <QCoreApplication>

namespace installer::platform {

void terminateApplication() { QCoreApplication::exit(0); }

} // namespace installer::platform
