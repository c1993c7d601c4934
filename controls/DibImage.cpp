/*
 * Holds one bitmap as two blocks, the header with its colour table and the pixel rows, and
 * converts between that form, BMP streams and wx bitmaps. ReadBmp and CreateFromBitmap fill both
 * blocks and build the palette; Load and LoadFromResource go through them. ToImage decodes the
 * pixels, and the Draw methods use the bitmap that Cached makes from it and keeps. An empty
 * m_header means that there is no image, which is also the state after ReadBmp or CreateFromBitmap
 * returns false.
 */
#include "controls/DibImage.h"
#include "engine/pictures/BmpPixel.h"
#include "engine/files/RegularFile.h"
#include "engine/files/SafeFile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <ostream>
#include <sstream>

#include <wx/dcmemory.h>
#include <wx/image.h>

#include "controls/ControlResources.h"

namespace {

constexpr std::size_t kInfoSize = 40;
constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kFullTableBytes = 256 * 4;
// The largest bitmap file read: a 32-bit picture of 8192 x 8192 pixels.
constexpr std::size_t kMaxBitmapFileBytes = kFileHeaderSize + kInfoSize + 8192ull * 8192 * 4;

std::uint16_t Get16(const unsigned char* p)
{
    return (std::uint16_t)(p[0] | (p[1] << 8));
}
std::uint32_t Get32(const unsigned char* p)
{
    // Each byte is widened before the shift, because a plain byte becomes a signed int and
    // shifting a large one by 24 would overflow it.
    return (std::uint32_t)p[0] | ((std::uint32_t)p[1] << 8) | ((std::uint32_t)p[2] << 16) |
           ((std::uint32_t)p[3] << 24);
}
void Put16(unsigned char* p, std::uint32_t v)
{
    p[0] = v & 0xFF;
    p[1] = (v >> 8) & 0xFF;
}
void Put32(unsigned char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (v >> (8 * i)) & 0xFF;
}

// Errors inside the readers are thrown as their texts and caught by the same operation.
struct DibError {
    const char* text;
};

} // namespace

CDibPalette::CDibPalette(const CDibImage& image)
{
    int n = image.GetColorsUsed();
    const DibQuad* table = image.GetColorTable();
    // The colour table holds at most 256 entries; a larger count is not believed.
    n = std::clamp(n, 0, 256);
    if (!table)
        n = 0;
    // The stored table covers this count: ReadBmp keeps room for 256 entries, and CreateFromBitmap
    // keeps 2, 16 or 256 for depths of 1, 4 or 8.
    m_entries.resize(n);
    for (int i = 0; i < n; ++i)
        m_entries[i] = Entry{table[i].red, table[i].green, table[i].blue, 0};
}

CDibPalette::~CDibPalette() = default;

CDibImage::CDibImage() = default;

CDibImage::~CDibImage()
{
    FreeAll();
}

void CDibImage::FreeAll()
{
    m_header.clear();
    m_bits.clear();
    m_palette.reset();
    m_cache = wxBitmap();
}

DibInfoHeader* CDibImage::GetBitmapInfo() const
{
    // The pointer leads straight into m_header and is writable although the method is const. It
    // becomes invalid once m_header is cleared or assigned again.
    return m_header.empty() ? nullptr
                            : reinterpret_cast<DibInfoHeader*>(const_cast<std::uint32_t*>(m_header.data()));
}

DibQuad* CDibImage::GetColorTable() const
{
    if (m_header.empty())
        return nullptr;
    // The table starts 10 words in, right behind the header. A 24-bit image from CreateFromBitmap
    // has no entries there, so the pointer must not be read for it.
    return reinterpret_cast<DibQuad*>(const_cast<std::uint32_t*>(m_header.data()) + kInfoSize / 4);
}

std::uint8_t* CDibImage::GetBits() const
{
    return m_bits.empty() ? nullptr : const_cast<std::uint8_t*>(m_bits.data());
}

int CDibImage::GetWidth() const
{
    return m_header.empty() ? 0 : GetBitmapInfo()->biWidth;
}

