#include "printer_detector_helper.h"

#include <mutex>

#include <QString>
#include <QtConcurrent/QtConcurrentRun>

#include "usb_printer.h"

namespace {

// Overlapping probes take turns. The printer's interface is held by one open device at a
// time, this process's other opens included: a probe that opened the printer while another
// held it would see its transfers refused and report a printer that answers as offline.
std::mutex probeTurn;

PrinterDetectionStatus probe()
{
    const std::lock_guard turn(probeTurn);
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
