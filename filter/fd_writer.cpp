#include "fd_writer.h"

#include "io_wait.h"
#include "job_cancel.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <poll.h>
#include <unistd.h>

namespace Program {

int WriteFully(int fd, std::span<const std::uint8_t> bytes, OnCancel onCancel)
{
    std::size_t done = 0;
    bool full = false; // the last write found a non-blocking descriptor full
    while (done < bytes.size()) {
        if (onCancel != OnCancel::Interrupted || full || Canceled()) {
            // Once part of the bytes went out, the rest completes what the reader already has.
            const bool completing = onCancel == OnCancel::FinishCommand || done > 0;
            const int graceMs = completing && onCancel != OnCancel::Interrupted ? kCommandCompletionGraceMs : 0;
            if (WaitForDescriptor(fd, POLLOUT, graceMs) == WaitResult::Canceled) {
                return ECANCELED;
            }
        }
        // A pipe that polls writable takes up to PIPE_BUF bytes without blocking, so a cancel
        // never waits for a write that the reader does not take.
        const std::size_t chunk = std::min<std::size_t>(bytes.size() - done, PIPE_BUF);
        const ssize_t n = ::write(fd, bytes.data() + done, chunk);
        full = false;
        if (n >= 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        const int error = errno;
        if (error == EAGAIN || error == EWOULDBLOCK) {
            full = true;
        } else if (error != EINTR) {
            return error;
        }
    }
    return 0;
}

} // namespace Program
