#pragma once
// One-shot USB probe telling whether the printer is absent, there but unusable, silent or
// answering.

#include <QFuture>
#include <QString>

namespace installer::device {

enum class PrinterDetectionStatus {
    notDetected, // no printer on the bus
    cannotOpen,  // on the bus, but this user may not open it (no udev rule, another seat)
    inUse,       // opened, but another program holds its interface
    offline,     // opened, but no usable reply to the network-settings query
    connected,   // answered the query with a complete reply
};

struct PrinterDetection {
    PrinterDetectionStatus status = PrinterDetectionStatus::notDetected;
    // For cannotOpen and inUse: libusb's words for what was refused.
    QString reason;

    bool operator==(const PrinterDetection&) const = default;
};

class PrinterDetectorHelper {
public:
    PrinterDetectorHelper() = delete;

    // Runs the probe on the USB thread (usb_thread.h); the caller's thread is never blocked.
    // The future always finishes with a detection. A probe may last up to one query exchange
    // (about 25 s against a printer that never completes a transfer). Probes that overlap run
    // one after the other, each with its own open and close, so each reports what the printer
    // said to it; a later one waits, without holding a thread, for an earlier one to end.
    static QFuture<PrinterDetection> detectPrinter();
};

} // namespace installer::device
