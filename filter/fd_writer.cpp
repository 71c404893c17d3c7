#include "fd_writer.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace Program {

int WriteFully(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n >= 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        const int error = errno;
        if (error == EINTR) {
            continue;
        }
        if (error != EAGAIN && error != EWOULDBLOCK) {
            return error;
        }
        pollfd descriptor{fd, POLLOUT, 0};
        while (::poll(&descriptor, 1, -1) < 0 && errno == EINTR) {
        }
    }
    return 0;
}

}  // namespace Program
