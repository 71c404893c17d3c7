// Unbuffered writing of a whole byte range to a file descriptor.
#pragma once

#include <cstdint>
#include <span>

namespace Program {

// What a write does when the job is cancelled while the descriptor cannot take more.
enum class OnCancel {
    GiveUp,          // stop at once: nothing of these bytes has to follow what went out before
    FinishCommand,   // wait a little longer: the bytes complete a command that is already begun
};

// Writes every byte, retrying interrupted writes and waiting while the descriptor is full (a
// blocking pipe as well as a non-blocking one). Returns 0 when all bytes went out, ECANCELED
// when the job was cancelled while the descriptor could take nothing, else the errno of the
// write that the system refused; the bytes after it are not written.
int WriteFully(int fd, std::span<const std::uint8_t> bytes, OnCancel onCancel = OnCancel::GiveUp);

}  // namespace Program
