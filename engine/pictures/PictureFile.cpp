/*
 * Converts cairo image surfaces to packed 24-bit DIBs or JPEG files, and DIBs to palette indices
 * and 4-bit PNG files. The output of SurfaceDib24 fits ReduceDib24ToPalette, whose indices, for a
 * table of at most 16 entries, fit SavePalettePng4; the middle step also turns the rows from
 * bottom-up to top-down. Both encoders build the whole picture in memory and only then hand it to
 * WriteFileAtomically, so an encoding error leaves no partial file. The functions share no state
 * but the one-time start of GraphicsMagick.
 */
#include "engine/pictures/PictureFile.h"
#include "engine/pictures/BmpFile.h"
#include "engine/files/SafeFile.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <Magick++.h>
#include <cairo.h>
#include <png.h>
#include <zlib.h>

namespace {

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
    std::uint32_t v;
    // Cairo keeps a pixel as one 32-bit word in native byte order, so the shifts find the channels
    // on any machine: 0x00FF8000 gives red 255, green 128, blue 0. The top byte is ignored; ARGB32
    // colours are premultiplied, which already makes them the colours over black.
    std::memcpy(&v, row + 4 * x, 4);
    r = (std::uint8_t)(v >> 16);
    g = (std::uint8_t)(v >> 8);
    b = (std::uint8_t)v;
}

// Both accepted formats take four bytes per pixel, which SurfacePixel relies on.
bool IsReadableSurface(cairo_surface_t* surface)
{
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE)
        return false;
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    return format == CAIRO_FORMAT_RGB24 || format == CAIRO_FORMAT_ARGB32;
}

// libpng hands over the file in pieces, in order; the io pointer is the vector given to
// png_set_write_fn.
void PngWriteToVector(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Must exist although it has nothing to do: without a flush function libpng uses its own, which
// takes the io pointer for a FILE.
void PngFlush(png_structp) {}

} // namespace

void EnsureMagick()
{
    static std::once_flag once;
    std::call_once(once, [] { Magick::InitializeMagick(nullptr); });
}

std::vector<std::uint8_t> SurfaceDib24(cairo_surface_t* surface)
{
    if (!IsReadableSurface(surface))
        return {};
    // Drawing still pending must reach the pixel memory before it is read directly.
    cairo_surface_flush(surface);
    BITMAPINFOHEADER info;
    info.biWidth = cairo_image_surface_get_width(surface);
    info.biHeight = cairo_image_surface_get_height(surface);
    info.biBitCount = 24;
    if (info.biWidth <= 0 || info.biHeight <= 0)
        return {};
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const std::size_t rowBytes = (std::size_t)BmpStride(info.biWidth, 24);
    info.biSizeImage = (std::uint32_t)(rowBytes * info.biHeight);
    std::vector<std::uint8_t> dib(sizeof info + info.biSizeImage);
    std::memcpy(dib.data(), &info, sizeof info);
    for (int y = 0; y < info.biHeight; ++y) {
        // Bottom row first: with a height of 4, y = 0 reads surface row 3.
        const unsigned char* in = data + (std::size_t)(info.biHeight - 1 - y) * stride;
        std::uint8_t* out = dib.data() + sizeof info + rowBytes * y;
        for (int x = 0; x < info.biWidth; ++x)
            SurfacePixel(in, x, out[3 * x + 2], out[3 * x + 1], out[3 * x]);
        std::memset(out + 3 * info.biWidth, 0, rowBytes - 3 * (std::size_t)info.biWidth);
    }
    return dib;
}

