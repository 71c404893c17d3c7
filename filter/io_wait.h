// Waiting for the job's input and output in a way that a cancel cuts short.
#pragma once

namespace Program {

// A cancel signal wakes a wait at once (poll returns EINTR). A signal that lands just before
// the wait begins is seen at the next look at the flag, at most this long later.
inline constexpr int kCancelCheckIntervalMs = 20;

// After a cancel, how long a write may still wait to finish a command already begun, so that a
// printer whose reader still takes data is left at a command boundary.
inline constexpr int kCommandCompletionGraceMs = 50;

enum class WaitResult { Ready, Canceled };

// Waits until `fd` is ready for `events` (POLLIN or POLLOUT) or has an error or a hang-up to
// report, which the next read or write then reports. Once the job is cancelled it waits at most
// `graceMs` more and then gives up with Canceled; a descriptor that is ready is Ready even then.
WaitResult WaitForDescriptor(int fd, short events, int graceMs = 0);

} // namespace Program
