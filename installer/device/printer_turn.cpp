/*
 * Passes a single process-wide turn from holder to holder without blocking a thread for its
 * duration. Callers queue their work in Line, and destroying the last shared Hold starts the next
 * one.
 */
#include "device/printer_turn.h"

#include <deque>
#include <mutex>
#include <utility>

namespace installer::device {

void passTurnOn();

namespace {

struct Line {
    std::mutex lock;
    bool held = false;
    std::deque<std::function<void(PrinterTurn)>> waiting;
};

Line& line()
{
    static Line turn;
    return turn;
}

} // namespace

struct PrinterTurn::Hold {
    Hold() = default;
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold() { passTurnOn(); }
};

// The last copy of the turn is gone: the next in line gets it, or the turn is free.
void passTurnOn()
{
    std::function<void(PrinterTurn)> next;
    {
        Line& turn = line();
        const std::lock_guard guard(turn.lock);
        if (turn.waiting.empty()) {
            turn.held = false;
            return;
        }
        // The turn stays marked as held during the hand-over, so a newcomer queues instead of
        // slipping in between.
        next = std::move(turn.waiting.front());
        turn.waiting.pop_front();
    }
    // Called after the lock is released: the work may drop its turn or ask for another, and both
    // lock the same non-recursive mutex.
    next(PrinterTurn(std::make_shared<const PrinterTurn::Hold>()));
}

void whenPrinterTurnComes(std::function<void(PrinterTurn)> start)
{
    {
        Line& turn = line();
        const std::lock_guard guard(turn.lock);
        if (turn.held) {
            turn.waiting.push_back(std::move(start));
            return;
        }
        turn.held = true;
    }
    start(PrinterTurn(std::make_shared<const PrinterTurn::Hold>()));
}

} // namespace installer::device
