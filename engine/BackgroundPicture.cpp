#include "engine/BackgroundPicture.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include <Magick++.h>
#include <cairo.h>
#include <sys/stat.h>

#include "engine/PictureFile.h"
#include "engine/RegularFile.h"
#include "engine/Utilities.h"

namespace {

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

bool StartsWith(const std::string& bytes, const char* sig, std::size_t n)
{
    return bytes.size() >= n && std::memcmp(bytes.data(), sig, n) == 0;
}

// Whether the bytes begin like a file of the type. Only such files reach the decoder, so a
// file of another kind (a script for an external converter, say) is never handed on.
bool HasSignature(const std::string& bytes, int type)
{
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

// A picture file larger than this is not read: no background needs it.
constexpr std::size_t kMaxPictureFileBytes = 256u << 20;
// Nor one that decodes to more pixels than this, however small its file: a 20000x20000 picture
// would need gigabytes. JPEGs are decoded at a reduced size first, so only their reduced size counts.
constexpr unsigned long long kMaxDecodedPixels = 64ull << 20;

std::string Describe(const std::string& path, const std::string& why)
{
    return "The background picture " + path + " is not drawn: " + why + ".";
}

// The largest JPEG reduction (1/2, 1/4, 1/8) that still leaves at least the wanted size; the
// decoder does the same with a size hint.
unsigned JpegReduction(unsigned width, unsigned height, int cx, int cy)
{
    unsigned d = 8;
    while (d > 1 && (width / d < (unsigned)cx || height / d < (unsigned)cy))
        d /= 2;
    return d;
}

using SurfacePtr = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

// Decodes the bytes as the type, no larger than the menu needs, into a premultiplied ARGB32
// surface of the picture's own (perhaps reduced) size; null with the reason otherwise.
SurfacePtr DecodePicture(const std::string& bytes, int type, int cx, int cy, std::string& why)
{
    SurfacePtr none(nullptr, cairo_surface_destroy);
    const char* format = MagickFormat(type);
    EnsureMagick();
    SurfacePtr surface(nullptr, cairo_surface_destroy);
    bool opaque = true;
    try {
        const Magick::Blob blob(bytes.data(), bytes.size());
        Magick::Image header;
        header.magick(format);
        try {
            header.ping(blob);
        } catch (Magick::Warning&) {
        }
        unsigned long long decoded = (unsigned long long)header.columns() * header.rows();
        if (type == kPictureJpeg) {
            const unsigned d = JpegReduction(header.columns(), header.rows(), cx, cy);
            decoded = (unsigned long long)(header.columns() / d) * (header.rows() / d);
        }
        if (decoded > kMaxDecodedPixels) {
            why = "it is " + std::to_string(header.columns()) + "x" + std::to_string(header.rows()) +
                  " pixels, more than a menu background can take";
            return none;
        }

        Magick::Image image;
        // Decoded as the named format only; the name of the file plays no part.
        image.magick(format);
        // A JPEG is decoded at the smallest reduction that still covers the canvas.
        if (type == kPictureJpeg)
            image.size(Magick::Geometry((unsigned)cx, (unsigned)cy));
        try {
            image.read(blob);
        } catch (Magick::Warning&) {
            // A picture read with a warning (a slightly damaged JPEG, say) is still drawn.
        }
        const unsigned width = image.columns(), height = image.rows();
        if (width == 0 || height == 0 || image.magick() != format ||
            (unsigned long long)width * height > kMaxDecodedPixels) {
            why = std::string("it cannot be read as a ") + format + " picture";
            return none;
        }
        surface.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, (int)width, (int)height));
        if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS ||
            cairo_image_surface_get_stride(surface.get()) != (int)width * 4) {
            why = "there is not enough memory to draw it";
            return none;
        }
        // Without a matte channel the alpha that some decoders export is not set: opaque then.
        opaque = !image.matte();
        image.write(0, 0, width, height, "BGRA", MagickLib::CharPixel,
                    cairo_image_surface_get_data(surface.get()));
    } catch (Magick::Exception&) {
        why = std::string("it cannot be read as a ") + format + " picture";
        return none;
    } catch (std::exception&) {
        why = "there is not enough memory to read it";
        return none;
    }

    // Blue, green, red, alpha bytes become native words, the colours multiplied by alpha.
    unsigned char* data = cairo_image_surface_get_data(surface.get());
    const std::size_t count = (std::size_t)cairo_image_surface_get_width(surface.get()) *
                              cairo_image_surface_get_height(surface.get());
    if (opaque && std::endian::native == std::endian::little) {
        // The bytes already are the words; only the alpha needs setting.
        auto* words = reinterpret_cast<std::uint32_t*>(data);
        for (std::size_t i = 0; i < count; ++i)
            words[i] |= 0xFF000000u;
        cairo_surface_mark_dirty(surface.get());
        return surface;
    }
    for (std::size_t i = 0; i < count; ++i) {
        unsigned char* p = data + 4 * i;
        const unsigned a = opaque ? 255 : p[3];
        std::uint32_t v = 0xFF000000u | (std::uint32_t)p[2] << 16 | (std::uint32_t)p[1] << 8 | p[0];
        if (a != 255)
            v = (a << 24) | ((p[2] * a + 127) / 255 << 16) | ((p[1] * a + 127) / 255 << 8) |
                ((p[0] * a + 127) / 255);
        std::memcpy(p, &v, 4);
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

// Averages blocks of fx x fy pixels (of premultiplied ARGB32), so a picture much larger than
// the canvas shrinks evenly before the last, filtered step; leftover edge pixels are dropped.
SurfacePtr BoxReduce(cairo_surface_t* picture, int fx, int fy)
{
    const int w = cairo_image_surface_get_width(picture) / fx;
    const int h = cairo_image_surface_get_height(picture) / fy;
    SurfacePtr out(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h), cairo_surface_destroy);
    if (cairo_surface_status(out.get()) != CAIRO_STATUS_SUCCESS)
        return SurfacePtr(nullptr, cairo_surface_destroy);
    const unsigned char* src = cairo_image_surface_get_data(picture);
    const int srcStride = cairo_image_surface_get_stride(picture);
    unsigned char* dst = cairo_image_surface_get_data(out.get());
    const int dstStride = cairo_image_surface_get_stride(out.get());
    // Division by fx * fy as a multiplication in 32.32 fixed point, rounded.
    const std::uint64_t blocks = (std::uint64_t)fx * (std::uint64_t)fy;
    const std::uint64_t scale = ((1ull << 32) + blocks / 2) / blocks;
    std::vector<std::uint32_t> sums((std::size_t)w * 4);
    for (int y = 0; y < h; ++y) {
        std::fill(sums.begin(), sums.end(), 0);
        for (int dy = 0; dy < fy; ++dy) {
            const unsigned char* p = src + (std::size_t)(y * fy + dy) * srcStride;
            std::uint32_t* sum = sums.data();
            for (int x = 0; x < w; ++x, sum += 4) {
                std::uint32_t b = 0, g = 0, r = 0, a = 0;
                for (int dx = 0; dx < fx; ++dx, p += 4) {
                    b += p[0];
                    g += p[1];
                    r += p[2];
                    a += p[3];
                }
                sum[0] += b;
                sum[1] += g;
                sum[2] += r;
                sum[3] += a;
            }
        }
        unsigned char* const outRow = dst + (std::size_t)y * dstStride;
        const std::uint32_t* const sum = sums.data();
        const std::size_t n = sums.size();
        for (std::size_t i = 0; i < n; ++i)
            outRow[i] = (unsigned char)std::min<std::uint64_t>(255, (sum[i] * scale + (1ull << 31)) >> 32);
    }
    cairo_surface_mark_dirty(out.get());
    return out;
}

