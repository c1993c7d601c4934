/*
 * Reads picture files of nine kinds onto a cairo canvas, and turns canvases or palette indices
 * into bitmap, JPEG or PNG data. Drawing runs from the extension to a type, from the type to a
 * decoder name and a signature check, and only then to decoding, scaling and painting. The two
 * savers encode wholly in memory and pass the finished bytes to one shared writer. Pixel access to
 * a surface goes through a format check and a flush first. The only state kept between calls is
 * the one-time start of GraphicsMagick.
 */
#include "engine/PictureFile.h"
#include "engine/SafeFile.h"

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

#include <Magick++.h>
#include <cairo.h>
#include <png.h>
#include <unistd.h>

namespace {

void EnsureMagick()
{
    static std::once_flag once;
    // Callers on several threads may arrive together: one runs the start, the others wait until it
    // is done.
    std::call_once(once, [] { Magick::InitializeMagick(nullptr); });
}

// The name serves twice in DrawPictureFile: it selects the decoder and is compared with the format
// the image reports afterwards. Null, for a type not listed, ends the drawing before the file is
// opened.
const char* MagickFormat(int type)
{
    switch (type) {
    case kPictureBmp: return "BMP";
    case kPictureGif: return "GIF";
    case kPictureJpeg: return "JPEG";
    case kPicturePng: return "PNG";
    case kPictureIco: return "ICO";
    case kPictureTiff: return "TIFF";
    case kPictureTga: return "TGA";
    case kPicturePcx: return "PCX";
    case kPictureWmf: return "WMF";
    default: return nullptr;
    }
}

// The length is passed because some signatures hold zero bytes: strlen of the ICO one would be 0,
// and every file would match.
bool StartsWith(const std::string& bytes, const char* sig, std::size_t n)
{
    return bytes.size() >= n && std::memcmp(bytes.data(), sig, n) == 0;
}

// Whether the bytes begin like a file of the type. Only such files reach the decoder, so a
// file of another kind (a script for an external converter, say) is never handed on.
bool HasSignature(const std::string& bytes, int type)
{
    // Past the end this gives 0x100, more than a byte can hold, so the equality and upper-limit
    // tests below fail on a short file without separate size checks.
    const auto at = [&](std::size_t i) { return i < bytes.size() ? (unsigned char)bytes[i] : 0x100u; };
    switch (type) {
    case kPictureBmp: return StartsWith(bytes, "BM", 2);
    case kPictureGif: return StartsWith(bytes, "GIF87a", 6) || StartsWith(bytes, "GIF89a", 6);
    case kPictureJpeg: return StartsWith(bytes, "\xFF\xD8\xFF", 3);
    case kPicturePng: return StartsWith(bytes, "\x89PNG\r\n\x1A\n", 8);
    case kPictureIco: return StartsWith(bytes, "\0\0\1\0", 4);
    case kPictureTiff: return StartsWith(bytes, "II*\0", 4) || StartsWith(bytes, "MM\0*", 4);
    // No signature: a colour-map flag of 0 or 1 and one of the image kinds.
    case kPictureTga: {
        const unsigned kind = at(2);
        return bytes.size() >= 18 && at(1) <= 1 &&
               (kind == 1 || kind == 2 || kind == 3 || kind == 9 || kind == 10 || kind == 11);
    }
    case kPicturePcx: return at(0) == 0x0A && at(1) <= 5 && at(2) <= 1;
    case kPictureWmf:
        return StartsWith(bytes, "\xD7\xCD\xC6\x9A", 4) || StartsWith(bytes, "\1\0\x09\0", 4) ||
               StartsWith(bytes, "\2\0\x09\0", 4);
    default: return false;
    }
}

// An empty file counts as read; HasSignature then refuses it for every type.
bool ReadFileBytes(const std::string& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Writes beside the target and renames, so a reader never finds half a picture. On failure
// the target is removed too: an older picture there would be taken for this one.
bool WriteFileAtomically(const std::string& path, const void* data, std::size_t size)
{
    const bool ok = WriteFileReplacing(path, std::string_view((const char*)data, size));
    if (!ok)
        std::remove(path.c_str());
    return ok;
}

// Colour channels of pixel x of an image surface row (an ARGB32 surface as over black).
void SurfacePixel(const unsigned char* row, int x, std::uint8_t& r, std::uint8_t& g,
                  std::uint8_t& b)
{
    // The pixel is one native 32-bit word, so shifting finds the channels whatever the byte order
    // of the machine: 0x00102030 gives r 0x10, g 0x20, b 0x30. The top byte is ignored; ARGB32
    // colours are already multiplied by it.
    std::uint32_t v;
    std::memcpy(&v, row + 4 * x, 4);
    r = (std::uint8_t)(v >> 16);
    g = (std::uint8_t)(v >> 8);
    b = (std::uint8_t)v;
}

// SurfacePixel steps 4 bytes per pixel and expects 8-bit channels, so other cairo formats, such as
// A8 or RGB16_565, must be kept from it.
bool IsReadableSurface(cairo_surface_t* surface)
{
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE)
        return false;
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    return format == CAIRO_FORMAT_RGB24 || format == CAIRO_FORMAT_ARGB32;
}

// Byte by byte, low byte first, as the bitmap header wants it on any machine: 24 becomes 18 00 in
// hex.
void PutU16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = (std::uint8_t)v;
    p[1] = (std::uint8_t)(v >> 8);
}

