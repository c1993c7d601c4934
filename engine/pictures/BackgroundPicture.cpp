#include "engine/pictures/BackgroundPicture.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <Magick++.h>
#include <cairo.h>
#include <jpeglib.h>
#include <sys/stat.h>

#include "engine/pictures/PictureFile.h"
#include "engine/files/RegularFile.h"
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

// Averages blocks of fx x fy pixels (of premultiplied ARGB32) into a picture of (width / fx) x
// (height / fy), so a picture much larger than the canvas shrinks evenly before the last,
// filtered step; leftover edge pixels are dropped. The source rows come one by one, from a
// picture or straight from a decoder, so a large picture need not be held whole.
class BlockAverager {
public:
    BlockAverager(int fx, int fy, int sourceWidth, int sourceHeight)
        : m_fx(fx), m_fy(fy), m_width(sourceWidth / fx), m_height(sourceHeight / fy),
          m_out(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, m_width, m_height), cairo_surface_destroy)
    {
        // Division by fx * fy as a multiplication in 32.32 fixed point, rounded.
        const std::uint64_t blocks = (std::uint64_t)fx * (std::uint64_t)fy;
        m_scale = ((1ull << 32) + blocks / 2) / blocks;
        // A block of 2^k pixels: the same rounded quotient by a shift.
        if (std::has_single_bit(blocks))
            m_shift = std::countr_zero(blocks);
        m_paired = blocks <= kPairedBlock;
        m_sums.assign((std::size_t)m_width * (m_paired ? 2 : 4), 0);
    }

    bool Usable() const { return cairo_surface_status(m_out.get()) == CAIRO_STATUS_SUCCESS; }

    // The next source row, of at least width / fx * fx pixels.
    void AddRow(const unsigned char* row)
    {
        if (m_row >= m_height * m_fy)
            return;
        std::uint32_t* sum = m_sums.data();
        if (m_paired) {
            // Up to 257 pixels a block, a channel's sum fits 16 bits: two channels are summed in
            // one word (the first byte with the third, the second with the fourth).
            for (int x = 0; x < m_width; ++x, sum += 2) {
                std::uint32_t low = 0, high = 0;
                for (int dx = 0; dx < m_fx; ++dx, row += 4) {
                    std::uint32_t v;
                    std::memcpy(&v, row, 4);
                    low += v & 0x00FF00FFu;
                    high += (v >> 8) & 0x00FF00FFu;
                }
                sum[0] += low;
                sum[1] += high;
            }
        } else {
            for (int x = 0; x < m_width; ++x, sum += 4) {
                std::uint32_t b = 0, g = 0, r = 0, a = 0;
                for (int dx = 0; dx < m_fx; ++dx, row += 4) {
                    b += row[0];
                    g += row[1];
                    r += row[2];
                    a += row[3];
                }
                sum[0] += b;
                sum[1] += g;
                sum[2] += r;
                sum[3] += a;
            }
        }
        if (++m_row % m_fy == 0)
            EmitRow(m_row / m_fy - 1);
    }

    // The averaged picture, once every row has come.
    SurfacePtr Take()
    {
        cairo_surface_mark_dirty(m_out.get());
        return std::move(m_out);
    }

private:
    static constexpr std::uint64_t kPairedBlock = 65535 / 255;

    unsigned char Average(std::uint32_t sum) const
    {
        if (m_shift >= 0)
            return (unsigned char)((sum + (1u << m_shift >> 1)) >> m_shift);
        return (unsigned char)std::min<std::uint64_t>(255, (sum * m_scale + (1ull << 31)) >> 32);
    }

    void EmitRow(int y)
    {
        unsigned char* out = cairo_image_surface_get_data(m_out.get()) +
                             (std::size_t)y * cairo_image_surface_get_stride(m_out.get());
        const std::uint32_t* sum = m_sums.data();
        if (m_paired) {
            for (int x = 0; x < m_width; ++x, sum += 2) {
                // Each channel's average goes back to the bits it was summed from.
                const std::uint32_t v = (std::uint32_t)Average(sum[0] & 0xFFFF) |
                                        (std::uint32_t)Average(sum[1] & 0xFFFF) << 8 |
                                        (std::uint32_t)Average(sum[0] >> 16) << 16 |
                                        (std::uint32_t)Average(sum[1] >> 16) << 24;
                std::memcpy(out + 4 * (std::size_t)x, &v, 4);
            }
        } else {
            for (std::size_t i = 0; i < m_sums.size(); ++i)
                out[i] = Average(sum[i]);
        }
        std::fill(m_sums.begin(), m_sums.end(), 0);
    }

    int m_fx, m_fy, m_width, m_height;
    SurfacePtr m_out;
    std::uint64_t m_scale = 0;
    int m_shift = -1;
    bool m_paired = false;
    std::vector<std::uint32_t> m_sums;
    int m_row = 0;
};

// The factors of the averaging step of a picture of width x height stretched to cx x cy:
// whole blocks are averaged first when it is at least twice as large.
int BlockFactor(int size, int target)
{
    return std::max(1, size / target);
}

struct JpegFailure {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void LeaveJpeg(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->jump, 1);
}