int CDibImage::GetHeight() const
{
    // The sign is passed on: a negative height means that the rows are stored top-down. Callers
    // that need a size take the absolute value.
    return m_header.empty() ? 0 : GetBitmapInfo()->biHeight;
}

int CDibImage::GetBitCount() const
{
    return m_header.empty() ? 0 : GetBitmapInfo()->biBitCount;
}

std::uint16_t CDibImage::GetPaletteSize() const
{
    // The count follows from the depth alone and ignores biClrUsed, unlike GetColorsUsed.
    switch (GetBitCount()) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
    }
}

int CDibImage::GetColorsUsed() const
{
    if (m_header.empty())
        return 0;
    const DibInfoHeader* h = GetBitmapInfo();
    // The cap keeps a huge count from a file positive when it becomes an int.
    if (h->biClrUsed != 0)
        return (int)std::min<std::uint32_t>(h->biClrUsed, 1u << 24);
    return h->biBitCount >= 24 ? (1 << 24) : (1 << h->biBitCount);
}

int CDibImage::BytesForBits(int width, int bits)
{
    const long long total = (long long)width * bits;
    // Rounds up to whole bytes without padding: 10 pixels of 1 bit take 2 bytes.
    return (int)(total / 8 + (total % 8 ? 1 : 0));
}

int CDibImage::BytesPerAlignedLine(int width, int bits)
{
    // Rounds up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
    // words, so 16 bytes.
    return (int)((((long long)width * bits + 31) / 32) * 4);
}

bool CDibImage::CreatePalette()
{
    m_palette.reset();
    // Deeper images have no palette, and the result is then false. The loaders ignore it, since
    // that is not an error for them.
    if (!m_header.empty() && GetBitCount() <= 8)
        m_palette = std::make_unique<CDibPalette>(*this);
    return m_palette != nullptr;
}

bool CDibImage::LoadFromResource(int id)
{
    wxBitmap bmp = LoadResourceImage(id);
    if (!bmp.IsOk())
        return false;
    // The device context may be null because CreateFromBitmap does not use it.
    return CreateFromBitmap(nullptr, bmp);
}

bool CDibImage::CreateFromBitmap(wxDC*, const wxBitmap& bitmap)
{
    try {
        if (!bitmap.IsOk())
            throw DibError{"could not allocate data storage\n"};
        const int width = bitmap.GetWidth();
        const int height = bitmap.GetHeight();
        const int depth = bitmap.GetDepth();
        // Anything deeper than 8 bits is stored as 24 bits, so an alpha channel is not kept.
        const int bits = depth > 8 ? 24 : depth;
        m_bits.clear();
        m_cache = wxBitmap();
        // Shallow images get room for 8 bits per pixel although their rows are packed closer. At
        // 10 pixels of 1 bit, 12 bytes per row are reserved, while the rows lie 4 bytes apart.
        const int row = BytesPerAlignedLine(width, depth > 8 ? 24 : 8);
        m_bits.assign((std::size_t)row * height, 0);

        m_header.clear();
        const int n = depth == 1 ? 2 : depth == 4 ? 16 : depth == 8 ? 256 : 0;
        m_header.assign((kInfoSize + 4 * n) / 4, 0);
        DibInfoHeader* h = GetBitmapInfo();
        h->biSize = kInfoSize;
        h->biWidth = width;
        h->biHeight = height;
        h->biPlanes = 1;
        h->biBitCount = (std::uint16_t)bits;
        h->biCompression = 0;
        h->biSizeImage = (std::uint32_t)(((depth * width + 31) / 32) * 4 * height);

        wxImage img = bitmap.ConvertToImage();
        if (!img.IsOk() || img.GetWidth() != width || img.GetHeight() != height)
            throw DibError{"call to GetDIBits did not return full number of requested scan lines\n"};
        const int stride = BytesPerAlignedLine(width, bits);
        if (bits == 24) {
            for (int y = 0; y < height; ++y) {
                // Rows are stored bottom-up: with a height of 3, the top line y = 0 goes to stored
                // row 2.
                std::uint8_t* out = m_bits.data() + (std::size_t)(height - 1 - y) * stride;
                for (int x = 0; x < width; ++x) {
                    out[3 * x] = img.GetBlue(x, y);
                    out[3 * x + 1] = img.GetGreen(x, y);
                    out[3 * x + 2] = img.GetRed(x, y);
                }
            }
        } else {
            // A monochrome bitmap: black and white table, one bit per pixel.
            DibQuad* table = GetColorTable();
            const int entries = n;
            for (int i = 0; i < entries; ++i) {
                // Spreads the entries evenly from black to white: with 16 entries, entry 5 becomes
                // 5 * 255 / 15 = 85.
                const std::uint8_t v = (std::uint8_t)(i * 255 / std::max(1, entries - 1));
                table[i] = DibQuad{v, v, v, 0};
            }
            for (int y = 0; y < height; ++y) {
                std::uint8_t* out = m_bits.data() + (std::size_t)(height - 1 - y) * stride;
                for (int x = 0; x < width; ++x) {
                    const int lum = (img.GetRed(x, y) + img.GetGreen(x, y) + img.GetBlue(x, y)) / 3;
                    // The division rounds down. With 16 entries a brightness of 128 gives 128 * 15
                    // / 255 = 7; with 2 entries only a full 255 gives index 1.
                    const int index = lum * (entries - 1) / 255;
                    // The leftmost pixel takes the highest bits of its byte: at 1 bit, x = 10 is
                    // bit 5 of byte 1; at 4 bits, an even x is the upper half. The bits are or-ed
                    // in, which relies on m_bits having been filled with zeros.
                    if (bits == 1)
                        out[x / 8] |= (std::uint8_t)((index & 1) << (7 - x % 8));
                    else if (bits == 4)
                        out[x / 2] |= (std::uint8_t)((index & 15) << (x % 2 ? 0 : 4));
                    else
                        out[x] = (std::uint8_t)index;
                }
            }
        }
        CreatePalette();
        return true;
    } catch (const DibError&) {
        m_bits.clear();
        m_header.clear();
        m_palette.reset();
        m_cache = wxBitmap();
        return false;
    }
}

