// Unbuffered writing of a whole byte range to a file descriptor.
#pragma once

#include <cstdint>
#include <span>

namespace Program {

// What a write does when the job is cancelled while the descriptor cannot take more.
enum class OnCancel {
    // Waits in poll before every write; stops at once: nothing of these bytes has to follow
    // what went out before.
    GiveUp,
    // Waits in poll before every write; a little longer after a cancel: the bytes complete a
    // command that is already begun.
    FinishCommand,
    // Writes without a poll first (the log writes several lines per raster line, and a poll
    // each would cost a system call a line); a write that blocks on a full descriptor is
    // interrupted by the cancel signal itself and gives up. Once the job is cancelled, writes
    // wait in poll and give up at once. Only a signal that lands in the instant between that
    // check and the write is not seen until the reader takes data again.
    Interrupted,
};

// Writes every byte, retrying interrupted writes and waiting while the descriptor is full (a
// blocking pipe as well as a non-blocking one). Returns 0 when all bytes went out, ECANCELED
// when the job was cancelled while the descriptor could take nothing, else the errno of the
// write that the system refused; the bytes after it are not written.
int WriteFully(int fd, std::span<const std::uint8_t> bytes, OnCancel onCancel = OnCancel::GiveUp);

} // namespace Program
