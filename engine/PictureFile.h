// Picture files of the menus: background pictures read by type, the canvas as a packed 24-bit
// bitmap, page pictures saved as JPEG and button overlays saved as 4-bit palette PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/OctreeQuantizer.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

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

// Drops the kept picture: the next drawing reads its file anew (a new job does).
void ForgetDrawnPicture();

// A copy of an image surface as a 24-bit device-independent bitmap: the 40-byte header, no
// palette, rows bottom-up, each filled up to a multiple of 4 bytes.
std::vector<std::uint8_t> MakeDib24(cairo_surface_t* surface);

// Saves the surface as a JPEG of the given quality (1..100). The file appears only complete.
bool SaveSurfaceAsJpeg(cairo_surface_t* surface, const std::string& path, int quality);

// Saves a palette picture as a 4-bit palette PNG: indices holds width x height entries, top
// row first, each below paletteCount (at most 16). The file appears only complete.
bool SavePalettePng4(const std::string& path, int width, int height,
                     const std::vector<std::uint8_t>& indices, const PaletteEntry* palette,
                     int paletteCount);
