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
    RingShape s;
    s.left = x0 + width, s.top = y0 + height, s.right = x0, s.bottom = y0;
    for (int x = x0; x < x0 + width; ++x) {
        int lit = 0;
        for (int y = y0; y < y0 + height; ++y)
            lit += luma(x, y) > kNotBar ? 1 : 0;
        if (lit * 2 > height) {
            s.left = std::min(s.left, x);
            s.right = std::max(s.right, x + 1);
        }
    }
    for (int y = y0; y < y0 + height; ++y) {
        int lit = 0;
        for (int x = x0; x < x0 + width; ++x)
            lit += luma(x, y) > kNotBar ? 1 : 0;
        if (lit * 2 > width) {
            s.top = std::min(s.top, y);
            s.bottom = std::max(s.bottom, y + 1);
        }
    }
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
