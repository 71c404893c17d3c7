#pragma once
// A stall of the program's main thread as the driver's tracer recorded it (driver/stall_tracer.h).

#include <string>
#include <vector>

namespace tests::road {

struct Stall {
    double atMs = 0;       // when it began, since the driver started
    double lateMs = 0;     // how long the event loop did not turn
    double runningMs = 0;  // of that, the main thread ran on a CPU
    double runnableMs = 0; // waited for a CPU: the machine's load, not the program
    // The main thread's frames, innermost first; a long stall is sampled more than once.
    std::vector<std::string> stack;

    // The time the program itself held the loop: running, or blocked in a call that waits.
    double ownMs() const { return lateMs - runnableMs; }
};

} // namespace tests::road