// A JPEG decoded at its full size by the JPEG library the imaging library reads with, in its
// default way, so the pixels are the imaging library's, and averaged by blocks for a canvas of
// cx x cy as the rows come, as Stretch would average the whole picture: without the imaging
// library's copy of every pixel at 16 bits a channel, nor a whole picture in memory. Null for
// what is left to the imaging library: a picture to decode reduced (the imaging library picks
// the reduction), one in CMYK or another uncommon colour space, and any damage the JPEG library
// notices, even one it would read past, so a damaged picture is drawn (or refused) as before.
SurfacePtr DecodeWholeJpeg(const std::string& bytes, int cx, int cy)
{
    SurfacePtr none(nullptr, cairo_surface_destroy);
    // Rows decoded at a time.
    constexpr int kBand = 16;
    jpeg_decompress_struct info;
    JpegFailure failure;
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = LeaveJpeg;
    // Messages are not printed: a warning only counts.
    failure.manager.output_message = [](j_common_ptr) {};
    BlockAverager* averager = nullptr;
    unsigned char* band = nullptr;
    jpeg_create_decompress(&info);
    if (setjmp(failure.jump)) {
        jpeg_destroy_decompress(&info);
        delete averager;
        delete[] band;
        return none;
    }
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), (unsigned long)bytes.size());
    const bool usual = jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK && info.data_precision == 8 &&
                       (info.jpeg_color_space == JCS_YCbCr || info.jpeg_color_space == JCS_GRAYSCALE ||
                        info.jpeg_color_space == JCS_RGB);
    if (!usual) {
        jpeg_destroy_decompress(&info);
        return none;
    }
    // The bytes of cairo's native words: blue, green, red, alpha on a little-endian machine.
    info.out_color_space = std::endian::native == std::endian::little ? JCS_EXT_BGRA : JCS_EXT_ARGB;
    jpeg_start_decompress(&info);
    const int width = (int)info.output_width, height = (int)info.output_height;
    averager = new BlockAverager(BlockFactor(width, cx), BlockFactor(height, cy), width, height);
    try {
        band = new unsigned char[(std::size_t)kBand * width * 4];
    } catch (...) {
        jpeg_destroy_decompress(&info);
        delete averager;
        throw;
    }
    bool usable = averager->Usable();
    while (usable && info.output_scanline < info.output_height) {
        JSAMPROW rows[kBand];
        for (int i = 0; i < kBand; ++i)
            rows[i] = band + (std::size_t)i * width * 4;
        const int count = (int)jpeg_read_scanlines(&info, rows, kBand);
        usable = count > 0;
        for (int i = 0; i < count; ++i)
            averager->AddRow(rows[i]);
    }
    if (usable)
        jpeg_finish_decompress(&info);
    const bool clean = usable && failure.manager.num_warnings == 0;
    jpeg_destroy_decompress(&info);
    SurfacePtr picture = clean ? averager->Take() : SurfacePtr(nullptr, cairo_surface_destroy);
    delete averager;
    delete[] band;
    return picture;
}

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
        if (type == kPictureJpeg && JpegReduction(header.columns(), header.rows(), cx, cy) == 1)
            if (SurfacePtr whole = DecodeWholeJpeg(bytes, cx, cy))
                return whole;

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

SurfacePtr BoxReduce(cairo_surface_t* picture, int fx, int fy)
{
    const int width = cairo_image_surface_get_width(picture), height = cairo_image_surface_get_height(picture);
    BlockAverager averager(fx, fy, width, height);
    if (!averager.Usable())
        return SurfacePtr(nullptr, cairo_surface_destroy);
    const unsigned char* src = cairo_image_surface_get_data(picture);
    const int stride = cairo_image_surface_get_stride(picture);
    for (int y = 0; y < height / fy * fy; ++y)
        averager.AddRow(src + (std::size_t)y * stride);
    return averager.Take();
}

// The picture stretched to cx x cy with filtering: whole blocks averaged first when it is
// more than twice as large, then interpolated.
SurfacePtr Stretch(cairo_surface_t* picture, int cx, int cy)
{
    SurfacePtr reduced(nullptr, cairo_surface_destroy);
    const int fx = BlockFactor(cairo_image_surface_get_width(picture), cx);
    const int fy = BlockFactor(cairo_image_surface_get_height(picture), cy);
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
    std::size_t digest = 0; // of the file's bytes, when drawn
    bool recheck = false;   // the next drawing compares the file's bytes with the digest
    SurfacePtr surface{nullptr, cairo_surface_destroy};
    std::string why;   // why it is not drawn, when the surface is null
};

std::size_t DigestOf(const std::string& bytes)
{
    return std::hash<std::string_view>{}(bytes);
}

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
    std::string bytes, why;
    // Whether the re-check below read the file, and whether it could.
    bool reread = false, readOk = false;
    if (last.path == path && last.type == type && last.cx == cx && last.cy == cy &&
        (exists ? !last.missing && SameFile(last, st) : last.missing)) {
        if (!last.recheck)
            return last;
        // A file rewritten within the clock's step keeps its time: its bytes tell.
        last.recheck = false;
        reread = true;
        readOk = ReadRegularFile(path, bytes, why, kMaxPictureFileBytes);
        if (readOk && DigestOf(bytes) == last.digest)
            return last;
    }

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
    if (reread ? readOk : ReadRegularFile(path, bytes, why, kMaxPictureFileBytes)) {
        // The digest is taken beside the decoding, which it would otherwise lengthen.
        std::thread digest;
        try {
            digest = std::thread([&bytes, &last] { last.digest = DigestOf(bytes); });
        } catch (const std::system_error&) {
            last.digest = DigestOf(bytes);
        }
        if (!HasSignature(bytes, type))
            why = std::string("it is not a ") + MagickFormat(type) + " picture";
        else if (SurfacePtr picture = DecodePicture(bytes, type, cx, cy, why))
            if (!(last.surface = Stretch(picture.get(), cx, cy)))
                why = "there is not enough memory to draw it";
        if (digest.joinable())
            digest.join();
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

void RecheckDrawnPicture()
{
    std::lock_guard<std::mutex> lock(g_pictureMutex);
    if (!g_lastPicture.surface)
        g_lastPicture = ScaledPicture{};
    else
        g_lastPicture.recheck = true;
}
