#include "device/printer_detector_helper.h"

#include "device/usb_printer.h"
#include "device/usb_thread.h"

#include <QString>

namespace installer::device {

namespace {

QString reasonOf(int libusbError) { return QString::fromUtf8(libusb_strerror(libusbError)); }

// Overlapping probes take turns, with each other and with every other open of the printer
// in this process (printer_turn.h).
PrinterDetection probe()
{
    UsbOpenReport report;
    UsbPrinterHandle* handle = usbOpenPrinter(&report);
    if (!handle) {
        if (report.printerFound && report.openError != LIBUSB_SUCCESS)
            return {PrinterDetectionStatus::cannotOpen, reasonOf(report.openError)};
        return {PrinterDetectionStatus::notDetected, {}};
    }
    PrinterDetection detection{PrinterDetectionStatus::offline, {}};
    if (report.claimError == LIBUSB_ERROR_BUSY) {
        detection = {PrinterDetectionStatus::inUse, reasonOf(report.claimError)};
    } else if (char* reply = usbQueryNetworkSettings(handle)) {
        const bool empty = QString::fromUtf8(reply).isEmpty(); // up to the first NUL
        usbFreeString(reply);
        if (!empty)
            detection.status = PrinterDetectionStatus::connected;
    }
    usbClosePrinter(handle);
    return detection;
}

} // namespace

QFuture<PrinterDetection> PrinterDetectorHelper::detectPrinter()
{
    return device::inPrinterTurn<PrinterDetection>([](const device::PrinterTurn&) { return probe(); });
}

} // namespace installer::device
