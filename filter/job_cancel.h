// The job's cancel flag and the signal handling of the filter process.
#pragma once

#include <atomic>

namespace Program {

// Set once by OnCancelKeyPress (SIGTERM, SIGINT, SIGQUIT), read by the page loop before every
// raster line and every blank-line run, by the waits of the input and output, and by Main after
// the page.
extern std::atomic<bool> jobCanceled;
static_assert(std::atomic<bool>::is_always_lock_free, "the cancel flag is set inside a signal handler");

// Whether the job has been cancelled (a plain read of the flag, no lock).
inline bool Canceled() { return jobCanceled.load(std::memory_order_relaxed); }

// Signal handler: records the cancel request and returns, so the job stops in order.
extern "C" void OnCancelKeyPress(int signalNumber);

// Registers OnCancelKeyPress for SIGTERM (the scheduler cancels a job by sending it to every
// filter of the job), SIGINT and SIGQUIT, and ignores SIGPIPE so that a reader that goes away
// turns writes into EPIPE errors instead of ending the process.
void InstallSignalHandlers();

} // namespace Program
