#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/OctreeQuantizer.h"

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
std::vector<std::uint8_t> Dib24(int width, const std::vector<std::vector<Colour>>& rows,
                                std::uint8_t filler = 0)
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

// An indexed bitmap: the palette, then the given row bytes (already padded).
std::vector<std::uint8_t> DibIndexed(int bits, int width, const std::vector<Colour>& palette,
                                     const std::vector<std::vector<std::uint8_t>>& rows)
{
    std::vector<std::uint8_t> dib = Header(width, (int)rows.size(), bits, (int)palette.size());
    for (const Colour& c : palette) {
        dib.push_back(c.b);
        dib.push_back(c.g);
        dib.push_back(c.r);
        dib.push_back(0);
    }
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

std::vector<PaletteEntry> Table(const COctreeQuantizer& q)
{
    PaletteEntry table[kQuantizerTableSize] = {};
    q.BuildPalette(table);
    return std::vector<PaletteEntry>(table, table + kQuantizerTableSize);
}

} // namespace

TEST(OctreeQuantizer, UniformlyBlackBitmapGivesOneLeafAndBlackEntries)
{
    const Colour k{0, 0, 0};
    const auto dib = Dib24(5, {{k, k, k, k, k}, {k, k, k, k, k}, {k, k, k, k, k}});
    COctreeQuantizer q(2, 8);
    ASSERT_TRUE(q.CollectColors(dib.data(), dib.size()));
    EXPECT_EQ(q.GetLeafCount(), 1u);
    const auto table = Table(q);
    EXPECT_EQ(table[0], Entry(0, 0, 0));
    EXPECT_EQ(table[1], Entry(0, 0, 0));
}

TEST(OctreeQuantizer, BlackAndWhiteComeOutInTreeOrderWhateverThePixelOrder)
{
    // White first in memory, and row filler bytes that are not colours of the picture.
    const Colour k{0, 0, 0}, w{255, 255, 255};
    const auto dib = Dib24(3, {{w, w, k}, {k, k, w}}, 0x7F);
    COctreeQuantizer q(2, 8);
    ASSERT_TRUE(q.CollectColors(dib.data(), dib.size()));
    EXPECT_EQ(q.GetLeafCount(), 2u);
    const auto table = Table(q);
    EXPECT_EQ(table[0], Entry(0, 0, 0));
    EXPECT_EQ(table[1], Entry(255, 255, 255));
    EXPECT_EQ(table[2], Entry(0, 0, 0));
}

TEST(OctreeQuantizer, TwoOutputColoursArePixelWeightedMeansOfTheHalvesOfTheLeaves)
{
    // Leaves in tree order: black x10, grey 10 x2 | red 200 x1, white x3.
    const Colour k{0, 0, 0}, grey{10, 10, 10}, red{200, 0, 0}, w{255, 255, 255};
    std::vector<Colour> row(10, k);
    row.insert(row.end(), {grey, grey, red, w, w, w});
    const auto dib = Dib24((int)row.size(), {row});
    COctreeQuantizer q(2, 8);
    ASSERT_TRUE(q.CollectColors(dib.data(), dib.size()));
    EXPECT_EQ(q.GetLeafCount(), 4u);
    const auto table = Table(q);
    EXPECT_EQ(table[0], Entry(20 / 12, 20 / 12, 20 / 12));
    EXPECT_EQ(table[1], Entry((200 + 3 * 255) / 4, 3 * 255 / 4, 3 * 255 / 4));
}

TEST(OctreeQuantizer, SeventeenthColourReducesTheNewestNodeOfTheDeepestLevel)
{
    // Reds 0..15 pair up below eight nodes of the deepest inner level; white then opens a ninth.
    // Its own node (one child) is folded first, which frees no leaf, then the newest pair's.
    std::vector<Colour> row;
    for (std::uint8_t r = 0; r < 16; ++r)
        row.push_back(Colour{r, 0, 0});
    row.push_back(Colour{255, 255, 255});
    const auto dib = Dib24((int)row.size(), {row});
    COctreeQuantizer q(16, 8);
    ASSERT_TRUE(q.CollectColors(dib.data(), dib.size()));
    EXPECT_EQ(q.GetLeafCount(), 16u);

    std::vector<PaletteEntry> expected;
    for (std::uint8_t r = 0; r < 14; ++r)
        expected.push_back(Entry(r, 0, 0));
    expected.push_back(Entry((14 + 15) / 2, 0, 0));
    expected.push_back(Entry(255, 255, 255));
    EXPECT_EQ(Table(q), expected);
}

