/*
 * Measures how far apart two colours are in brightness and shifts a colour until it reads on its
 * backgrounds. relativeLuminance reduces a colour to one number, contrastRatio compares two of
 * them, and withContrast steps the lightness until the lowest ratio over the backgrounds is high
 * enough. Nothing is kept between calls.
 */
#include "look/contrast.h"

#include <algorithm>
#include <cmath>

namespace installer::look {

namespace {

double linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// Starts from 21, the ratio of black to white and so the highest there is. An empty list thus
// meets a ratio up to 21, and withContrast returns before it divides by the list's size.
double worstContrast(const QColor& colour, std::initializer_list<QColor> backgrounds)
{
    double worst = 21.0;
    for (const QColor& background : backgrounds)
        worst = std::min(worst, contrastRatio(colour, background));
    return worst;
}

} // namespace

double relativeLuminance(const QColor& colour)
{
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor withContrast(const QColor& wanted, std::initializer_list<QColor> backgrounds, double ratio)
{
    if (worstContrast(wanted, backgrounds) >= ratio)
        return wanted;
    double background = 0.0;
    for (const QColor& each : backgrounds)
        background += relativeLuminance(each);
    // At a mean of 0.18, black reaches 0.23 / 0.05 = 4.6 and white 1.05 / 0.23 = 4.57, so the two
    // directions are about even there.
    background /= static_cast<double>(backgrounds.size());
    // Mid-grey backgrounds reach more contrast with black than with white above about 0.18.
    const bool darken = background > 0.18;

    const QColor hsl = wanted.toHsl();
    const double hue = std::max(0.0, static_cast<double>(hsl.hslHueF())); // -1: a grey
    const double saturation = hsl.hslSaturationF();
    double lightness = hsl.lightnessF();
    QColor candidate = wanted;
    // 200 steps of 0.005 cover the whole lightness range; the walk ends at black or white even if
    // the ratio is not reached.
    for (int step = 0; step < 200 && worstContrast(candidate, backgrounds) < ratio; ++step) {
        lightness = std::clamp(lightness + (darken ? -0.005 : 0.005), 0.0, 1.0);
        candidate =
            QColor::fromHslF(static_cast<float>(hue), static_cast<float>(saturation), static_cast<float>(lightness))
                .toRgb();
        if (lightness <= 0.0 || lightness >= 1.0)
            break;
    }
    // fromHslF made the candidate opaque.
    candidate.setAlpha(wanted.alpha());
    return candidate;
}

// The result is opaque whatever the alpha of a and b.
QColor mix(const QColor& a, const QColor& b, double amount)
{
    const QColor from = a.toRgb();
    const QColor to = b.toRgb();
    const auto channel = [amount](float x, float y) { return static_cast<float>(x + (y - x) * amount); };
    return QColor::fromRgbF(channel(from.redF(), to.redF()), channel(from.greenF(), to.greenF()),
                            channel(from.blueF(), to.blueF()));
}

} // namespace installer::look
