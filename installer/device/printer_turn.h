#pragma once
// The printer's turn. Interface 0 is held by one open device at a time, this process's own
// opens included: whoever opened the printer while another open held it would see its
// transfers refused, and a printer that answers would look silent. Every part of the installer
// that opens the printer takes the turn first and gives it back after the close: a detection
// probe for its one exchange, a UsbConnection from its open to its close, the device-URI
// lookup for its own open and close.
//
// No thread ever waits for the turn. Whoever wants it hands over the work to start once it has
// it; the work is started when the turn comes, in the order asked. It holds the turn through
// the PrinterTurn it is given, and through every copy of it: the turn goes to the next in line
// when the last copy is dropped, on whatever thread that happens.

#include <functional>
#include <memory>

namespace installer::device {

class PrinterTurn {
public:
    PrinterTurn(const PrinterTurn&) = default;
    PrinterTurn(PrinterTurn&&) noexcept = default;
    PrinterTurn& operator=(const PrinterTurn&) = default;
    PrinterTurn& operator=(PrinterTurn&&) noexcept = default;
    ~PrinterTurn() = default;

private:
    struct Hold;
    explicit PrinterTurn(std::shared_ptr<const Hold> hold) : hold_(std::move(hold)) {}
    friend void whenPrinterTurnComes(std::function<void(PrinterTurn)> start);
    friend void passTurnOn();

    std::shared_ptr<const Hold> hold_;
};

// Calls `start` with the turn as soon as it is this caller's: at once, on the calling thread,
// when the turn is free; otherwise on the thread that drops the turn's last copy before it.
// `start` must not block: it hands the work on (to the USB thread) and returns.
void whenPrinterTurnComes(std::function<void(PrinterTurn)> start);

} // namespace installer::device