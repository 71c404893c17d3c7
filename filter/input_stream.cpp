/*
 * Hands out the bytes of a descriptor through one fixed buffer, whose unread part lies between
 * begin_ and end_. Read, Skip and HasMore call Fill only when that part is empty, since Fill
 * overwrites the buffer from its start. Fill records the end of the input and a cancel in separate
 * flags, because its false result stands for both.
 */
#include "input_stream.h"

#include "io_wait.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <system_error>
#include <unistd.h>

namespace Program {

InputStream::InputStream(int fd, bool ownsDescriptor) noexcept : fd_(fd), ownsDescriptor_(ownsDescriptor) {}

InputStream::~InputStream()
{
    if (ownsDescriptor_ && fd_ >= 0) {
        ::close(fd_);
    }
}

bool InputStream::Fill()
{
    for (;;) {
        // Waiting here rather than in read() lets a cancel end a job whose upstream has stalled.
        if (WaitForDescriptor(fd_, POLLIN) == WaitResult::Canceled) {
            canceled_ = true;
            return false;
        }
        const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
        if (n > 0) {
            begin_ = 0;
            end_ = static_cast<std::size_t>(n);
            return true;
        }
        if (n == 0) {
            ended_ = true;
            return false;
        }
        // An interrupted read goes back to the wait, which looks at the cancel flag again.
        if (errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "read");
        }
    }
}

std::size_t InputStream::Read(std::span<std::uint8_t> target)
{
    std::size_t done = 0;
    while (done < target.size()) {
        // Buffered bytes are handed out even after a cancel; only an empty buffer leads to a wait.
        if (begin_ == end_ && !Fill()) {
            break;
        }
        const std::size_t n = std::min(target.size() - done, end_ - begin_);
        std::memcpy(target.data() + done, buffer_.data() + begin_, n);
        begin_ += n;
        done += n;
    }
    delivered_ += done;
    return done;
}

bool InputStream::HasMore() { return begin_ < end_ || Fill(); }

std::uint64_t InputStream::Skip(std::uint64_t count)
{
    std::uint64_t done = 0;
    while (done < count) {
        if (begin_ == end_ && !Fill()) {
            break;
        }
        // Never more than the buffer holds, so narrowing from 64 bits loses nothing.
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, end_ - begin_));
        begin_ += n;
        done += n;
    }
    delivered_ += done;
    return done;
}

} // namespace Program
