/*
 * Polls a descriptor in short slices and looks at the cancel flag before each one, until the
 * descriptor is ready or the grace time after a cancel is over.
 */
#include "io_wait.h"

#include "job_cancel.h"

#include <cerrno>
#include <chrono>
#include <optional>
#include <poll.h>

namespace Program {

WaitResult WaitForDescriptor(int fd, short events, int graceMs)
{
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> giveUpAt;
    for (;;) {
        const bool canceled = Canceled();
        int timeoutMs = kCancelCheckIntervalMs;
        if (canceled) {
            const Clock::time_point now = Clock::now();
            if (!giveUpAt) {
                // Set only once, so that further wake-ups do not extend the grace time.
                giveUpAt = now + std::chrono::milliseconds(graceMs);
            }
            // Rounded up: 0.4 ms left becomes 1, where a timeout of 0 would spin until the
            // deadline.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*giveUpAt - now).count();
            timeoutMs = left > 0 ? static_cast<int>(left) : 0;
        }
        pollfd descriptor{fd, events, 0};
        const int ready = ::poll(&descriptor, 1, timeoutMs);
        if (ready > 0 || (ready < 0 && errno != EINTR)) {
            return WaitResult::Ready;
        }
        if (canceled && ready == 0 && Clock::now() >= *giveUpAt) {
            return WaitResult::Canceled;
        }
    }
}

} // namespace Program
