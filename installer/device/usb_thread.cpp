/*
 * Names the worker thread, "usb", that onUsbThread queues its work on.
 */
#include "device/usb_thread.h"

#include "platform/worker_threads.h"

namespace installer::device {

QThreadPool& usbThread() { return platform::workerThread(QStringLiteral("usb")); }

} // namespace installer::device
