// BMP files and packed DIBs in the Windows layout, byte for byte: the 14-byte file header,
// the 40-byte info header, RGBQUAD colour table, pixel rows bottom row first, each padded to
// 4 bytes. Also the depth converter that rewrites a BMP file at another pixel depth, the
// halftone scaler and the thumbnail maker that turns a grabbed frame into an 80x60 picture.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

static_assert(std::endian::native == std::endian::little, "BMP fields are read in place");

constexpr std::uint32_t BI_RGB = 0;
constexpr std::uint32_t BI_RLE8 = 1;
constexpr std::uint32_t BI_RLE4 = 2;
constexpr std::uint32_t BI_BITFIELDS = 3;

#pragma pack(push, 1)
struct BITMAPFILEHEADER {
    std::uint16_t bfType = 0x4D42; // "BM"
    std::uint32_t bfSize = 0;
    std::uint16_t bfReserved1 = 0;
    std::uint16_t bfReserved2 = 0;
    std::uint32_t bfOffBits = 0;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14);

struct BITMAPINFOHEADER {
    std::uint32_t biSize = 40;
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0;
    std::uint16_t biPlanes = 1;
    std::uint16_t biBitCount = 0;
    std::uint32_t biCompression = BI_RGB;
    std::uint32_t biSizeImage = 0;
    std::int32_t biXPelsPerMeter = 0;
    std::int32_t biYPelsPerMeter = 0;
    std::uint32_t biClrUsed = 0;
    std::uint32_t biClrImportant = 0;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
    std::uint8_t rgbBlue = 0, rgbGreen = 0, rgbRed = 0, rgbReserved = 0;
};
static_assert(sizeof(RGBQUAD) == 4);

// An info header with its colour table, as the pixel routines read it.
struct BmpInfo {
    BITMAPINFOHEADER header;
    std::vector<RGBQUAD> colours;
};

// Colour values: 0x00RRGGBB (blue in the low byte, like BMP pixels and RGBQUAD entries).
constexpr std::uint32_t BmpColour(unsigned red, unsigned green, unsigned blue)
{
    return (std::uint32_t)((blue & 0xFF) | ((green & 0xFF) << 8) | ((red & 0xFF) << 16));
}

// The bytes of one stored row: width x bits rounded up to whole 32-bit words.
int BmpStride(int width, int bits);

// What the readers take from a BMP file's two headers, once they have passed CheckBmpHeaders.
struct BmpLayout {
    int width = 0;
    int height = 0;              // rows, whichever way they are stored
    bool topDown = false;        // a negative biHeight: the top row comes first
    int bits = 0;
    std::size_t stride = 0;      // bytes of one stored row
    std::size_t tableEntries = 0; // colour-table entries after the info header (paletted depths)
    std::uint32_t pixelOffset = 0;
};

// The one set of header checks of every BMP reader (the picture reader and the depth
// converter refuse the same files): "BM"; an info header of 40 bytes or one of its longer
// successors (52, 56, 108 or 124); one plane; 1, 4, 8, 16, 24 or 32 bits per pixel without
// compression; 1 to 32768 pixels each way; no more colours used than the depth holds (256 at
// most); a biSizeImage of 0 or at least what the rows take; the colour table before the pixels and the
// pixels within the file's fileBytes. Empty, with layout filled, for a file that can be read;
// otherwise the reason.
std::string CheckBmpHeaders(const BITMAPFILEHEADER& file, const BITMAPINFOHEADER& info, std::uint64_t fileBytes,
                            BmpLayout& layout);

// The colour-table entries that follow the info header of a packed DIB: 2, 16 or 256 for 1,
// 4 and 8 bits per pixel (fewer when biClrUsed says so), none for deeper pictures.
int DibColourEntries(const BITMAPINFOHEADER& header);

