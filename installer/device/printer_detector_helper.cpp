#include "printer_detector_helper.h"

#include <QString>
#include <QtConcurrent/QtConcurrentRun>

#include "printer_turn.h"
#include "usb_printer.h"

namespace {

// Overlapping probes take turns, with each other and with every other open of the printer
// in this process (printer_turn.h).
PrinterDetectionStatus probe()
{
    const device::PrinterTurnScope turn;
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
