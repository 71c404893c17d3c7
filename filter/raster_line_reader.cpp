/*
 * Decodes one raster line per ReadLine call into a buffer sized once by the constructor, so each
 * newly decoded line overwrites the last. Uncompressed lines are copied straight from the input;
 * compressed ones are built run by run, literal pixels through ReadInto and repeated ones through
 * Fill. Both take positions in the full line but store only what fits the buffer.
 */
#include "raster_line_reader.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

namespace Program {
namespace {

constexpr std::uint32_t kChunkyColorOrder = 0;
// Pixels of more than 240 bits do not exist in the raster format.
constexpr std::uint32_t kMaxBitsPerPixel = 240;
constexpr std::uint8_t kClearToEndOfLine = 128;

} // namespace

RasterLineReader::RasterLineReader(InputStream& input, const CupsPageHeader& header, std::uint64_t lineLength)
    : input_(input), lineLength_(lineLength), compressed_(header.CompressedLines),
      line_(static_cast<std::size_t>(std::min<std::uint64_t>(lineLength, kMaxHeldLineBytes)))
{
    if (!compressed_) {
        return;
    }
    // Runs repeat whole pixels of a chunky line, or single samples of a banded or planar one.
    const std::uint32_t bits = header.ColorOrder == kChunkyColorOrder ? header.BitsPerPixel : header.BitsPerColor;
    // Checked before the rounding below, where a bit count near 2^32 would wrap to 0; the limit
    // also keeps a pixel within ReadCompressed's 30-byte array.
    if (bits > kMaxBitsPerPixel) {
        throw std::runtime_error("compressed lines of " + std::to_string(bits) + " bits per pixel cannot be decoded");
    }
    pixelBytes_ = std::max<std::size_t>(1, (bits + 7) / 8);
    // "Clear to end of line" means blank: all ones where a set bit is white.
    clearByte_ = OneMeansWhite(header.ColorSpace) ? 0xFF : 0x00;
}

bool RasterLineReader::ReadLine() { return compressed_ ? ReadCompressed() : ReadUncompressed(); }

bool RasterLineReader::ReadUncompressed() { return ReadInto(0, lineLength_); }

bool RasterLineReader::ReadInto(std::uint64_t position, std::uint64_t count)
{
    std::uint64_t held = 0;
    if (position < line_.size()) {
        held = std::min<std::uint64_t>(count, line_.size() - position);
        const auto target =
            std::span<std::uint8_t>(line_).subspan(static_cast<std::size_t>(position), static_cast<std::size_t>(held));
        if (input_.Read(target) < target.size()) {
            return false;
        }
    }
    // The surplus must still be consumed, or the next read would start inside this line: of 70000
    // bytes, 65536 are held and 4464 skipped.
    return input_.Skip(count - held) == count - held;
}

void RasterLineReader::Fill(std::uint64_t position, std::uint64_t count, std::span<const std::uint8_t> pattern)
{
    // For a run starting past the buffer, end is below position and nothing is written.
    const std::uint64_t end = std::min<std::uint64_t>(position + count, line_.size());
    for (std::uint64_t i = position; i < end; ++i) {
        line_[static_cast<std::size_t>(i)] = pattern[static_cast<std::size_t>((i - position) % pattern.size())];
    }
}

bool RasterLineReader::ReadCompressed()
{
    // A line group is one repeat byte (further copies of the line) and the runs of one line.
    if (lineLength_ == 0) {
        return true;
    }
    // The buffer still holds the decoded line, so a repeat takes no input.
    if (repeatsLeft_ > 0) {
        --repeatsLeft_;
        return true;
    }
    std::uint8_t code = 0;
    if (input_.Read(std::span(&code, 1)) != 1) {
        return false;
    }
    repeatsLeft_ = code;

    std::array<std::uint8_t, kMaxBitsPerPixel / 8> pixel{};
    const auto pixelSpan = std::span<std::uint8_t>(pixel).first(pixelBytes_);
    std::uint64_t position = 0;
    while (position < lineLength_) {
        if (input_.Read(std::span(&code, 1)) != 1) {
            return false;
        }
        const std::uint64_t left = lineLength_ - position;
        if (code == kClearToEndOfLine) {
            const std::uint8_t clear = clearByte_;
            Fill(position, left, std::span(&clear, 1));
            position = lineLength_;
        } else if (code > kClearToEndOfLine) {
            // Codes 129 to 255 announce 128 down to 2 literal pixels: 200 gives 57. Clamping to
            // left keeps a run within its line.
            const std::uint64_t count = std::min<std::uint64_t>((257U - code) * pixelBytes_, left);
            if (!ReadInto(position, count)) {
                return false;
            }
            position += count;
        } else {
            // Codes 0 to 127 repeat one pixel 1 to 128 times. The pixel is read whole even if the
            // clamp shortens the run.
            const std::uint64_t count = std::min<std::uint64_t>((code + 1U) * pixelBytes_, left);
            if (input_.Read(pixelSpan) != pixelSpan.size()) {
                return false;
            }
            Fill(position, count, pixelSpan);
            position += count;
        }
    }
    return true;
}

} // namespace Program