// Writes a packed DIB (info header, colour table, pixels) as a BMP file: "BM", file size 14 +
// the DIB's length, pixel offset 14 + biSize + 4 x the colour-table entries. The file appears
// under its name only complete; false when it could not be written.
bool WriteBmpFile(const std::string& path, const std::vector<std::uint8_t>& dib);

// A picture as plain pixels: height rows of width pixels of red, green, blue, top row first.
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

// Reads an uncompressed BMP file of 1, 4, 8, 16 (5-5-5), 24 or 32 bits per pixel, stored
// bottom-up or top-down; false for anything CheckBmpHeaders refuses.
bool LoadBmpPicture(const std::string& path, RgbPicture& picture);

// The picture as a packed 24-bit DIB.
std::vector<std::uint8_t> MakePackedDib24(const RgbPicture& picture);

// Scales the whole picture into width x height by area averaging (every target pixel is the
// weighted mean of the source pixels it covers).
RgbPicture ScaleHalftone(const RgbPicture& source, int width, int height);

// A picture as the screen holds it: 32 bits per pixel, each 0x00RRGGBB, top row first.
struct ScreenBitmap {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 32;
    int planes = 1;
    std::vector<std::uint32_t> pixels;
};

// The screen picture as a packed DIB at its own depth; empty for BI_BITFIELDS or any other
// compression, which the screen's pictures cannot be read as.
std::vector<std::uint8_t> BitmapToDib(const ScreenBitmap& bitmap, std::uint32_t compression);

// Saves the DIB as a 24-bit BMP file t, by way of an intermediate file at the DIB's own depth
// (t with its ".bmp" replaced by "_32.bmp"), which is deleted again. False when t could not
// be written.
bool SaveDibAsBmp(const std::string& target, const std::vector<std::uint8_t>& dib);

// Progress of a conversion: the range and the position in bytes of the source file.
class CBmpProgress {
public:
    virtual ~CBmpProgress() = default;
    virtual void SetRange(int low, int high) = 0;
    virtual void SetPos(int pos) = 0;
};

// Rewrites the BMP source as target at `bits` bits per pixel (1, 4, 8, 16, 24 or 32). For 8
// bits or fewer the palette is built from the picture's own colours in order of first
// appearance, the entries left over white. The rows keep their order (a top-down source gives
// a top-down target). 1 on success; 0 for an unreadable source (CheckBmpHeaders), another
// depth, a target that cannot be made, or more colours than the palette holds. The target
// appears only complete: a failed conversion leaves no target file behind.
int ConvertBmpDepth(const std::string& source, const std::string& target, std::uint16_t bits,
                    CBmpProgress* progress);

// Appends the colours of rows first .. first + count - 1 that the palette does not hold yet.
// The filled count, -1 for a compressed source, -2 when a new colour finds the palette full.
int AddRowColoursToPalette(const BmpInfo& source, const std::uint8_t* rows, int first, int count,
                           RGBQUAD* palette, std::uint16_t capacity, std::uint16_t& filled);

// Pixel x of a row of the buffer (row length biSizeImage / biHeight). Colours of the colour
// table keep the entry's fourth byte in bits 24 to 31; unknown depths read as black.
std::uint32_t ReadPixel(const BmpInfo& info, int row, int x, const std::uint8_t* rows);
// Sets a palette index into a row buffer cleared to zero (1, 4 or 8 bits per pixel).
void WriteIndexedPixel(const BITMAPINFOHEADER& header, int row, int x, std::uint8_t* rows, int index);
// Sets a colour at 16 (5-5-5), 24 or 32 bits per pixel.
void WriteRgbPixel(const BITMAPINFOHEADER& header, int row, int x, std::uint8_t* rows, std::uint32_t colour);

// Scales the BMP file source into a width x height picture and saves it as target, a 24-bit
// BMP file (source and target may be the same file). False, and nothing written, when the
// source cannot be read.
bool MakeThumbnailFile(const std::string& source, int width, int height, const std::string& target);
