// Octree colour quantizer: collects the colours of a device-independent bitmap into a tree of
// a bounded number of leaves and gives a small palette for them. The button overlays are
// reduced to their two colours through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/pictures/PictureFile.h"

// The palette tables the quantizer fills hold this many entries.
constexpr int kQuantizerTableSize = 16;

struct OctreeNode {
    std::uint32_t isLeaf = 0;
    std::uint32_t pixelCount = 0;
    // 64-bit sums: a large picture of bright pixels would overflow 32 bits.
    std::uint64_t redSum = 0;
    std::uint64_t greenSum = 0;
    std::uint64_t blueSum = 0;
    std::uint64_t alphaSum = 0;
    OctreeNode* child[8] = {};
    OctreeNode* nextReducible = nullptr;
};

class COctreeQuantizer {
public:
    // colourBits is the depth of the tree, at most 8; leaves are kept to at least 16 while
    // collecting, and maxColours is the size of the palette BuildPalette gives.
    COctreeQuantizer(unsigned maxColours, unsigned colourBits);
    virtual ~COctreeQuantizer();
    COctreeQuantizer(const COctreeQuantizer&) = delete;
    COctreeQuantizer& operator=(const COctreeQuantizer&) = delete;

    // Adds every pixel of the packed DIB (40-byte header, colour table, rows padded to 4
    // bytes), reducing the tree whenever it holds too many leaves. False, with nothing added,
    // for a bit count other than 1, 4, 8 and 24, or when the bitmap does not fit in size bytes.
    // An index beyond the colour table that fits in the buffer reads as black.
    bool CollectColors(const void* dib, std::size_t size);
    void AddColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha);
    // Folds the children of the deepest reducible node (the newest of its level) into it.
    void ReduceTree();
    // Writes the quantized colours into the first entries of a kQuantizerTableSize table;
    // the other entries are left as they are.
    void BuildPalette(PaletteEntry* table) const;

    unsigned GetLeafCount() const { return m_leafCount; }

private:
    struct LeafColour {
        PaletteEntry colour;
        std::uint32_t pixelCount;
    };
    // AddColor for that many pixels of the colour, which add one leaf at most.
    void AddToLeaf(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha, std::uint32_t pixels);
    void CollectLeaves(const OctreeNode* node, std::vector<LeafColour>& out) const;
    static void FreeNode(OctreeNode* node);

    OctreeNode* m_tree = nullptr;
    std::uint32_t m_leafCount = 0;
    OctreeNode* m_reducible[9] = {};
    std::uint32_t m_maxColours = 0;
    std::uint32_t m_outputColours = 0;
    std::uint32_t m_colourBits = 0;
};
