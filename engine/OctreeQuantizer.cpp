/*
 * Builds a colour palette for a device-independent bitmap by octree quantization. CollectColors
 * checks the bitmap header, then passes pixels one at a time to AddColor, which sums them in tree
 * leaves; whenever the leaves exceed the limit, ReduceTree folds the deepest inner nodes until
 * they fit. BuildPalette then turns each remaining leaf, or a run of leaves, into an averaged
 * entry, so it has to follow CollectColors. The tree, the leaf count and the per-level lists of
 * reducible nodes are shared state and must change together.
 */
#include "engine/OctreeQuantizer.h"

#include <cstring>

namespace {

// Assembling the value from bytes makes it little-endian on any host and needs no alignment. The
// casts come before the shifts so that a high top byte is not shifted into the sign bit of an int.
std::uint32_t ReadU32(const std::uint8_t* p)
{
    return (std::uint32_t)p[0] | ((std::uint32_t)p[1] << 8) | ((std::uint32_t)p[2] << 16) |
           ((std::uint32_t)p[3] << 24);
}

std::int32_t ReadI32(const std::uint8_t* p) { return (std::int32_t)ReadU32(p); }

std::uint16_t ReadU16(const std::uint8_t* p) { return (std::uint16_t)(p[0] | (p[1] << 8)); }

// The palette index of pixel x in a row of an indexed bitmap.
unsigned PixelIndex(const std::uint8_t* row, int x, unsigned bits)
{
    switch (bits) {
    case 8:
        return row[x];
    case 4:
        // The even pixel sits in the high nibble: x = 0 takes the top half of byte 0, x = 1 the
        // bottom half.
        return (x % 2 == 0) ? (row[x / 2] >> 4) : (row[x / 2] & 0x0F);
    default:
        // The leftmost pixel is the top bit, so x = 10 reads byte 1 shifted right by 5.
        return (row[x / 8] >> (7 - x % 8)) & 1;
    }
}

} // namespace

COctreeQuantizer::COctreeQuantizer(unsigned maxColours, unsigned colourBits)
{
    m_colourBits = colourBits < 8 ? colourBits : 8;
    m_outputColours = maxColours;
    // Fewer than 16 output colours still collect up to 16 leaves; BuildPalette merges them down
    // afterwards.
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

// Every check runs before the first AddColor, so a false return leaves the tree as it was. A
// bitmap of zero width or height that passes the checks returns true and adds nothing.
bool COctreeQuantizer::CollectColors(const void* dib, std::size_t size)
{
    const auto* base = static_cast<const std::uint8_t*>(dib);
    if (!base || size < 40)
        return false;
    const std::uint32_t headerSize = ReadU32(base);
    const std::int32_t width = ReadI32(base + 4);
    const std::int32_t height = ReadI32(base + 8);
    const unsigned bits = ReadU16(base + 14);
    const std::uint32_t coloursUsed = ReadU32(base + 32);
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24)
        return false;
    // A negative height, which marks a top-down bitmap, is rejected along with a negative width.
    if (width < 0 || height < 0 || headerSize < 40)
        return false;

    // Rows are padded to four bytes. A 24-bit row of 5 pixels holds 15 bytes, giving a stride of
    // 16 and a filler of 1.
    const std::uint64_t stride = (((std::uint64_t)bits * width + 31) / 32) * 4;
    const std::uint64_t filler = stride - ((std::uint64_t)bits * width + 7) / 8;
    const std::uint64_t rowsStart = (std::uint64_t)headerSize + 4ull * coloursUsed;
    if (rowsStart + stride * (std::uint64_t)height > size)
        return false;
    const std::uint8_t* rows = base + rowsStart;

    if (bits != 24) {
        // Every palette entry the pixels name must lie inside the bitmap.
        unsigned highest = 0;
        for (std::int32_t y = 0; y < height; ++y)
            for (std::int32_t x = 0; x < width; ++x) {
                unsigned index = PixelIndex(rows + y * stride, x, bits);
                if (index > highest)
                    highest = index;
            }
        if (width > 0 && height > 0 && 40ull + 4ull * highest + 4 > size)
            return false;
        for (std::int32_t y = 0; y < height; ++y) {
            const std::uint8_t* row = rows + y * stride;
            for (std::int32_t x = 0; x < width; ++x) {
                const std::uint8_t* entry = base + 40 + 4 * PixelIndex(row, x, bits);
                // Palette entries and 24-bit pixels store blue first, hence the reversed indices.
                AddColor(entry[2], entry[1], entry[0], entry[3]);
                while (m_leafCount > m_maxColours)
                    ReduceTree();
            }
        }
        return true;
    }

    const std::uint8_t* p = rows;
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x, p += 3) {
            AddColor(p[2], p[1], p[0], 0);
            // One pixel adds at most one leaf, but folding a node with a single child frees none,
            // so this has to be a loop.
            while (m_leafCount > m_maxColours)
                ReduceTree();
        }
        p += filler;
    }
    return true;
}

