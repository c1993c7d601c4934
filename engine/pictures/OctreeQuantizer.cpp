/*
 * Reduces the colours of a bitmap to a small palette. Each pixel walks down a tree by one bit of
 * red, green and blue per level and is added to the sums of the leaf it reaches. Whenever a pixel
 * leaves the tree with too many leaves, the deepest inner nodes are folded into leaves until the
 * limit holds again. The leaf count and the per-level lists of foldable nodes tie the two steps
 * together, so both must follow every change to the tree. The palette is read from the leaf
 * averages, so it is built after collecting; further bitmaps add to the same tree.
 */
#include "engine/pictures/OctreeQuantizer.h"

#include <algorithm>
#include <cstring>

#include "engine/pictures/BmpFile.h"
#include "engine/pictures/BmpPixel.h"

namespace {

// The pixel rows of a packed DIB hold this many bytes each: bits x width rounded up to words.
std::uint64_t RowBytes(unsigned bits, std::int32_t width) { return ((std::uint64_t)bits * width + 31) / 32 * 4; }

} // namespace

// Two limits are kept: with maxColours 2 the tree may still hold 16 leaves, and only BuildPalette
// merges them down to 2.
COctreeQuantizer::COctreeQuantizer(unsigned maxColours, unsigned colourBits)
{
    m_colourBits = colourBits < 8 ? colourBits : 8;
    m_outputColours = maxColours;
    m_maxColours = maxColours < 16 ? 16 : maxColours;
}

COctreeQuantizer::~COctreeQuantizer()
{
    FreeNode(m_tree);
}

void COctreeQuantizer::FreeNode(OctreeNode* node)
{
    if (!node)
        return;
    for (OctreeNode* c : node->child)
        FreeNode(c);
    delete node;
}

bool COctreeQuantizer::CollectColors(const void* dib, std::size_t size)
{
    const auto* base = static_cast<const std::uint8_t*>(dib);
    BITMAPINFOHEADER header;
    if (!base || size < sizeof header)
        return false;
    // Copied out because the buffer need not be aligned for the header's 32-bit fields.
    std::memcpy(&header, base, sizeof header);
    const unsigned bits = header.biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24)
        return false;
    // A negative width or height must be refused here, as both are converted to unsigned 64-bit
    // values below.
    if (header.biWidth < 0 || header.biHeight < 0 || header.biSize < sizeof header)
        return false;

    // At 24 bits a row of 5 pixels takes 15 bytes and is stored in 16. The 64-bit arithmetic keeps
    // the size check from wrapping for huge dimensions.
    const std::uint64_t stride = RowBytes(bits, header.biWidth);
    const std::uint64_t rowsStart = (std::uint64_t)header.biSize + 4ull * header.biClrUsed;
    if (rowsStart + stride * (std::uint64_t)header.biHeight > size)
        return false;
    const std::uint8_t* rows = base + rowsStart;
    // Memory order: the tree is reduced as soon as it holds too many leaves, so the order
    // decides which colours are folded together.
    if (bits == 24) {
        for (std::int32_t y = 0; y < header.biHeight; ++y) {
            const std::uint8_t* row = rows + y * stride;
            for (std::int32_t x = 0; x < header.biWidth;) {
                // A run of one colour (an overlay is mostly black): the pixels after the first
                // find the leaf the first one ended in, or the one it was folded into, and
                // add no leaf, so they are counted there at once.
                const std::uint8_t* p = row + 3 * x;
                std::int32_t run = 1;
                while (x + run < header.biWidth && p[3 * run] == p[0] && p[3 * run + 1] == p[1] &&
                       p[3 * run + 2] == p[2])
                    ++run;
                AddToLeaf(p[2], p[1], p[0], 0, 1);
                // A loop, because folding a node with a single child leaves the leaf count as it
                // was.
                while (m_leafCount > m_maxColours)
                    ReduceTree();
                if (run > 1)
                    AddToLeaf(p[2], p[1], p[0], 0, (std::uint32_t)run - 1);
                x += run;
            }
        }
        return true;
    }
    // The colour entries are read 40 bytes on from the header's start, as far as the buffer
    // holds them.
    const std::size_t entries = std::min<std::size_t>((std::size_t)1 << bits, (size - 40) / 4);
    for (std::int32_t y = 0; y < header.biHeight; ++y) {
        const std::uint8_t* row = rows + y * stride;
        for (std::int32_t x = 0; x < header.biWidth; ++x) {
            // The entry's fourth byte arrives in the top bits and is summed as alpha; 24-bit
            // pixels count with alpha 0.
            const std::uint32_t c = DecodeBmpPixel(row, x, (int)bits, base + 40, entries);
            AddColor((std::uint8_t)(c >> 16), (std::uint8_t)(c >> 8), (std::uint8_t)c, (std::uint8_t)(c >> 24));
            while (m_leafCount > m_maxColours)
                ReduceTree();
        }
    }
    return true;
}


void COctreeQuantizer::AddColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                std::uint8_t alpha)
{
    AddToLeaf(red, green, blue, alpha, 1);
}

