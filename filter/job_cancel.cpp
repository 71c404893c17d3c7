#include "job_cancel.h"

#include <csignal>

namespace Program {

std::atomic<bool> jobCanceled{false};

extern "C" void OnCancelKeyPress(int /*signalNumber*/) { jobCanceled.store(true, std::memory_order_relaxed); }

void InstallSignalHandlers()
{
    struct sigaction cancel {};
    cancel.sa_handler = OnCancelKeyPress;
    sigemptyset(&cancel.sa_mask);
    // No SA_RESTART: a wait in poll returns EINTR, so a cancel wakes blocked input and output.
    cancel.sa_flags = 0;
    for (const int signalNumber : {SIGTERM, SIGINT, SIGQUIT}) {
        sigaction(signalNumber, &cancel, nullptr);
    }

    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

} // namespace Program
