/*
 * Scales a picture to the largest centred size that keeps its shape on the screen, working in
 * fractions until the final rounding.
 */
#include "engine/pictures/PictureFit.h"

#include <algorithm>
#include <cmath>

PictureFit FitPictureInBox(double displayAspect, int boxWidth, int boxHeight, double pixelAspect)
{
    PictureFit fit;
    if (boxWidth <= 0 || boxHeight <= 0)
        return fit;
    // Written as a negation so that NaN fails it too.
    if (!(pixelAspect > 0) || !std::isfinite(pixelAspect))
        pixelAspect = 1.0;
    // The box's shape on the screen.
    const double boxAspect = boxWidth * pixelAspect / boxHeight;
    if (!(displayAspect > 0) || !std::isfinite(displayAspect))
        displayAspect = boxAspect;
    double width = boxWidth, height = boxHeight;
    // A 4:3 picture in a 1920x1080 box of square pixels is narrower: width 1080 * 4/3 = 1440, x =
    // 240.
    if (displayAspect > boxAspect)
        height = boxWidth * pixelAspect / displayAspect; // wider: bars above and below
    else
        width = boxHeight * displayAspect / pixelAspect; // narrower: bars left and right
    fit.width = std::clamp((int)std::lround(width), 1, boxWidth);
    fit.height = std::clamp((int)std::lround(height), 1, boxHeight);
    fit.x = (boxWidth - fit.width) / 2;
    fit.y = (boxHeight - fit.height) / 2;
    return fit;
}