void PutU32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (std::uint8_t)(v >> (8 * i));
}

// libpng calls this repeatedly with pieces of the file; the io pointer is the vector given to
// png_set_write_fn.
void PngWriteToVector(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Must exist although it does nothing: given a null flush function, libpng uses its default one,
// which takes the io pointer for a FILE.
void PngFlush(png_structp) {}

} // namespace

// Expects the extension without its dot, in any case: "JPG" is known, ".jpg" gives kPictureNone.
int PictureTypeForExtension(const std::string& extension)
{
    std::string ext = extension;
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return (char)std::tolower(c); });
    if (ext == "bmp") return kPictureBmp;
    if (ext == "gif") return kPictureGif;
    if (ext == "jpg" || ext == "jpeg") return kPictureJpeg;
    if (ext == "png") return kPicturePng;
    if (ext == "ico") return kPictureIco;
    if (ext == "tif" || ext == "tiff") return kPictureTiff;
    if (ext == "tga") return kPictureTga;
    if (ext == "pcx") return kPicturePcx;
    if (ext == "wmf") return kPictureWmf;
    return kPictureNone;
}

// Fills the cx by cy rectangle at (x, y) with the picture, stretched to fit. Every return of false
// comes before the first cairo call on cr, so a refused picture leaves the canvas as it was.
bool DrawPictureFile(cairo_t* cr, const std::string& path, int type, int x, int y, int cx, int cy)
{
    const char* format = MagickFormat(type);
    if (!format || cx <= 0 || cy <= 0)
        return false;
    std::string bytes;
    if (!ReadFileBytes(path, bytes) || !HasSignature(bytes, type))
        return false;
    EnsureMagick();

    std::vector<std::uint8_t> pixels((std::size_t)cx * cy * 4);
    try {
        Magick::Image image;
        // Decoded as the named format only; the name of the file plays no part.
        image.magick(format);
        try {
            image.read(Magick::Blob(bytes.data(), bytes.size()));
        } catch (Magick::Warning&) {
            // A picture read with a warning (a slightly damaged JPEG, say) is still drawn.
        }
        // A read cut short by a warning may have left no pixels, and the format is checked again
        // after decoding.
        if (image.columns() == 0 || image.rows() == 0 || image.magick() != format)
            return false;
        Magick::Geometry size((unsigned)cx, (unsigned)cy);
        // In Magick++ true means that proportions are not kept: a 100x50 picture asked for at
        // 80x80 becomes 80x80, not 80x40.
        size.aspect(true);
        if (image.columns() != (unsigned)cx || image.rows() != (unsigned)cy)
            image.resize(size);
        // The export below fills a buffer of exactly cx by cy pixels, so the image must have that
        // size.
        if (image.columns() != (unsigned)cx || image.rows() != (unsigned)cy)
            return false;
        image.write(0, 0, (unsigned)cx, (unsigned)cy, "BGRA", MagickLib::CharPixel, pixels.data());
    } catch (Magick::Exception&) {
        return false;
    } catch (std::exception&) {
        return false;
    }

    // Cairo keeps colours multiplied by alpha, one native 32-bit word per pixel.
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, cx);
    std::vector<unsigned char> data((std::size_t)stride * cy);
    for (int row = 0; row < cy; ++row) {
        for (int col = 0; col < cx; ++col) {
            const std::uint8_t* p = &pixels[((std::size_t)row * cx + col) * 4];
            const unsigned a = p[3];
            // Adding 127 rounds to the nearest value: colour 201 at alpha 128 gives (25728 + 127)
            // / 255 = 101, where plain division gives 100. The result never exceeds alpha, as
            // cairo requires.
            const std::uint32_t v = (a << 24) | ((p[2] * a + 127) / 255 << 16) |
                                    ((p[1] * a + 127) / 255 << 8) | ((p[0] * a + 127) / 255);
            std::memcpy(&data[(std::size_t)row * stride + 4 * col], &v, 4);
        }
    }
    // Cairo uses this memory without copying it, so data must outlive the surface.
    cairo_surface_t* picture =
        cairo_image_surface_create_for_data(data.data(), CAIRO_FORMAT_ARGB32, cx, cy, stride);
    // The restore brings back the caller's source and drops the context's reference to picture
    // before data is freed.
    cairo_save(cr);
    cairo_set_source_surface(cr, picture, x, y);
    cairo_rectangle(cr, x, y, cx, cy);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_surface_destroy(picture);
    return true;
}