// The index is returned in one byte, so count must not exceed 256, and table must hold that many
// entries.
std::vector<std::uint8_t> ReduceDib24ToPalette(const std::vector<std::uint8_t>& dib, const PaletteEntry* table,
                                               int count)
{
    BITMAPINFOHEADER info;
    if (dib.size() < sizeof info || count < 1)
        return {};
    std::memcpy(&info, dib.data(), sizeof info);
    const std::size_t rowBytes = (std::size_t)BmpStride(info.biWidth, 24);
    // The sizes are known to be positive before they are multiplied. A top-down DIB, which has a
    // negative height, is refused here too.
    if (info.biBitCount != 24 || info.biWidth <= 0 || info.biHeight <= 0 ||
        info.biSize + rowBytes * info.biHeight > dib.size())
        return {};
    auto nearest = [&](const std::uint8_t* p) {
        int best = 0, bestDistance = -1;
        for (int j = 0; j < count; ++j) {
            const int dr = p[2] - table[j].red, dg = p[1] - table[j].green, db = p[0] - table[j].blue;
            const int distance = dr * dr + dg * dg + db * db;
            // Strictly less, so a tie keeps the lower index. For red 200 on black, a black entry
            // scores 40000 and a pure red one 55 * 55 = 3025, so red wins.
            if (bestDistance < 0 || distance < bestDistance) {
                best = j;
                bestDistance = distance;
            }
        }
        return (std::uint8_t)best;
    };
    std::vector<std::uint8_t> indices((std::size_t)info.biWidth * info.biHeight);
    for (int y = 0; y < info.biHeight; ++y) {
        const std::uint8_t* row = dib.data() + info.biSize + rowBytes * (info.biHeight - 1 - y);
        std::uint8_t* out = &indices[(std::size_t)y * info.biWidth];
        // Runs of one colour take the index found for the run's first pixel.
        for (int x = 0; x < info.biWidth;) {
            const std::uint8_t* p = row + 3 * x;
            const std::uint8_t index = nearest(p);
            int run = 1;
            // The width is tested first, so a run never reads into the row's padding or the next
            // row.
            while (x + run < info.biWidth && p[3 * run] == p[0] && p[3 * run + 1] == p[1] && p[3 * run + 2] == p[2])
                ++run;
            std::memset(out + x, index, run);
            x += run;
        }
    }
    return indices;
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
    std::vector<std::uint8_t> rgb((std::size_t)width * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &rgb[((std::size_t)y * width + x) * 3];
            SurfacePixel(data + (std::size_t)y * stride, x, p[0], p[1], p[2]);
        }

    EnsureMagick();
    Magick::Blob blob;
    try {
        // Magick reads the samples as tightly packed bytes, without row padding or a fourth byte,
        // hence the copy into rgb.
        Magick::Image image((unsigned)width, (unsigned)height, "RGB", MagickLib::CharPixel, rgb.data());
        image.quality((unsigned)std::clamp(quality, 1, 100));
        // The format has to be named, since a blob has no file name extension to tell it.
        image.magick("JPEG");
        // One pass with the standard code tables: a few percent larger, much quicker to write.
        image.defineValue("JPEG", "optimize-coding", "false");
        image.write(&blob);
    } catch (Magick::Exception&) {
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
    // Once these tests pass, indices cannot be empty, so the maximum below exists.
    if (width <= 0 || height <= 0 || paletteCount < 1 || paletteCount > 16 ||
        indices.size() != (std::size_t)width * height) {
        std::remove(path.c_str());
        return false;
    }
    // An index below 16 also fits its four bits and cannot spill into its neighbour when packed.
    if (*std::max_element(indices.begin(), indices.end()) >= paletteCount) {
        std::remove(path.c_str());
        return false;
    }

    // Two pixels per byte, the left one in the high four bits.
    const std::size_t rowBytes = ((std::size_t)width + 1) / 2;
    std::vector<std::uint8_t> packed(rowBytes * height, 0);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = &indices[(std::size_t)y * width];
        std::uint8_t* out = &packed[(std::size_t)y * rowBytes];
        // Indices 3 and 10 become 0x3A. A width of 5 makes two pairs here; the fifth pixel takes
        // the high half of the third byte, whose low half stays 0.
        for (int x = 0; x + 1 < width; x += 2)
            out[x / 2] = (std::uint8_t)(in[x] << 4 | in[x + 1]);
        if (width % 2)
            out[width / 2] = (std::uint8_t)(in[width - 1] << 4);
    }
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
    // An error in the libpng calls below jumps back to here. The vectors are all made before this
    // point, so the jump skips no destructor, and png and info still hold their values for the
    // clean-up.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::remove(path.c_str());
        return false;
    }
    png_set_write_fn(png, &output, PngWriteToVector, PngFlush);
    // Overlays are long runs of one index: run-length coding packs them as well, and faster.
    png_set_compression_level(png, 1);
    png_set_compression_strategy(png, Z_RLE);
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 4, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, colours, paletteCount);
    // Writes the header and the palette, which must both be set by now and precede the image data.
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return WriteFileAtomically(path, output.data(), output.size());
}