bool CDibImage::ReadBmp(std::istream& file)
{
    try {
        m_header.clear();
        m_bits.clear();
        m_cache = wxBitmap();
        // The pixel offset in the file header counts from here, so a bitmap can also be read from
        // the middle of a stream.
        const std::streampos start = file.tellg();

        unsigned char fh[kFileHeaderSize];
        if (!file.read(reinterpret_cast<char*>(fh), sizeof fh) || Get16(fh) != 0x4D42)
            throw DibError{"Error:Unexpected file type, not a DIB\n"};
        const std::uint32_t fileSize = Get32(fh + 2);
        const std::uint32_t offBits = Get32(fh + 10);

        unsigned char ih[kInfoSize];
        // Only the 40-byte header passes, so longer header versions are refused as well as the
        // OS/2 one.
        if (!file.read(reinterpret_cast<char*>(ih), sizeof ih) || Get32(ih) != kInfoSize)
            throw DibError{"Error:OS2 PM BMP Format not supported\n"};

        // Header with room for a full colour table; the table is read whatever the depth.
        m_header.assign((kInfoSize + kFullTableBytes) / 4, 0);
        std::memcpy(m_header.data(), ih, kInfoSize);
        // When the file's own table is shorter than 256 entries, the remaining entries receive
        // whatever bytes follow it.
        file.read(reinterpret_cast<char*>(GetColorTable()), kFullTableBytes);
        // A small file can end within these 1024 bytes, which sets the stream's fail state.
        // Without the reset, the seek and the pixel read below would fail too.
        file.clear();

        const DibInfoHeader* h = GetBitmapInfo();
        // The file header must leave room for pixels, and the pixels must be all there.
        if (fileSize <= offBits || h->biWidth <= 0 || h->biHeight == 0)
            throw DibError{"Error:BMP file header does not describe any pixels\n"};
        // The pixel size comes from the file header, not from biSizeImage. For 10 x 10 pixels of
        // 24 bits, 374 - 54 = 320 bytes, exactly ten rows of 32.
        const std::size_t count = fileSize - offBits;
        // The size of compressed pixels does not follow from width and depth, so only uncompressed
        // ones are checked. Compressed ones are kept as read, but ToImage gives no picture for
        // them.
        if (h->biCompression == 0) {
            const std::size_t needed =
                (std::size_t)BytesPerAlignedLine(h->biWidth, h->biBitCount) * (std::size_t)std::abs(h->biHeight);
            if (count < needed)
                throw DibError{"Error:BMP file header does not describe any pixels\n"};
        }
        std::vector<std::uint8_t> bits(count);
        file.seekg(start + (std::streamoff)offBits);
        if (!file.read(reinterpret_cast<char*>(bits.data()), (std::streamsize)count))
            throw DibError{"Error:BMP file is shorter than its header says\n"};
        // The pixels move in only after a complete read.
        m_bits = std::move(bits);
        CreatePalette();
        return true;
    } catch (const DibError&) {
        m_header.clear();
        m_bits.clear();
        m_palette.reset();
        return false;
    }
}

