/*
 * One process-wide binary semaphore, free at first, lets a single taker through at a time.
 */
#include "printer_turn.h"

#include <semaphore>

namespace device {

namespace {

std::binary_semaphore& turn()
{
    static std::binary_semaphore semaphore(1);
    return semaphore;
}

} // namespace

void takePrinterTurn() { turn().acquire(); }

void givePrinterTurnBack() { turn().release(); }

} // namespace device
