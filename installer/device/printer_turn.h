#pragma once
// The printer's turn. Interface 0 is held by one open device at a time, this process's own
// opens included: whoever opened the printer while another open held it would see its
// transfers refused, and a printer that answers would look silent. Every part of the installer
// that opens the printer takes the turn first and gives it back after the close: a detection
// probe for its one exchange, a UsbConnection from its open to its close, the device-URI
// lookup for its own open and close.
//
// The turn is not bound to a thread: it may be given back on another thread than the one that
// took it. Taking it blocks, so it is taken only off the main thread.

namespace device {

// Blocks until the turn is free, then holds it.
void takePrinterTurn();
// Gives back a turn taken with takePrinterTurn.
void givePrinterTurnBack();

// Holds the turn for one scope.
class PrinterTurnScope {
public:
    PrinterTurnScope() { takePrinterTurn(); }
    ~PrinterTurnScope() { givePrinterTurnBack(); }
    PrinterTurnScope(const PrinterTurnScope&) = delete;
    PrinterTurnScope& operator=(const PrinterTurnScope&) = delete;
};

} // namespace device
