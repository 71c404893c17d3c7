#include "job_cancel.h"

#include <csignal>

namespace Program {

std::atomic<bool> jobCanceled{false};

extern "C" void OnCancelKeyPress(int /*signalNumber*/) {
    jobCanceled.store(true, std::memory_order_relaxed);
}

void InstallSignalHandlers() {
    struct sigaction cancel {};
    cancel.sa_handler = OnCancelKeyPress;
    sigemptyset(&cancel.sa_mask);
    // No SA_RESTART: an interrupted read or write returns EINTR and the I/O layer retries it.
    cancel.sa_flags = 0;
    sigaction(SIGINT, &cancel, nullptr);
    sigaction(SIGQUIT, &cancel, nullptr);

    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

}  // namespace Program