TEST(OctreeQuantizer, ManyColoursNeverLeaveMoreThanSixteenLeaves)
{
    std::vector<std::vector<Colour>> rows;
    for (int y = 0; y < 64; ++y) {
        std::vector<Colour> row;
        for (int x = 0; x < 64; ++x)
            row.push_back(Colour{(std::uint8_t)(x * 4), (std::uint8_t)(y * 4), (std::uint8_t)(x ^ y)});
        rows.push_back(row);
    }
    const auto dib = Dib24(64, rows);
    COctreeQuantizer q(2, 8);
    ASSERT_TRUE(q.CollectColors(dib.data(), dib.size()));
    EXPECT_LE(q.GetLeafCount(), 16u);
    EXPECT_GE(q.GetLeafCount(), 2u);
}

TEST(OctreeQuantizer, IndexedBitmapsReadTheirPixelsInBitOrder)
{
    const std::vector<Colour> palette{{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    // 4 bits: pixels 1, 2, 3 (high nibble first); palette entry 0 (black) is never used.
    {
        const auto dib = DibIndexed(4, 3, palette, {{0x12, 0x30, 0, 0}});
        COctreeQuantizer q(16, 8);
        ASSERT_TRUE(q.CollectColors(dib.data(), dib.size()));
        const auto table = Table(q);
        const std::vector<PaletteEntry> head(table.begin(), table.begin() + 4);
        EXPECT_EQ(head, (std::vector<PaletteEntry>{Entry(0, 0, 255), Entry(0, 255, 0),
                                                   Entry(255, 0, 0), Entry(0, 0, 0)}));
        EXPECT_EQ(q.GetLeafCount(), 3u);
    }
    // 1 bit: ten pixels, only the last (bit 6 of the second byte) is entry 1.
    {
        const auto dib = DibIndexed(1, 10, palette, {{0x00, 0x40, 0, 0}});
        COctreeQuantizer q(2, 8);
        ASSERT_TRUE(q.CollectColors(dib.data(), dib.size()));
        EXPECT_EQ(q.GetLeafCount(), 2u);
        const auto table = Table(q);
        EXPECT_EQ(table[0], Entry(0, 0, 0));
        EXPECT_EQ(table[1], Entry(255, 0, 0));
    }
    // 8 bits: one byte per pixel.
    {
        const auto dib = DibIndexed(8, 2, palette, {{3, 3, 0, 0}});
        COctreeQuantizer q(2, 8);
        ASSERT_TRUE(q.CollectColors(dib.data(), dib.size()));
        EXPECT_EQ(q.GetLeafCount(), 1u);
        EXPECT_EQ(Table(q)[0], Entry(0, 0, 255));
    }
}

TEST(OctreeQuantizer, RefusesOtherBitCountsAndBitmapsLargerThanTheirBuffer)
{
    struct Case {
        const char* what;
        std::vector<std::uint8_t> dib;
    };
    std::vector<std::uint8_t> sixteen = Header(2, 2, 16, 0);
    sixteen.resize(40 + 2 * 4, 0xFF);
    std::vector<std::uint8_t> thirtyTwo = Header(2, 2, 32, 0);
    thirtyTwo.resize(40 + 2 * 8, 0xFF);
    std::vector<std::uint8_t> truncated = Dib24(4, {{{9, 9, 9}, {9, 9, 9}, {9, 9, 9}, {9, 9, 9}}});
    truncated.resize(truncated.size() - 1);
    std::vector<std::uint8_t> shortHeader = Header(1, 1, 24, 0);
    shortHeader.resize(20);
    const Case cases[] = {{"16 bits", sixteen},
                          {"32 bits", thirtyTwo},
                          {"rows beyond the buffer", truncated},
                          {"header cut short", shortHeader}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        COctreeQuantizer q(2, 8);
        EXPECT_FALSE(q.CollectColors(c.dib.data(), c.dib.size()));
        EXPECT_EQ(q.GetLeafCount(), 0u);
        PaletteEntry table[kQuantizerTableSize];
        for (auto& e : table)
            e = Entry(1, 2, 3);
        table[0] = table[1] = PaletteEntry{};
        q.BuildPalette(table);
        EXPECT_EQ(table[0], Entry(0, 0, 0));
        EXPECT_EQ(table[1], Entry(0, 0, 0));
        EXPECT_EQ(table[2], Entry(1, 2, 3));
    }
}
