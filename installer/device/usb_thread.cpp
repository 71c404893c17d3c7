#include "device/usb_thread.h"

#include "platform/worker_threads.h"

namespace device {

QThreadPool& usbThread() { return platform::workerThread(QStringLiteral("usb")); }

} // namespace device
