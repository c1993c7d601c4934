// Picture files the menus are made of: the canvas as a packed 24-bit DIB, page pictures
// saved as JPEG, and button overlays reduced to a palette and saved as 4-bit palette PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// The image surface (RGB24 or ARGB32 as over black) as a packed 24-bit DIB, rows bottom row
// first; empty for any other surface.
std::vector<std::uint8_t> SurfaceDib24(cairo_surface_t* surface);

// Each pixel of a packed 24-bit DIB as the index of the nearest of the table's first `count`
// entries (the lower index where two are as near), top row first: the picture reduced to that
// palette without error diffusion. Empty for a DIB of another depth.
std::vector<std::uint8_t> ReduceDib24ToPalette(const std::vector<std::uint8_t>& dib, const PaletteEntry* table,
                                               int count);

// Saves the surface as a JPEG of the given quality (1..100). The file appears only complete.
bool SaveSurfaceAsJpeg(cairo_surface_t* surface, const std::string& path, int quality);

// Saves a palette picture as a 4-bit palette PNG: indices holds width x height entries, top
// row first, each below paletteCount (at most 16). The file appears only complete.
bool SavePalettePng4(const std::string& path, int width, int height,
                     const std::vector<std::uint8_t>& indices, const PaletteEntry* palette,
                     int paletteCount);
