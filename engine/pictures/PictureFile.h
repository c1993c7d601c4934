// Picture files the menus are made of: the canvas as a picture of plain pixels, page pictures
// saved as JPEG, and button overlays reduced to a palette and saved as 4-bit palette PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/pictures/BmpFile.h"

typedef struct _cairo_surface cairo_surface_t;

// One palette entry in the bitmap layout: blue, green, red, reserved.
struct PaletteEntry {
    std::uint8_t blue = 0;
    std::uint8_t green = 0;
    std::uint8_t red = 0;
    std::uint8_t reserved = 0;
    bool operator==(const PaletteEntry&) const = default;
};

// GraphicsMagick, started once, before the first picture is read or written.
void EnsureMagick();

// A copy of an image surface's pixels (RGB24 or ARGB32 as over black); empty for any other
// surface.
RgbPicture SurfacePicture(cairo_surface_t* surface);

// Each pixel as the index of the nearest of the table's first `count` entries (the lower index
// where two are as near), top row first: the picture reduced to that palette without error
// diffusion.
std::vector<std::uint8_t> ReduceToPalette(const RgbPicture& picture, const PaletteEntry* table, int count);

// Saves the surface as a JPEG of the given quality (1..100). The file appears only complete.
bool SaveSurfaceAsJpeg(cairo_surface_t* surface, const std::string& path, int quality);

// Saves a palette picture as a 4-bit palette PNG: indices holds width x height entries, top
// row first, each below paletteCount (at most 16). The file appears only complete.
bool SavePalettePng4(const std::string& path, int width, int height,
                     const std::vector<std::uint8_t>& indices, const PaletteEntry* palette,
                     int paletteCount);
