// The octree quantizer on small bitmaps whose leaves and palettes can be worked out by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/pictures/OctreeQuantizer.h"

namespace {

struct Colour {
    std::uint8_t r, g, b;
};

void Put32(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v[at + i] = (std::uint8_t)(x >> (8 * i));
}

std::vector<std::uint8_t> Header(int width, int height, int bits, int coloursUsed)
{
    std::vector<std::uint8_t> dib(40, 0);
    Put32(dib, 0, 40);
    Put32(dib, 4, (std::uint32_t)width);
    Put32(dib, 8, (std::uint32_t)height);
    dib[12] = 1;
    dib[14] = (std::uint8_t)bits;
    Put32(dib, 32, (std::uint32_t)coloursUsed);
    return dib;
}

// A 24-bit bitmap of rows in memory order; the filler bytes of each row hold `filler`.
std::vector<std::uint8_t> Dib24(int width, const std::vector<std::vector<Colour>>& rows, std::uint8_t filler = 0)
{
    std::vector<std::uint8_t> dib = Header(width, (int)rows.size(), 24, 0);
    const std::size_t stride = (24 * width + 31) / 32 * 4;
    for (const auto& row : rows) {
        std::size_t start = dib.size();
        dib.resize(start + stride, filler);
        for (int x = 0; x < width; ++x) {
            dib[start + 3 * x] = row[x].b;
            dib[start + 3 * x + 1] = row[x].g;
            dib[start + 3 * x + 2] = row[x].r;
        }
    }
    return dib;
}

// An indexed bitmap: the colour table, then the given row bytes (already padded).
std::vector<std::uint8_t> DibIndexed(int bits, int width, const std::vector<Colour>& palette,
                                     const std::vector<std::vector<std::uint8_t>>& rows)
{
    std::vector<std::uint8_t> dib = Header(width, (int)rows.size(), bits, (int)palette.size());
    for (const Colour& c : palette)
        dib.insert(dib.end(), {c.b, c.g, c.r, 0});
    for (const auto& row : rows)
        dib.insert(dib.end(), row.begin(), row.end());
    return dib;
}

PaletteEntry Entry(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    PaletteEntry e;
    e.red = r;
    e.green = g;
    e.blue = b;
    return e;
}

const Colour kBlack{0, 0, 0}, kWhite{255, 255, 255};

// Reds 0..15 pair up below eight nodes of the deepest inner level; white then opens a ninth.
std::vector<std::uint8_t> SeventeenColours(int whites = 1)
{
    std::vector<Colour> row;
    for (std::uint8_t r = 0; r < 16; ++r)
        row.push_back(Colour{r, 0, 0});
    row.insert(row.end(), whites, kWhite);
    return Dib24((int)row.size(), {row});
}

std::vector<PaletteEntry> SeventeenColoursPalette()
{
    // White's own node (one child) is folded first, which frees no leaf, then the newest pair's.
    std::vector<PaletteEntry> expected;
    for (std::uint8_t r = 0; r < 14; ++r)
        expected.push_back(Entry(r, 0, 0));
    expected.push_back(Entry((14 + 15) / 2, 0, 0));
    expected.push_back(Entry(255, 255, 255));
    return expected;
}

std::vector<std::uint8_t> Gradient64()
{
    std::vector<std::vector<Colour>> rows;
    for (int y = 0; y < 64; ++y) {
        std::vector<Colour> row;
        for (int x = 0; x < 64; ++x)
            row.push_back(Colour{(std::uint8_t)(x * 4), (std::uint8_t)(y * 4), (std::uint8_t)(x ^ y)});
        rows.push_back(row);
    }
    return Dib24(64, rows);
}

// A bitmap of another depth, rows of 0xFF.
std::vector<std::uint8_t> OtherDepth(int bits)
{
    std::vector<std::uint8_t> dib = Header(2, 2, bits, 0);
    dib.resize(40 + 2 * ((bits * 2 + 31) / 32 * 4), 0xFF);
    return dib;
}

std::vector<std::uint8_t> CutShort(std::vector<std::uint8_t> dib, std::size_t bytes)
{
    dib.resize(dib.size() - bytes);
    return dib;
}

const std::vector<Colour> kFour{{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

} // namespace

// Each case: the bitmap, the quantizer's colour count, whether the bitmap is taken, the leaves
// left (or at most that many), and the whole 16-entry table, zero-filled before, afterwards
// (entries not listed stay zero).
TEST(OctreeQuantizer, CollectsTheBitmapsItTakesAndGivesTheirPaletteInTreeOrder)
{
    const Colour grey{10, 10, 10}, red{200, 0, 0};
    std::vector<Colour> fewColours(10, kBlack); // black x10, grey x2 | red x1, white x3
    fewColours.insert(fewColours.end(), {grey, grey, red, kWhite, kWhite, kWhite});
    struct Case {
        const char* what;
        std::vector<std::uint8_t> dib;
        unsigned colours;
        bool taken;
        unsigned leaves;
        bool leavesAtMost;
        std::optional<std::vector<PaletteEntry>> table; // none: not worked out by hand
    } cases[] = {
        {"uniformly black: one leaf, both entries black", Dib24(5, {{kBlack, kBlack, kBlack, kBlack, kBlack}, {kBlack, kBlack, kBlack, kBlack, kBlack}}),
         2, true, 1, false, std::vector<PaletteEntry>{Entry(0, 0, 0), Entry(0, 0, 0)}},
        {"black and white, white first in memory, filler bytes that are no colour of it",
         Dib24(3, {{kWhite, kWhite, kBlack}, {kBlack, kBlack, kWhite}}, 0x7F), 2, true, 2, false,
         std::vector<PaletteEntry>{Entry(0, 0, 0), Entry(255, 255, 255)}},
        {"a few colours: two entries, the pixel-weighted means of the halves of the leaves",
         Dib24((int)fewColours.size(), {fewColours}), 2, true, 4, false,
         std::vector<PaletteEntry>{Entry(20 / 12, 20 / 12, 20 / 12), Entry((200 + 3 * 255) / 4, 3 * 255 / 4, 3 * 255 / 4)}},
        {"a few colours with room for all: one entry per leaf", Dib24((int)fewColours.size(), {fewColours}), 16, true, 4,
         false, std::vector<PaletteEntry>{Entry(0, 0, 0), Entry(10, 10, 10), Entry(200, 0, 0), Entry(255, 255, 255)}},
        {"more colours than asked: the newest node of the deepest level is folded", SeventeenColours(), 16, true, 16,
         false, SeventeenColoursPalette()},
        // The whites after the first go to the leaf white's node was folded into.
        {"more colours than asked, then more of the last: two entries, the weighted means of the halves",
         SeventeenColours(3), 2, true, 16, false,
         std::vector<PaletteEntry>{Entry(28 / 8, 0, 0), Entry((63 + 14 * 2 + 3 * 255) / 11, 3 * 255 / 11, 3 * 255 / 11)}},
        {"many more colours than asked: never more than 16 leaves", Gradient64(), 2, true, 16, true, std::nullopt},
        {"4 bits, high half first; entry 0 unused", DibIndexed(4, 3, kFour, {{0x12, 0x30, 0, 0}}), 16, true, 3, false,
         std::vector<PaletteEntry>{Entry(0, 0, 255), Entry(0, 255, 0), Entry(255, 0, 0)}},
        {"1 bit, the last of ten pixels (bit 6 of the second byte) entry 1", DibIndexed(1, 10, kFour, {{0x00, 0x40, 0, 0}}),
         2, true, 2, false, std::vector<PaletteEntry>{Entry(0, 0, 0), Entry(255, 0, 0)}},
        {"8 bits, a byte a pixel", DibIndexed(8, 2, kFour, {{3, 3, 0, 0}}), 2, true, 1, false,
         std::vector<PaletteEntry>{Entry(0, 0, 255)}},
        {"16 bits refused", OtherDepth(16), 2, false, 0, false, std::vector<PaletteEntry>{}},
        {"32 bits refused", OtherDepth(32), 2, false, 0, false, std::vector<PaletteEntry>{}},
        {"2 bits refused", OtherDepth(2), 2, false, 0, false, std::vector<PaletteEntry>{}},
        {"rows beyond the buffer refused", CutShort(Dib24(4, {{kWhite, kWhite, kWhite, kWhite}}), 1), 2, false, 0, false,
         std::vector<PaletteEntry>{}},
        {"header cut short refused", CutShort(Header(1, 1, 24, 0), 20), 2, false, 0, false, std::vector<PaletteEntry>{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        COctreeQuantizer q(c.colours, 8);
        EXPECT_EQ(q.CollectColors(c.dib.data(), c.dib.size()), c.taken);
        if (c.leavesAtMost) {
            EXPECT_LE(q.GetLeafCount(), c.leaves);
            EXPECT_GE(q.GetLeafCount(), 2u);
        } else {
            EXPECT_EQ(q.GetLeafCount(), c.leaves);
        }
        PaletteEntry table[kQuantizerTableSize] = {};
        q.BuildPalette(table);
        if (c.table) {
            std::vector<PaletteEntry> expected = *c.table;
            expected.resize(kQuantizerTableSize);
            EXPECT_EQ(std::vector<PaletteEntry>(table, table + kQuantizerTableSize), expected);
        }
    }
}
