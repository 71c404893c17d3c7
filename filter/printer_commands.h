// The label printer's command bytes, in wire order. Configuration commands share one frame:
// 1D 28 4B, a 16-bit little-endian count of the bytes after the count, a function code, 30,
// then the parameters. Zero bytes in a template are parameter slots filled per job.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace Program {

using Byte = std::uint8_t;

inline constexpr std::array<Byte, 3> kFrameIntroducer = {0x1D, 0x28, 0x4B};
inline constexpr Byte kFrameSubcode = 0x30;
// Position of the first parameter in a framed command: introducer, count, function, subcode.
inline constexpr std::size_t kFrameParameterOffset = 7;

inline constexpr Byte kFunctionDensity = 0x30;
inline constexpr Byte kFunctionSpeed = 0x31;
inline constexpr Byte kFunctionPaperType = 0x33;
inline constexpr Byte kFunctionJob = 0x34;
inline constexpr Byte kFunctionPageSetup = 0x35;
inline constexpr Byte kFunctionHorizontalPadding = 0x36;
inline constexpr Byte kFunctionVerticalPadding = 0x37;

inline constexpr Byte kJobStartValue = 0x01;
inline constexpr Byte kJobEndValue = 0x00;

// One framed command a row: introducer, count (lo, hi), function, subcode, parameters.
// clang-format off
inline constexpr std::array<Byte, 8>  JobStartCommand          = {0x1D, 0x28, 0x4B, 0x03, 0x00, kFunctionJob,               0x30, kJobStartValue};
inline constexpr std::array<Byte, 11> PageSetupCommand         = {0x1D, 0x28, 0x4B, 0x06, 0x00, kFunctionPageSetup,         0x30, 0x00, 0x00, 0x00, 0x00}; // w lo, w hi (line width in bytes), h lo, h hi (page height in lines)
inline constexpr std::array<Byte, 8>  DensityCommand           = {0x1D, 0x28, 0x4B, 0x03, 0x00, kFunctionDensity,           0x30, 0x00};
inline constexpr std::array<Byte, 8>  SpeedCommand             = {0x1D, 0x28, 0x4B, 0x03, 0x00, kFunctionSpeed,             0x30, 0x00};
inline constexpr std::array<Byte, 8>  PaperTypeCommand         = {0x1D, 0x28, 0x4B, 0x03, 0x00, kFunctionPaperType,         0x30, 0x00};
inline constexpr std::array<Byte, 9>  HorizontalPaddingCommand = {0x1D, 0x28, 0x4B, 0x04, 0x00, kFunctionHorizontalPadding, 0x30, 0x00, 0x00};             // a, b: one byte each
inline constexpr std::array<Byte, 11> VerticalPaddingCommand   = {0x1D, 0x28, 0x4B, 0x06, 0x00, kFunctionVerticalPadding,   0x30, 0x00, 0x00, 0x00, 0x00}; // a lo, a hi, b lo, b hi
inline constexpr std::array<Byte, 8>  JobEndCommand            = {0x1D, 0x28, 0x4B, 0x03, 0x00, kFunctionJob,               0x30, kJobEndValue};
// clang-format on

// n: number of blank lines, 1 to 255
inline constexpr std::array<Byte, 2> EmptyLinesCommand = {0x15, 0x00};
// w: number of raster bytes that follow the head
inline constexpr std::array<Byte, 2> DataLineCommand = {0x16, 0x00};
inline constexpr std::array<Byte, 1> FormFeedCommand = {0x0C};

inline constexpr int kMaxEmptyLinesPerRun = 255;

} // namespace Program
