#include "printer_detector_helper.h"

#include <QString>
#include <QtConcurrent/QtConcurrentRun>

#include "usb_printer.h"

namespace {

PrinterDetectionStatus probe()
{
    UsbPrinterHandle* handle = usbOpenPrinter();
    if (!handle) return PrinterDetectionStatus::notDetected;
    PrinterDetectionStatus status = PrinterDetectionStatus::offline;
    if (char* reply = usbQueryNetworkSettings(handle)) {
        const bool empty = QString::fromUtf8(reply).isEmpty(); // up to the first NUL
        usbFreeString(reply);
        status = empty ? PrinterDetectionStatus::offline : PrinterDetectionStatus::connected;
    }
    usbClosePrinter(handle);
    return status;
}

} // namespace

QFuture<PrinterDetectionStatus> PrinterDetectorHelper::detectPrinter()
{
    return QtConcurrent::run(QThreadPool::globalInstance(), probe);
}
