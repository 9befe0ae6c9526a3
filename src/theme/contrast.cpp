/*
 * Turns each colour into a luminance between 0 and 1 and compares two of them as a ratio; the
 * order of the arguments makes no difference.
 */
#include "theme/contrast.h"

#include <algorithm>
#include <cmath>

double relativeLuminance(const QColor &color)
{
    auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const QColor rgb = color.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // The 0.05 keeps the divisor above zero: white on black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor &background, const QColor &light, const QColor &dark)
{
    // A tie goes to `light`.
    return contrastRatio(light, background) >= contrastRatio(dark, background) ? light : dark;
}
