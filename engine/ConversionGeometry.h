// Where a movie's picture goes on the 720x576 PAL frame of a converted title.
#pragma once

struct ConversionPictureFit {
    bool wide = false;   // the title is 16:9 (else 4:3)
    int x = 0, y = 0;    // top-left corner of the picture, even
    int width = 720;     // picture size on the frame, even; the rest are black bars
    int height = 576;
};

// Display aspect of a picture of width x height pixels whose pixels are sarNum:sarDen;
// an unknown pixel aspect counts as square, an unknown size as 4:3.
double ConversionDisplayAspect(int width, int height, int sarNum, int sarDen);

// 16:9 for pictures nearer 16:9 than 4:3, else 4:3; the picture keeps its shape inside the
// frame, letterboxed or pillarboxed as needed.
// With allowWide false the frame is always 4:3 and wide pictures are letterboxed.
ConversionPictureFit FitPictureOnDvdFrame(double displayAspect, bool allowWide = true);