// The picture stretched to cx x cy with filtering: whole blocks averaged first when it is
// more than twice as large, then interpolated.
SurfacePtr Stretch(cairo_surface_t* picture, int cx, int cy)
{
    SurfacePtr reduced(nullptr, cairo_surface_destroy);
    const int fx = std::max(1, cairo_image_surface_get_width(picture) / cx);
    const int fy = std::max(1, cairo_image_surface_get_height(picture) / cy);
    if (fx > 1 || fy > 1) {
        reduced = BoxReduce(picture, fx, fy);
        if (!reduced)
            return reduced;
        picture = reduced.get();
    }
    SurfacePtr out(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cx, cy), cairo_surface_destroy);
    if (cairo_surface_status(out.get()) != CAIRO_STATUS_SUCCESS)
        return SurfacePtr(nullptr, cairo_surface_destroy);
    cairo_t* c = cairo_create(out.get());
    cairo_scale(c, (double)cx / cairo_image_surface_get_width(picture),
                (double)cy / cairo_image_surface_get_height(picture));
    cairo_set_source_surface(c, picture, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(c), CAIRO_FILTER_BILINEAR);
    cairo_pattern_set_extend(cairo_get_source(c), CAIRO_EXTEND_PAD);
    cairo_set_operator(c, CAIRO_OPERATOR_SOURCE);
    cairo_paint(c);
    cairo_destroy(c);
    cairo_surface_flush(out.get());
    return out;
}

