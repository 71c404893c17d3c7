// Unbuffered writing of a whole byte range to a file descriptor.
#pragma once

#include <cstdint>
#include <span>

namespace Program {

// Writes every byte, retrying interrupted writes and waiting (poll, no time-out) while a
// non-blocking descriptor is full. Returns 0 when all bytes went out, else the errno of the
// write that the system refused; the bytes after it are not written.
int WriteFully(int fd, std::span<const std::uint8_t> bytes);

}  // namespace Program
