// Background pictures of the menu pages: read by the type their extension names, from
// regular files only, decoded no larger than the page needs, and drawn stretched.
#pragma once

#include <string>

typedef struct _cairo cairo_t;

// Picture type numbers, as the menu design has always numbered them.
enum PictureType {
    kPictureNone = 0,
    kPictureBmp = 1,
    kPictureGif = 2,
    kPictureJpeg = 3,
    kPicturePng = 4,
    kPictureIco = 5,
    kPictureTiff = 6,
    kPictureTga = 7,
    kPicturePcx = 8,
    kPictureWmf = 10,
};

// The type of a file extension (any case); kPictureNone for one that is not a picture type.
int PictureTypeForExtension(const std::string& extension);

// Reads the file as a picture of that type and paints it stretched into (x, y, cx, cy);
// false, with nothing painted and the reason in the trace log, when it cannot be read as
// such. Only regular files are read; pictures are decoded no larger than needed, and one
// that would still take more than 64 megapixels is refused. The last picture is kept, so
// drawing the same unchanged file again costs no reading (and logs nothing again).
bool DrawPictureFile(cairo_t* cr, const std::string& path, int type, int x, int y, int cx, int cy);

// Whether DrawPictureFile would draw the file at that size, and why not when it would not
// ("it is not a JPEG picture", the system's reason the file cannot be opened, ...). It reads
// the file as drawing does and keeps the picture the same way, so a drawing that follows at
// the same size reads nothing again.
bool CanDrawPictureFile(const std::string& path, int type, int cx, int cy, std::string& why);

// The next drawing takes the picture as its file is now (a new job does): one that could not be
// drawn is tried again and says why it fails; one that was drawn is kept when its file still
// holds the same bytes, so a job after the designer's preview does not decode it again.
void RecheckDrawnPicture();
