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

// The frame a converted title's picture goes on: the shape nearest the picture's, or the
// one shape every title of a disc shares.
enum class DvdFrameShape { NearestPicture, Narrow, Wide };

// The frame of that shape, 16:9 for NearestPicture when the picture is nearer 16:9 than 4:3;
// the picture keeps its shape inside the frame, letterboxed or pillarboxed as needed.
ConversionPictureFit FitPictureOnDvdFrame(double displayAspect,
                                          DvdFrameShape shape = DvdFrameShape::NearestPicture);
