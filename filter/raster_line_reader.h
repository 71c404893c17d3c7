// Reads the page's raster lines one at a time, uncompressed ("RaS3"/"3SaR") or compressed
// ("RaS2"/"2SaR"), holding at most a bounded prefix of each line whatever the header claims.
#pragma once

#include "input_stream.h"
#include "page_header.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace Program {

// The longest line prefix held in memory; the rest of a longer line is read and dropped. The
// printer takes at most 255 bytes of it, so this only bounds what the log can show.
inline constexpr std::size_t kMaxHeldLineBytes = 65536;

class RasterLineReader {
public:
    // `lineLength` is the length of one line as the header gives it (bytes per line).
    // Throws std::runtime_error for compressed lines whose pixel size cannot be decoded.
    RasterLineReader(InputStream& input, const CupsPageHeader& header, std::uint64_t lineLength);

    // Reads the next line; false when the input ends before the line is complete.
    bool ReadLine();

    // The held prefix of the line last read: min(lineLength, kMaxHeldLineBytes) bytes.
    std::span<const std::uint8_t> Line() const { return line_; }
    // The length of every line as the header gives it, of which Line() holds the prefix.
    std::uint64_t LineLength() const { return lineLength_; }

private:
    bool ReadUncompressed();
    bool ReadCompressed();
    // Places `count` input bytes at line position `position`, dropping what lies past the held prefix.
    bool ReadInto(std::uint64_t position, std::uint64_t count);
    void Fill(std::uint64_t position, std::uint64_t count, std::span<const std::uint8_t> pattern);

    InputStream& input_;
    std::uint64_t lineLength_;
    bool compressed_;
    std::size_t pixelBytes_ = 1;
    std::uint8_t clearByte_ = 0x00;
    unsigned repeatsLeft_ = 0;
    std::vector<std::uint8_t> line_;
};

} // namespace Program
