/*
 * Turns rows of 1-bit pixels into the bytes of a PBM or PNG image and puts them on disk, with no
 * image library behind it. Both encoders settle one width for the whole image and pass the rows
 * through packedRow, so that rows of unequal length come out equal. The PBM is a short text head
 * followed by those rows; for PNG the bits are inverted, wrapped in an uncompressed zlib stream
 * and framed as chunks with checksums.
 */
#include "tools/bitmap_image.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <string_view>

namespace tests::tools {
namespace {

// Rows of 3 and 5 bytes give 40 pixels; no rows, or only empty ones, give 0.
int widestRowPixels(const BitmapRows& rows)
{
    std::size_t widest = 0;
    for (const auto& row : rows) {
        widest = std::max(widest, row.size());
    }
    return static_cast<int>(widest * 8);
}

// Each row padded or cut to the byte width of the image.
std::vector<std::uint8_t> packedRow(const std::vector<std::uint8_t>& row, std::size_t bytes)
{
    std::vector<std::uint8_t> packed(bytes, 0);
    std::copy_n(row.begin(), std::min(bytes, row.size()), packed.begin());
    return packed;
}

void putBigEndian32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// The CRC that ends a PNG chunk covers the type and the data but not the length. For "IEND" with
// no data it is 0xAE426082.
std::uint32_t crc32(std::string_view type, const std::vector<std::uint8_t>& data)
{
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) ? 0xEDB88320U ^ (c >> 1) : c >> 1;
            }
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFU;
    const auto feed = [&](std::uint8_t byte) { crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8); };
    for (const char c : type)
        feed(static_cast<std::uint8_t>(c));
    for (const std::uint8_t b : data)
        feed(b);
    return crc ^ 0xFFFFFFFFU;
}

void putChunk(std::vector<std::uint8_t>& out, std::string_view type, const std::vector<std::uint8_t>& data)
{
    putBigEndian32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    putBigEndian32(out, crc32(type, data));
}

// A zlib stream of stored (uncompressed) deflate blocks: previews are small, and this needs no library.
std::vector<std::uint8_t> zlibStored(const std::vector<std::uint8_t>& raw)
{
    std::vector<std::uint8_t> out = {0x78, 0x01};
    std::size_t pos = 0;
    // A do loop, because empty input still needs one block marked as the last.
    do {
        // The block length is a 16-bit field: 70000 bytes become blocks of 65535 and 4465.
        const std::size_t n = std::min<std::size_t>(raw.size() - pos, 65535);
        const bool last = pos + n == raw.size();
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<std::uint8_t>(n & 0xFF));
        out.push_back(static_cast<std::uint8_t>(n >> 8));
        // Deflate wants the length again with its bits inverted: a block of 5 bytes starts 01 05
        // 00 FA FF when it is the last.
        out.push_back(static_cast<std::uint8_t>(~n & 0xFF));
        out.push_back(static_cast<std::uint8_t>((~n >> 8) & 0xFF));
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos),
                   raw.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
    } while (pos < raw.size());
    // Adler-32 runs over the raw bytes, not the block heads. A single byte 1 gives a = 2 and b =
    // 2, stored as 00 02 00 02.
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (const std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    putBigEndian32(out, (b << 16) | a);
    return out;
}

} // namespace

std::vector<std::uint8_t> encodePbm(const BitmapRows& rows, int widthPixels)
{
    const int width = widthPixels > 0 ? widthPixels : widestRowPixels(rows);
    const std::string head = "P4\n" + std::to_string(width) + " " + std::to_string(rows.size()) + "\n";
    std::vector<std::uint8_t> out(head.begin(), head.end());
    // Rounded up to whole bytes: 12 pixels take 2.
    const auto rowBytes = static_cast<std::size_t>((width + 7) / 8);
    for (const auto& row : rows) {
        const auto packed = packedRow(row, rowBytes);
        out.insert(out.end(), packed.begin(), packed.end());
    }
    return out;
}

std::vector<std::uint8_t> encodePng(const BitmapRows& rows, int widthPixels)
{
    // PNG forbids a zero width or height, so an image without rows becomes one white pixel: its
    // row byte 00 is inverted to FF.
    const int width = std::max(1, widthPixels > 0 ? widthPixels : widestRowPixels(rows));
    const auto height = static_cast<std::uint32_t>(std::max<std::size_t>(1, rows.size()));
    const auto rowBytes = static_cast<std::size_t>((width + 7) / 8);

    std::vector<std::uint8_t> raw;
    raw.reserve(height * (rowBytes + 1));
    for (std::uint32_t y = 0; y < height; ++y) {
        raw.push_back(0); // filter type None
        const auto packed = y < rows.size() ? packedRow(rows[y], rowBytes) : std::vector<std::uint8_t>(rowBytes, 0);
        // PNG grey: 0 is black. The printer's set bit is a black dot.
        for (const std::uint8_t byte : packed) {
            raw.push_back(static_cast<std::uint8_t>(~byte));
        }
    }

    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<std::uint8_t> ihdr;
    putBigEndian32(ihdr, static_cast<std::uint32_t>(width));
    putBigEndian32(ihdr, height);
    ihdr.insert(ihdr.end(), {1 /* bit depth */, 0 /* grey */, 0, 0, 0});
    putChunk(out, "IHDR", ihdr);
    putChunk(out, "IDAT", zlibStored(raw));
    putChunk(out, "IEND", {});
    return out;
}

bool writeBitmapImage(const std::string& path, const BitmapRows& rows, int widthPixels)
{
    // The comparison is case-sensitive: a name ending in ".PNG" gets PBM content.
    const bool png = path.size() >= 4 && path.compare(path.size() - 4, 4, ".png") == 0;
    const auto bytes = png ? encodePng(rows, widthPixels) : encodePbm(rows, widthPixels);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Flushing first brings out errors that buffering would hide until the destructor; a failed
    // open also shows up here as false.
    return static_cast<bool>(file.flush());
}

} // namespace tests::tools
