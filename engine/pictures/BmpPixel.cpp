/*
 * Turns one stored pixel into a colour by switching on the depth: shallow depths pick out an index
 * and look it up in the table, deeper ones put the colour together from the row's own bytes.
 */
#include "engine/pictures/BmpPixel.h"

namespace {

std::uint32_t TableColour(const std::uint8_t* table, std::size_t entries, unsigned index)
{
    // Covers a missing table as well as an index past its end, so neither leads to a read.
    if (!table || index >= entries)
        return 0;
    const std::uint8_t* q = table + 4 * (std::size_t)index;
    return (std::uint32_t)q[0] | ((std::uint32_t)q[1] << 8) | ((std::uint32_t)q[2] << 16) |
           ((std::uint32_t)q[3] << 24);
}

} // namespace

std::uint32_t DecodeBmpPixel(const std::uint8_t* row, int x, int bits, const std::uint8_t* table,
                             std::size_t entries)
{
    switch (bits) {
    // Pixel 10 is in byte 1, shifted down by 5.
    case 1: return TableColour(table, entries, (row[x / 8] >> (7 - x % 8)) & 1);
    case 4: return TableColour(table, entries, (row[x / 2] >> (x % 2 ? 0 : 4)) & 15);
    case 8: return TableColour(table, entries, row[x]);
    case 16: {
        const unsigned v = row[2 * x] | (row[2 * x + 1] << 8);
        // The shifts combine moving each field to its byte with the scaling by 8: 0x7FFF gives
        // 0xF8F8F8.
        return (((v >> 10) & 31) << 19) | (((v >> 5) & 31) << 11) | ((v & 31) << 3);
    }
    case 24:
        return (std::uint32_t)row[3 * x] | ((std::uint32_t)row[3 * x + 1] << 8) |
               ((std::uint32_t)row[3 * x + 2] << 16);
    case 32:
        return (std::uint32_t)row[4 * x] | ((std::uint32_t)row[4 * x + 1] << 8) |
               ((std::uint32_t)row[4 * x + 2] << 16);
    default: return 0;
    }
}
