#pragma once

#include <QColor>
#include <QImage>

#include <algorithm>
#include <cmath>

/// WCAG relative luminance of an sRGB colour.
inline double luminance(const QColor &c)
{
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

/// The WCAG contrast ratio of two colours, 1 to 21.
inline double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

/// How many pixels of `image` stand out from `background` by at least `ratio`.
inline int pixelsStandingOut(const QImage &image, const QColor &background, double ratio = 3.0)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (contrast(QColor(image.pixel(x, y)), background) >= ratio)
                ++n;
    return n;
}
