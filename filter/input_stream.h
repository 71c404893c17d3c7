// Buffered reading of the raster stream from a file descriptor (a file, a pipe or a memfd).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace Program {

class InputStream {
public:
    static constexpr std::size_t kBufferSize = 4096;

    // Reads from `fd`; with `ownsDescriptor` the descriptor is closed when the stream is released.
    explicit InputStream(int fd, bool ownsDescriptor = false) noexcept;
    ~InputStream();
    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;

    // Reads up to target.size() bytes, fewer only at the end of the input or when the job is
    // cancelled while the input has nothing to give (Canceled() then tells). Interrupted reads
    // are retried. Throws std::system_error when the system refuses the read.
    std::size_t Read(std::span<std::uint8_t> target);

    // Reads and drops up to `count` bytes without holding them; returns how many were dropped.
    std::uint64_t Skip(std::uint64_t count);

    // Waits until the input has a byte to give (true), ends, or the job is cancelled while it
    // has nothing to give (false; Canceled() then tells). Takes nothing from the input. Throws
    // std::system_error when the system refuses the read.
    bool HasMore();

    // True once a read gave up because the job was cancelled.
    bool Canceled() const { return canceled_; }
    // True when the input ended before its first byte (an empty job, not a read error).
    bool EndedEmpty() const { return ended_ && delivered_ == 0; }

private:
    // Refills the buffer once; false at the end of the input or on a cancel.
    bool Fill();

    int fd_;
    bool ownsDescriptor_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::uint64_t delivered_ = 0;
    bool ended_ = false;
    bool canceled_ = false;
    std::array<std::uint8_t, kBufferSize> buffer_{};
};

} // namespace Program
