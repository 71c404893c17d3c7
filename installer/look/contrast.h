#pragma once
// Contrast between colours as the accessibility guidelines measure it, and the colour nearest a
// wanted one that reaches a given contrast: text needs 4.5:1, outlines and pictures 3:1.

#include <QColor>

#include <initializer_list>

namespace installer::look {

inline constexpr double textContrast = 4.5;
inline constexpr double outlineContrast = 3.0;

// The relative luminance of an sRGB colour, 0 (black) to 1 (white); alpha is ignored.
double relativeLuminance(const QColor& colour);

// (L1 + 0.05) / (L2 + 0.05) with L1 the lighter of the two: 1 (equal) to 21 (black on white).
double contrastRatio(const QColor& a, const QColor& b);

// `wanted` itself when it reaches `ratio` against every background; otherwise the same hue
// darkened (on light backgrounds) or lightened (on dark ones) just far enough.
QColor withContrast(const QColor& wanted, std::initializer_list<QColor> backgrounds, double ratio);

// `a` moved towards `b` by `amount` (0 keeps a, 1 gives b), channel by channel.
QColor mix(const QColor& a, const QColor& b, double amount);

} // namespace installer::look