bool CDibImage::WriteBmp(std::ostream& file)
{
    if (m_header.empty())
        return false;
    DibInfoHeader* h = GetBitmapInfo();
    const std::size_t rowSize = (std::size_t)(((h->biWidth * h->biBitCount + 31) / 32) * 4);
    const std::size_t tableBytes = 4 * (std::size_t)GetPaletteSize();
    const std::size_t rows = (std::size_t)std::abs(h->biHeight);
    const std::size_t pixelBytes = rowSize * rows;

    unsigned char fh[kFileHeaderSize] = {};
    Put16(fh, 0x4D42);
    Put32(fh + 2, (std::uint32_t)(kFileHeaderSize + h->biSize + tableBytes + pixelBytes));
    // The pixels start behind both headers and the table: 14 + 40 + 1024 = 1078 for an 8-bit
    // image, 54 for a 24-bit one.
    Put32(fh + 10, (std::uint32_t)(kFileHeaderSize + h->biSize + tableBytes));
    // Zero is a valid size for uncompressed pixels. This changes the image in memory too, and has
    // to come before the header is written below.
    h->biSizeImage = 0;

    file.write(reinterpret_cast<const char*>(fh), sizeof fh);
    // The block can hold more table than the depth calls for, since ReadBmp keeps 256 entries
    // whatever the depth. The limit cuts it to what the offset above promises.
    file.write(reinterpret_cast<const char*>(m_header.data()),
               (std::streamsize)std::min(kInfoSize + tableBytes, m_header.size() * 4));
    // Pixel rows as stored; a short store is padded so the file matches its header.
    const std::size_t have = std::min(pixelBytes, m_bits.size());
    // The store can also be larger than the rows need, as after CreateFromBitmap with a shallow
    // bitmap; the surplus is not written.
    file.write(reinterpret_cast<const char*>(m_bits.data()), (std::streamsize)have);
    for (std::size_t i = have; i < pixelBytes; ++i)
        file.put(0);
    // A failed write leaves the stream in its fail state, so one test at the end covers all the
    // writes above.
    return (bool)file;
}

bool CDibImage::Load(const std::string& fileName)
{
    // Only a regular file, opened without waiting for a pipe's writer.
    std::string bytes, why;
    if (!ReadRegularFile(fileName, bytes, why, kMaxBitmapFileBytes))
        return false;
    // ReadBmp seeks back to the pixels after reading past the table, which a stream over bytes in
    // memory allows.
    std::istringstream in(bytes, std::ios::binary);
    return ReadBmp(in);
}

bool CDibImage::Save(const std::string& fileName)
{
    if (m_header.empty())
        return false;
    // Written beside the target and renamed at the end, so a failed write leaves no
    // half-written file under the real name.
    std::ostringstream out(std::ios::binary);
    // The whole file is built in memory first, so when this step fails the target is not touched.
    if (!WriteBmp(out))
        return false;
    return WriteFileReplacing(fileName, out.str());
}

