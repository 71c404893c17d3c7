#include "platform/application.h"

#include <QCoreApplication>

namespace platform {

void terminateApplication() { QCoreApplication::exit(0); }

} // namespace platform
