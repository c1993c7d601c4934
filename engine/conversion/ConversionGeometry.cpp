/*
 * Works out a picture's display aspect, then the even-sized rectangle it fills, centred, on the
 * 720x576 frame, whose pixels are not square.
 */
#include "engine/conversion/ConversionGeometry.h"

#include <cmath>

#include "engine/conversion/ConversionFormat.h"

namespace {
int EvenAtMost(double value, int limit)
{
    int v = (int)std::lround(value / 2.0) * 2;
    if (v < 2)
        v = 2;
    return v > limit ? limit : v;
}
}

double ConversionDisplayAspect(int width, int height, int sarNum, int sarDen)
{
    if (width <= 0 || height <= 0)
        return 4.0 / 3.0;
    double sar = (sarNum > 0 && sarDen > 0) ? (double)sarNum / sarDen : 1.0;
    return width * sar / height;
}

ConversionPictureFit FitPictureOnDvdFrame(double displayAspect, DvdFrameShape shape)
{
    ConversionPictureFit fit;
    // Written as a negation so that NaN is caught as well as zero and negatives.
    if (!(displayAspect > 0.0) || !std::isfinite(displayAspect))
        displayAspect = 4.0 / 3.0;
    // The boundary is the geometric mean of 4:3 and 16:9: equal stretch either way.
    const double boundary = std::sqrt((4.0 / 3.0) * (16.0 / 9.0));
    fit.wide = shape == DvdFrameShape::Wide || (shape == DvdFrameShape::NearestPicture && displayAspect >= boundary);
    const double frameAspect = fit.wide ? 16.0 / 9.0 : 4.0 / 3.0;
    if (displayAspect > frameAspect) {
        fit.width = kDvdWidth;
        // A 2.35:1 picture on the wide frame gets 576 * 1.778 / 2.35 = 435.7, rounded to 436
        // lines.
        fit.height = EvenAtMost(kDvdHeight * frameAspect / displayAspect, kDvdHeight);
    } else {
        fit.height = kDvdHeight;
        fit.width = EvenAtMost(kDvdWidth * displayAspect / frameAspect, kDvdWidth);
    }
    // Clearing the lowest bit keeps the corner even: a height of 434 leaves 71 above, which
    // becomes 70.
    fit.x = ((kDvdWidth - fit.width) / 2) & ~1;
    fit.y = ((kDvdHeight - fit.height) / 2) & ~1;
    return fit;
}