void COctreeQuantizer::AddColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                std::uint8_t alpha)
{
    // Holding the address of the child slot lets a new node be linked in the same way at the root
    // and below it.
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
                // Inner nodes go on the list of their level when created, which is where
                // ReduceTree finds them.
                node->nextReducible = m_reducible[level];
                m_reducible[level] = node;
            }
        }
        // A leaf may lie above the full depth once ReduceTree has folded its branch; later colours
        // of that branch stop here. This return also keeps the shift below from going negative at
        // level 8.
        if (node->isLeaf) {
            node->pixelCount += 1;
            node->redSum += red;
            node->greenSum += green;
            node->blueSum += blue;
            node->alphaSum += alpha;
            return;
        }
        const unsigned shift = 7 - level;
        const unsigned mask = 0x80u >> level;
        // One bit of each channel, highest first, picks the child. Red 200, green 100, blue 50
        // gives child 4 at level 0 and child 6 at level 1.
        const unsigned index = (((red & mask) >> shift) << 2) | (((green & mask) >> shift) << 1) |
                               ((blue & mask) >> shift);
        place = &node->child[index];
    }
}

void COctreeQuantizer::ReduceTree()
{
    int level = (int)m_colourBits - 1;
    // The deepest listed level is chosen because its nodes can have only leaves as children: an
    // inner child would itself be listed one level down. The sums below rely on this.
    while (level > 0 && !m_reducible[level])
        --level;
    if (level < 0 || !m_reducible[level])
        return;
    OctreeNode* node = m_reducible[level];
    m_reducible[level] = node->nextReducible;
    node->nextReducible = nullptr;

    std::uint64_t red = 0, green = 0, blue = 0, alpha = 0;
    unsigned children = 0;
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
    // The children vanish and the node becomes a leaf, so folding three children lowers the count
    // by two.
    m_leafCount -= children - 1;
}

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

    // With 16 or more output colours the leaf limit equals the requested number, so leaves map
    // straight to entries. Entries past the last leaf are left untouched.
    if (m_outputColours >= 16 || count <= m_outputColours) {
        for (std::size_t i = 0; i < count && i < (std::size_t)kQuantizerTableSize; ++i)
            table[i] = leaves[i].colour;
        return;
    }
    // Each output colour is the pixel-weighted mean of one run of leaves in tree order.
    for (unsigned j = 0; j < m_outputColours; ++j) {
        // The integer bounds split the leaves into adjoining runs with no gap or overlap: 16
        // leaves into 6 colours gives 0–2, 2–5, 5–8 and so on, end excluded. As there are more
        // leaves than colours here, no run is empty.
        const std::size_t first = j * count / m_outputColours;
        const std::size_t end = (j + 1) * count / m_outputColours;
        std::uint64_t r = 0, g = 0, b = 0, a = 0, pixels = 0;
        for (std::size_t i = first; i < end; ++i) {
            const LeafColour& leaf = leaves[i];
            // Weighting by pixel count keeps a rare colour from pulling the mean as strongly as a
            // common one.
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
