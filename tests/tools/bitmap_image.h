// Writes 1-bit images (rows of bytes, most significant bit leftmost, a set bit is black) as
// PBM or PNG, for previews of what the printer would print.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tests::tools {

using BitmapRows = std::vector<std::vector<std::uint8_t>>;

// The file format follows the extension: ".png", otherwise PBM (P4). `widthPixels` 0 means
// eight pixels per byte of the widest row. False when the file cannot be written.
bool writeBitmapImage(const std::string& path, const BitmapRows& rows, int widthPixels = 0);

std::vector<std::uint8_t> encodePbm(const BitmapRows& rows, int widthPixels);
std::vector<std::uint8_t> encodePng(const BitmapRows& rows, int widthPixels);

} // namespace tests::tools