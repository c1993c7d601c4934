// One device-independent bitmap in memory, in the Windows layout: a 40-byte info header and
// its colour table, the pixel rows bottom-up, each padded to 4 bytes. Reads and writes BMP
// files byte for byte and draws itself on a wx device context.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/dc.h>

// The 40-byte info header of a packed DIB (little-endian, no padding).
struct DibInfoHeader {
    std::uint32_t biSize;
    std::int32_t biWidth;
    std::int32_t biHeight;
    std::uint16_t biPlanes;
    std::uint16_t biBitCount;
    std::uint32_t biCompression;
    std::uint32_t biSizeImage;
    std::int32_t biXPelsPerMeter;
    std::int32_t biYPelsPerMeter;
    std::uint32_t biClrUsed;
    std::uint32_t biClrImportant;
};
static_assert(sizeof(DibInfoHeader) == 40);

// One colour-table entry, stored blue, green, red, reserved.
struct DibQuad {
    std::uint8_t blue, green, red, reserved;
};

class CDibImage;

// The colours of an image of 8 or fewer bits per pixel.
class CDibPalette {
public:
    explicit CDibPalette(const CDibImage& image);
    ~CDibPalette();
    int GetEntryCount() const { return (int)m_entries.size(); }
    // Entry i as red, green, blue, flags (0).
    struct Entry {
        std::uint8_t red, green, blue, flags;
    };
    const Entry& GetEntry(int i) const { return m_entries[i]; }
    std::uint16_t GetVersion() const { return 0x300; }

private:
    std::vector<Entry> m_entries;
};

class CDibImage {
public:
    CDibImage();
    virtual ~CDibImage();
    CDibImage(const CDibImage&) = delete;
    CDibImage& operator=(const CDibImage&) = delete;

    // Draws the section: destination rectangle from the source's left, top and bottom.
    virtual int Draw(wxDC& dc, const wxRect& destination, const wxRect& source);
    // Draws stretched to the rectangle.
    virtual void Draw(wxDC& dc, int x, int y, int width, int height);
    // Draws at its own size.
    virtual void Draw(wxDC& dc, int x, int y);
    virtual bool Load(const std::string& fileName);
    virtual bool ReadBmp(std::istream& file);
    virtual bool Save(const std::string& fileName);
    virtual bool WriteBmp(std::ostream& file);

    // A bitmap of the program's resources (through the resource provider).
    bool LoadFromResource(int id);
    // From a device-dependent bitmap (dc may be null).
    bool CreateFromBitmap(wxDC* dc, const wxBitmap& bitmap);
    bool CreatePalette();

    DibInfoHeader* GetBitmapInfo() const;
    DibQuad* GetColorTable() const;
    std::uint8_t* GetBits() const;
    int GetWidth() const;
    int GetHeight() const;
    int GetBitCount() const;
    std::uint16_t GetPaletteSize() const;
    int GetColorsUsed() const;
    const CDibPalette* GetPalette() const { return m_palette.get(); }
    std::size_t GetBitsSize() const { return m_bits.size(); }
    bool IsEmpty() const { return m_header.empty(); }

    static int BytesForBits(int width, int bits);
    static int BytesPerAlignedLine(int width, int bits);

    // The picture as a wx image (pixels decoded through the colour table).
    wxImage ToImage() const;

private:
    void FreeAll();
    const wxBitmap& Cached() const;

    std::vector<std::uint32_t> m_header;   // header and colour table, word-aligned
    std::vector<std::uint8_t> m_bits;
    std::unique_ptr<CDibPalette> m_palette;
    mutable wxBitmap m_cache;              // the pixels ready for drawing
};
