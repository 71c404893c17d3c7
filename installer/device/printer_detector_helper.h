#pragma once
// One-shot USB probe telling whether the printer is absent, silent or answering.

#include <QFuture>

enum class PrinterDetectionStatus {
    notDetected, // no printer could be opened
    offline,     // opened, but no usable reply to the network-settings query
    connected,   // answered the query with a complete reply
};

class PrinterDetectorHelper {
public:
    PrinterDetectorHelper() = delete;

    // Runs the probe on Qt's global thread pool (QtConcurrent); the caller's thread is never
    // blocked. The future always finishes with one of the three values. A probe may last up to
    // one query exchange (about 25 s against a printer that never completes a transfer).
    // Probes that overlap run one after the other, each with its own open and close, so each
    // reports what the printer said to it; a later one may wait for an earlier one to end.
    static QFuture<PrinterDetectionStatus> detectPrinter();
};