void COctreeQuantizer::AddToLeaf(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha,
                                 std::uint32_t pixels)
{
    // Points at the slot rather than the node, so that a new node can be linked into its parent,
    // or become the root, through the same assignment.
    OctreeNode** place = &m_tree;
    for (unsigned level = 0;; ++level) {
        OctreeNode* node = *place;
        if (!node) {
            node = new OctreeNode();
            *place = node;
            if (level == m_colourBits) {
                node->isLeaf = 1;
                ++m_leafCount;
            } else {
                // Pushed at the front of its level's list, which is why ReduceTree meets the
                // newest node first.
                node->nextReducible = m_reducible[level];
                m_reducible[level] = node;
            }
        }
        // Tested at every level, since a folded node is a leaf above the full depth and ends the
        // walk early.
        if (node->isLeaf) {
            node->pixelCount += pixels;
            node->redSum += (std::uint64_t)red * pixels;
            node->greenSum += (std::uint64_t)green * pixels;
            node->blueSum += (std::uint64_t)blue * pixels;
            node->alphaSum += (std::uint64_t)alpha * pixels;
            return;
        }
        const unsigned shift = 7 - level;
        const unsigned mask = 0x80u >> level;
        // One bit of each channel selects the child, red weighing 4, green 2 and blue 1. Red 200,
        // green 100, blue 50 takes child 4 at level 0 and child 6 at level 1.
        const unsigned index = (((red & mask) >> shift) << 2) | (((green & mask) >> shift) << 1) |
                               ((blue & mask) >> shift);
        place = &node->child[index];
    }
}

void COctreeQuantizer::ReduceTree()
{
    // Nodes at level m_colourBits are leaves from the start, so the search begins one level above
    // them.
    int level = (int)m_colourBits - 1;
    while (level > 0 && !m_reducible[level])
        --level;
    if (level < 0 || !m_reducible[level])
        return;
    OctreeNode* node = m_reducible[level];
    m_reducible[level] = node->nextReducible;
    node->nextReducible = nullptr;

    std::uint64_t red = 0, green = 0, blue = 0, alpha = 0;
    unsigned children = 0;
    // No deeper level has an inner node left, so the children here are all leaves and their sums
    // are complete.
    for (OctreeNode*& c : node->child) {
        if (!c)
            continue;
        red += c->redSum;
        green += c->greenSum;
        blue += c->blueSum;
        alpha += c->alphaSum;
        node->pixelCount += c->pixelCount;
        FreeNode(c);
        c = nullptr;
        ++children;
    }
    node->isLeaf = 1;
    node->redSum = red;
    node->greenSum = green;
    node->blueSum = blue;
    node->alphaSum = alpha;
    // The children go and the node itself becomes a leaf: three children lower the count by 2, one
    // child by nothing.
    m_leafCount -= children - 1;
}

// Visits the children in index order, so leaves under the same branch, which share their leading
// colour bits, end up side by side in the list.
void COctreeQuantizer::CollectLeaves(const OctreeNode* node, std::vector<LeafColour>& out) const
{
    if (!node)
        return;
    if (node->isLeaf) {
        LeafColour leaf;
        const std::uint64_t n = node->pixelCount ? node->pixelCount : 1;
        leaf.colour.red = (std::uint8_t)(node->redSum / n);
        leaf.colour.green = (std::uint8_t)(node->greenSum / n);
        leaf.colour.blue = (std::uint8_t)(node->blueSum / n);
        leaf.colour.reserved = (std::uint8_t)(node->alphaSum / n);
        leaf.pixelCount = node->pixelCount;
        out.push_back(leaf);
        return;
    }
    for (const OctreeNode* c : node->child)
        CollectLeaves(c, out);
}

void COctreeQuantizer::BuildPalette(PaletteEntry* table) const
{
    std::vector<LeafColour> leaves;
    CollectLeaves(m_tree, leaves);
    const std::size_t count = leaves.size();

    // No merging is needed here; the copy stops at the table's size even if there are more leaves.
    if (m_outputColours >= 16 || count <= m_outputColours) {
        for (std::size_t i = 0; i < count && i < (std::size_t)kQuantizerTableSize; ++i)
            table[i] = leaves[i].colour;
        return;
    }
    // Each output colour is the pixel-weighted mean of one run of leaves in tree order.
    for (unsigned j = 0; j < m_outputColours; ++j) {
        // Five leaves for two colours give the runs 0 to 1 and 2 to 4. As there are more leaves
        // than colours here, every run holds at least one.
        const std::size_t first = j * count / m_outputColours;
        const std::size_t end = (j + 1) * count / m_outputColours;
        std::uint64_t r = 0, g = 0, b = 0, a = 0, pixels = 0;
        for (std::size_t i = first; i < end; ++i) {
            const LeafColour& leaf = leaves[i];
            // Weighted by pixels, so a rare colour hardly shifts the mean: 200 over 3 pixels and
            // 100 over 1 give 175.
            r += (std::uint64_t)leaf.colour.red * leaf.pixelCount;
            g += (std::uint64_t)leaf.colour.green * leaf.pixelCount;
            b += (std::uint64_t)leaf.colour.blue * leaf.pixelCount;
            a += (std::uint64_t)leaf.colour.reserved * leaf.pixelCount;
            pixels += leaf.pixelCount;
        }
        if (pixels == 0)
            continue;
        table[j].red = (std::uint8_t)(r / pixels);
        table[j].green = (std::uint8_t)(g / pixels);
        table[j].blue = (std::uint8_t)(b / pixels);
        table[j].reserved = (std::uint8_t)(a / pixels);
    }
}
