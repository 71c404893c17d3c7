#include "usb_thread.h"

#include <worker_threads.h>

namespace device {

QThreadPool& usbThread() { return platform::workerThread(QStringLiteral("usb")); }

} // namespace device
