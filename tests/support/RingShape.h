// Measuring a ring movie's picture where a screen shows it: the picture's place between black
// bars, and how round its ring is.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>

struct RingShape {
    bool found = false;
    // The picture inside the box (right and bottom excluded): what is not a black bar.
    int left = 0, top = 0, right = 0, bottom = 0;
    // Width / height of the ring, from the spread of its pixels along each axis: 1 when round.
    double ringAspect = 0;

    double PictureAspect() const { return bottom > top ? (double)(right - left) / (bottom - top) : 0; }
};

inline std::ostream& operator<<(std::ostream& out, const RingShape& s)
{
    return out << "picture (" << s.left << ", " << s.top << ") to (" << s.right << ", " << s.bottom << "), aspect "
               << s.PictureAspect() << ", ring " << s.ringAspect;
}

// Within the box (x0, y0, width, height) of an RGB picture, rows top first, 3 bytes a pixel,
// `stride` pixels a row. The ring is white, the picture around it grey, the bars black.
inline RingShape MeasureRing(const std::uint8_t* rgb, int stride, int x0, int y0, int width, int height)
{
    auto luma = [&](int x, int y) {
        const std::uint8_t* p = rgb + ((std::size_t)y * stride + x) * 3;
        return (p[0] + p[1] + p[2]) / 3;
    };
    // A bar is darker than the grey (about 110) in most of its line.
    constexpr int kNotBar = 50;
    constexpr int kRing = 180;
    // The first and one past the last line across which more than half is lit: columns when
    // `columns`, else rows.
    auto litSpan = [&](bool columns, int& first, int& end) {
        const int lines = columns ? width : height, length = columns ? height : width;
        first = lines, end = 0;
        for (int i = 0; i < lines; ++i) {
            int lit = 0;
            for (int j = 0; j < length; ++j)
                lit += (columns ? luma(x0 + i, y0 + j) : luma(x0 + j, y0 + i)) > kNotBar ? 1 : 0;
            if (lit * 2 > length)
                first = std::min(first, i), end = std::max(end, i + 1);
        }
    };
    RingShape s;
    litSpan(true, s.left, s.right);
    litSpan(false, s.top, s.bottom);
    s.left += x0, s.right += x0, s.top += y0, s.bottom += y0;
    double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0;
    for (int y = s.top; y < s.bottom; ++y)
        for (int x = s.left; x < s.right; ++x)
            if (luma(x, y) > kRing) {
                n += 1, sx += x, sy += y, sxx += (double)x * x, syy += (double)y * y;
            }
    if (n < 50 || s.right <= s.left || s.bottom <= s.top)
        return s;
    const double vx = sxx / n - (sx / n) * (sx / n), vy = syy / n - (sy / n) * (sy / n);
    s.ringAspect = vy > 0 ? std::sqrt(vx / vy) : 0;
    s.found = true;
    return s;
}
