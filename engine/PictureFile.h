// Picture files the menus are made of: the canvas as a packed 24-bit bitmap, page pictures
// saved as JPEG and button overlays saved as 4-bit palette PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/OctreeQuantizer.h"

typedef struct _cairo_surface cairo_surface_t;

// GraphicsMagick, started once, before the first picture is read or written.
void EnsureMagick();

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