// An unreadable surface gives an empty vector.
std::vector<std::uint8_t> MakeDib24(cairo_surface_t* surface)
{
    if (!IsReadableSurface(surface))
        return {};
    // Cairo may hold back drawing; the flush completes it before the pixels are read directly.
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Rounds up to whole 32-bit units: width 5 needs 120 bits, (120 + 31) / 32 = 4 units, so 16
    // bytes with one of padding.
    const std::size_t rowBytes = ((std::size_t)24 * width + 31) / 32 * 4;

    // Zero filling also sets the header fields not written below, among them compression (0,
    // none), and the padding.
    std::vector<std::uint8_t> dib(40 + rowBytes * height, 0);
    std::uint8_t* h = dib.data();
    PutU32(h + 0, 40);
    PutU32(h + 4, (std::uint32_t)width);
    PutU32(h + 8, (std::uint32_t)height);
    PutU16(h + 12, 1);
    PutU16(h + 14, 24);
    PutU32(h + 20, (std::uint32_t)(rowBytes * height));
    for (int y = 0; y < height; ++y) {
        // The bottom row comes first: with height 3, y = 0 copies surface row 2.
        const unsigned char* src = data + (std::size_t)(height - 1 - y) * stride;
        std::uint8_t* dst = h + 40 + rowBytes * y;
        for (int x = 0; x < width; ++x) {
            std::uint8_t r, g, b;
            SurfacePixel(src, x, r, g, b);
            dst[3 * x] = b;
            dst[3 * x + 1] = g;
            dst[3 * x + 2] = r;
        }
    }
    return dib;
}

bool SaveSurfaceAsJpeg(cairo_surface_t* surface, const std::string& path, int quality)
{
    if (!IsReadableSurface(surface))
        return false;
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    if (width <= 0 || height <= 0)
        return false;
    // Rows lie close together without padding, unlike the surface's, because the Image constructor
    // takes no stride.
    std::vector<std::uint8_t> rgb((std::size_t)width * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &rgb[((std::size_t)y * width + x) * 3];
            SurfacePixel(data + (std::size_t)y * stride, x, p[0], p[1], p[2]);
        }

    EnsureMagick();
    Magick::Blob blob;
    try {
        Magick::Image image((unsigned)width, (unsigned)height, "RGB", MagickLib::CharPixel, rgb.data());
        image.quality((unsigned)std::clamp(quality, 1, 100));
        image.magick("JPEG");
        image.write(&blob);
    } catch (Magick::Exception&) {
        // The writer is not reached on this path, so its rule of leaving no older picture behind
        // is applied here.
        std::remove(path.c_str());
        return false;
    }
    if (blob.length() == 0) {
        std::remove(path.c_str());
        return false;
    }
    return WriteFileAtomically(path, blob.data(), blob.length());
}

bool SavePalettePng4(const std::string& path, int width, int height,
                     const std::vector<std::uint8_t>& indices, const PaletteEntry* palette,
                     int paletteCount)
{
    // Sixteen is what a 4-bit index can name and what the colours array below can hold.
    if (width <= 0 || height <= 0 || paletteCount < 1 || paletteCount > 16 ||
        indices.size() != (std::size_t)width * height) {
        std::remove(path.c_str());
        return false;
    }
    // An index of 16 or more would also spill out of its four bits when packed.
    for (std::uint8_t i : indices)
        if (i >= paletteCount) {
            std::remove(path.c_str());
            return false;
        }

    // Two pixels per byte, the left one in the high four bits.
    const std::size_t rowBytes = ((std::size_t)width + 1) / 2;
    std::vector<std::uint8_t> packed(rowBytes * height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint8_t v = indices[(std::size_t)y * width + x];
            // Indices 3 and 10 share the byte 0x3A. With an odd width the low half of the last
            // byte stays 0.
            packed[y * rowBytes + x / 2] |= (x % 2 == 0) ? (std::uint8_t)(v << 4) : v;
        }
    // These pointers lead into packed, which must not be resized until the image is written.
    std::vector<png_bytep> rows(height);
    for (int y = 0; y < height; ++y)
        rows[y] = &packed[y * rowBytes];
    png_color colours[16];
    for (int i = 0; i < paletteCount; ++i) {
        colours[i].red = palette[i].red;
        colours[i].green = palette[i].green;
        colours[i].blue = palette[i].blue;
    }

    std::vector<std::uint8_t> output;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        std::remove(path.c_str());
        return false;
    }
    // A libpng error in the calls below jumps back here with a non-zero value. The jump runs no
    // destructors, so objects that need one are made above this line.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::remove(path.c_str());
        return false;
    }
    png_set_write_fn(png, &output, PngWriteToVector, PngFlush);
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 4, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The palette must be set before png_write_info, which writes the header chunks.
    png_set_PLTE(png, info, colours, paletteCount);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Reached only after png_write_end, when output holds the whole file.
    return WriteFileAtomically(path, output.data(), output.size());
}
