// The one decoder of stored BMP pixels. Every reader of BMP pictures goes through it (the
// picture reader and the depth converter of engine/pictures/BmpFile, the DIB image of the controls),
// so a file shows the same colours wherever the program reads it.
#pragma once

#include <cstddef>
#include <cstdint>

// Pixel x of one stored row at `bits` bits per pixel, as 0x00RRGGBB (blue in the low byte):
// - 1, 4 and 8 bits: an index into the colour table, `entries` entries of 4 bytes (blue,
//   green, red, reserved); the entry's fourth byte comes along in bits 24 to 31, and an index
//   beyond the table is black. 1 bit: bit 7 - (x mod 8) of byte x / 8, the leftmost pixel the
//   most significant bit; 4 bits: the high half of byte x / 2 for even x, the low for odd x.
// - 16 bits: the little-endian word x, 5-5-5 (blue in bits 0 to 4, green 5 to 9, red 10 to 14,
//   bit 15 ignored), each 5-bit value shifted left by 3 (0 to 248): the depth converter writes
//   a colour's top five bits, so what it writes reads back as it was written.
// - 24 bits: bytes 3x, 3x + 1, 3x + 2 as blue, green, red; 32 bits: the low 24 bits of word x.
// - any other depth: black.
std::uint32_t DecodeBmpPixel(const std::uint8_t* row, int x, int bits, const std::uint8_t* table,
                             std::size_t entries);