// The last background drawn, stretched, with the file it came from: every page of a menu and
// every redraw of the preview shows the same picture, which is read and scaled once.
struct ScaledPicture {
    std::string path;
    int type = 0, cx = 0, cy = 0;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified{};
    bool missing = false;
    SurfacePtr surface{nullptr, cairo_surface_destroy};
    std::string why;   // why it is not drawn, when the surface is null
};

std::mutex g_pictureMutex;
ScaledPicture g_lastPicture;

bool SameFile(const ScaledPicture& p, const struct stat& st)
{
    return p.device == st.st_dev && p.inode == st.st_ino && p.size == st.st_size &&
           p.modified.tv_sec == st.st_mtim.tv_sec && p.modified.tv_nsec == st.st_mtim.tv_nsec;
}

// The picture of path read as type and stretched to cx x cy, from the last one when it is
// the same file unchanged (or still missing); its surface is null when it cannot be drawn.
// Each new attempt that fails says why in the trace log, so a picture redrawn often is
// reported once.
const ScaledPicture& ScaledPictureFor(const std::string& path, int type, int cx, int cy)
{
    ScaledPicture& last = g_lastPicture;
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (last.path == path && last.type == type && last.cx == cx && last.cy == cy &&
        (exists ? !last.missing && SameFile(last, st) : last.missing))
        return last;

    last = ScaledPicture{};
    last.path = path;
    last.type = type;
    last.cx = cx;
    last.cy = cy;
    last.missing = !exists;
    if (exists) {
        last.device = st.st_dev;
        last.inode = st.st_ino;
        last.size = st.st_size;
        last.modified = st.st_mtim;
    }
    std::string bytes, why;
    if (ReadRegularFile(path, bytes, why, kMaxPictureFileBytes)) {
        if (!HasSignature(bytes, type))
            why = std::string("it is not a ") + MagickFormat(type) + " picture";
        else if (SurfacePtr picture = DecodePicture(bytes, type, cx, cy, why))
            if (!(last.surface = Stretch(picture.get(), cx, cy)))
                why = "there is not enough memory to draw it";
    }
    if (!last.surface) {
        last.why = why;
        AppendLog(Describe(path, why));
    }
    return last;
}

} // namespace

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

bool DrawPictureFile(cairo_t* cr, const std::string& path, int type, int x, int y, int cx, int cy)
{
    if (!MagickFormat(type) || cx <= 0 || cy <= 0)
        return false;
    std::lock_guard<std::mutex> lock(g_pictureMutex);
    const ScaledPicture& picture = ScaledPictureFor(path, type, cx, cy);
    if (!picture.surface)
        return false;
    cairo_save(cr);
    cairo_set_source_surface(cr, picture.surface.get(), x, y);
    cairo_rectangle(cr, x, y, cx, cy);
    cairo_fill(cr);
    cairo_restore(cr);
    return true;
}

bool CanDrawPictureFile(const std::string& path, int type, int cx, int cy, std::string& why)
{
    if (!MagickFormat(type)) {
        why = "its name does not end in a picture type a menu background can be";
        return false;
    }
    if (cx <= 0 || cy <= 0) {
        why = "there is no room to draw it";
        return false;
    }
    std::lock_guard<std::mutex> lock(g_pictureMutex);
    const ScaledPicture& picture = ScaledPictureFor(path, type, cx, cy);
    if (picture.surface)
        return true;
    why = picture.why;
    return false;
}

void ForgetDrawnPicture()
{
    std::lock_guard<std::mutex> lock(g_pictureMutex);
    g_lastPicture = ScaledPicture{};
}
