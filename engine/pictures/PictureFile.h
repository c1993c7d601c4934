// Picture files the menus are made of: page pictures saved as JPEG and button overlays saved
// as 4-bit palette PNG.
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

// Saves the surface as a JPEG of the given quality (1..100). The file appears only complete.
bool SaveSurfaceAsJpeg(cairo_surface_t* surface, const std::string& path, int quality);

// Saves a palette picture as a 4-bit palette PNG: indices holds width x height entries, top
// row first, each below paletteCount (at most 16). The file appears only complete.
bool SavePalettePng4(const std::string& path, int width, int height,
                     const std::vector<std::uint8_t>& indices, const PaletteEntry* palette,
                     int paletteCount);
