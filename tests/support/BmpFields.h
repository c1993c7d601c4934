// The fields of a BMP file header as plain values for the test macros: in the packed header the
// 32-bit fields lie at unaligned offsets, and the macros take their arguments by reference,
// which such a field cannot be bound to.
#pragma once

#include <cstdint>

#include "engine/pictures/BmpFile.h"

struct BmpFileFields {
    std::uint16_t type = 0;
    std::uint32_t size = 0;
    std::uint32_t offBits = 0;
};

inline BmpFileFields FieldsOf(const BITMAPFILEHEADER& header)
{
    return {header.bfType, header.bfSize, header.bfOffBits};
}
