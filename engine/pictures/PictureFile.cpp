#include "engine/pictures/PictureFile.h"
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
    std::memcpy(&v, row + 4 * x, 4);
    r = (std::uint8_t)(v >> 16);
    g = (std::uint8_t)(v >> 8);
    b = (std::uint8_t)v;
}

bool IsReadableSurface(cairo_surface_t* surface)
{
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE)
        return false;
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    return format == CAIRO_FORMAT_RGB24 || format == CAIRO_FORMAT_ARGB32;
}

void PngWriteToVector(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void PngFlush(png_structp) {}

} // namespace

void EnsureMagick()
{
    static std::once_flag once;
    std::call_once(once, [] { Magick::InitializeMagick(nullptr); });
}

RgbPicture SurfacePicture(cairo_surface_t* surface)
{
    RgbPicture picture;
    if (!IsReadableSurface(surface))
        return picture;
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    if (width <= 0 || height <= 0)
        return picture;
    picture.width = width;
    picture.height = height;
    picture.rgb.resize((std::size_t)width * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &picture.rgb[((std::size_t)y * width + x) * 3];
            SurfacePixel(data + (std::size_t)y * stride, x, p[0], p[1], p[2]);
        }
    return picture;
}

std::vector<std::uint8_t> ReduceToPalette(const RgbPicture& picture, const PaletteEntry* table, int count)
{
    const std::size_t pixels = (std::size_t)picture.width * picture.height;
    std::vector<std::uint8_t> indices(pixels, 0);
    if (count < 1)
        return indices;
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t* p = &picture.rgb[i * 3];
        int best = 0;
        int bestDistance = -1;
        for (int j = 0; j < count; ++j) {
            const int dr = p[0] - table[j].red, dg = p[1] - table[j].green, db = p[2] - table[j].blue;
            const int distance = dr * dr + dg * dg + db * db;
            if (bestDistance < 0 || distance < bestDistance) {
                best = j;
                bestDistance = distance;
            }
        }
        indices[i] = (std::uint8_t)best;
    }
    return indices;
}

bool SaveSurfaceAsJpeg(cairo_surface_t* surface, const std::string& path, int quality)
{
    const RgbPicture picture = SurfacePicture(surface);
    if (picture.rgb.empty())
        return false;
    const int width = picture.width, height = picture.height;
    const std::vector<std::uint8_t>& rgb = picture.rgb;

    EnsureMagick();
    Magick::Blob blob;
    try {
        Magick::Image image((unsigned)width, (unsigned)height, "RGB", MagickLib::CharPixel, rgb.data());
        image.quality((unsigned)std::clamp(quality, 1, 100));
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
    if (width <= 0 || height <= 0 || paletteCount < 1 || paletteCount > 16 ||
        indices.size() != (std::size_t)width * height) {
        std::remove(path.c_str());
        return false;
    }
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
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return WriteFileAtomically(path, output.data(), output.size());
}
