// Where a picture goes inside a box so that the screen shows it at its own shape: as large as
// the box allows, centred, the rest of the box left for black bars.
#pragma once

// The menus are 4:3 pictures, whatever the shape of the window or screen that shows them.
constexpr double kMenuDisplayAspect = 4.0 / 3.0;
// A pixel of the 720x576 menu canvas: a 4:3 screen shows 720 of them as wide as 768 square
// pixels, so each is 16/15 as wide as it is tall.
constexpr double kMenuPixelAspect = 16.0 / 15.0;

struct PictureFit {
    int x = 0, y = 0;          // top-left corner inside the box
    int width = 0, height = 0; // at least 1, at most the box
};

// The place of a picture whose display aspect (width / height on the screen) is given, in a box
// of boxWidth x boxHeight pixels that the screen shows pixelAspect as wide as tall. Sizes are
// rounded to whole pixels, so a picture within half a pixel of the box's shape fills it. An
// unknown aspect counts as the box's own shape.
PictureFit FitPictureInBox(double displayAspect, int boxWidth, int boxHeight, double pixelAspect = 1.0);