wxImage CDibImage::ToImage() const
{
    if (m_header.empty() || m_bits.empty())
        return wxImage();
    const DibInfoHeader* h = GetBitmapInfo();
    const int width = h->biWidth;
    const int height = std::abs(h->biHeight);
    const int bpp = h->biBitCount;
    if (width <= 0 || height <= 0 || h->biCompression != 0 ||
        !(bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32))
        return wxImage();
    const std::size_t stride = (std::size_t)BytesPerAlignedLine(width, bpp);
    // The loop reads height rows of stride bytes, so a shorter store must be refused here.
    if (m_bits.size() < stride * height)
        return wxImage();
    const auto* tableBytes = reinterpret_cast<const std::uint8_t*>(GetColorTable());
    // Counts the entries really stored, so the decoder knows where the table ends: (1064 - 40) / 4
    // = 256 after ReadBmp, (48 - 40) / 4 = 2 for a monochrome bitmap from CreateFromBitmap.
    const int tableEntries = (int)std::min<std::size_t>(256, (m_header.size() * 4 - kInfoSize) / 4);
    // The image is left without initial contents because the loop below sets each pixel.
    wxImage img(width, height, false);
    for (int y = 0; y < height; ++y) {
        // A positive height means bottom-up rows, so the image's top line is the last stored one.
        const int srcRow = h->biHeight > 0 ? height - 1 - y : y;
        const std::uint8_t* row = m_bits.data() + stride * srcRow;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t colour = DecodeBmpPixel(row, x, bpp, tableBytes, (std::size_t)tableEntries);
            // The decoded colour has red in bits 16 to 23 and blue lowest, the reverse of a
            // COLORREF.
            const unsigned r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
            img.SetRGB(x, y, (unsigned char)r, (unsigned char)g, (unsigned char)b);
        }
    }
    return img;
}

const wxBitmap& CDibImage::Cached() const
{
    // Built at the first drawing and then reused. Pixels or colours changed through GetBits or
    // GetColorTable do not show once it exists. When the picture cannot be decoded, the cache
    // stays invalid and the next call tries again.
    if (!m_cache.IsOk()) {
        wxImage img = ToImage();
        if (img.IsOk())
            m_cache = wxBitmap(img);
    }
    return m_cache;
}

void CDibImage::Draw(wxDC& dc, int x, int y, int width, int height)
{
    if (m_header.empty())
        return;
    const wxBitmap& bmp = Cached();
    if (!bmp.IsOk() || width == 0 || height == 0)
        return;
    // The comparison is signed, so a negative size goes on to the mirrored path even when its
    // amount matches.
    if (width == bmp.GetWidth() && height == bmp.GetHeight()) {
        dc.DrawBitmap(bmp, x, y, false);
        return;
    }
    // Stretched colour on colour: nearest pixels, no blending.
    wxImage img = bmp.ConvertToImage();
    const bool flipX = width < 0, flipY = height < 0;
    img = img.Scale(std::abs(width), std::abs(height), wxIMAGE_QUALITY_NEAREST);
    if (flipX)
        img = img.Mirror(true);
    if (flipY)
        img = img.Mirror(false);
    // With a negative width, x is the right edge: x = 100 and width = -20 draw a mirrored picture
    // from 80 to 100. A negative height does the same with y as the bottom edge.
    dc.DrawBitmap(wxBitmap(img), flipX ? x + width : x, flipY ? y + height : y, false);
}

void CDibImage::Draw(wxDC& dc, int x, int y)
{
    // The absolute height keeps a top-down image from being drawn upside down, since ToImage has
    // already put its rows in order.
    Draw(dc, x, y, GetWidth(), std::abs(GetHeight()));
}

int CDibImage::Draw(wxDC& dc, const wxRect& destination, const wxRect& source)
{
    if (m_header.empty())
        return 0;
    const wxBitmap& bmp = Cached();
    const int lines = std::abs(GetHeight());
    // The line count is returned even when nothing could be drawn, so a nonzero result does not
    // prove that anything was.
    if (!bmp.IsOk())
        return lines;
    // The section's bottom edge is the source's bottom; it is as tall as the destination.
    const int srcBottom = source.y + source.height;
    const int srcTop = srcBottom - destination.height;
    wxMemoryDC mem;
    // Selecting as a source accepts the const cached bitmap, which is only read here.
    mem.SelectObjectAsSource(bmp);
    dc.Blit(destination.x, destination.y, destination.width, destination.height, &mem, source.x, srcTop);
    mem.SelectObject(wxNullBitmap);
    return lines;
}
