/*
 * Reads uncompressed BMP files into top-down RGB pictures, scales them, packs them as DIBs and
 * writes them at other depths. LoadBmpPicture and ConvertBmpDepth both go on only with a layout
 * that CheckBmpHeaders has accepted against the real file length. MakeThumbnailFile chains the
 * parts: load, ScaleHalftone, BitmapToDib at 32 bits, then SaveDibAsBmp, which writes a temporary
 * file and has ConvertBmpDepth turn it into the 24-bit target. In memory a colour is a number with
 * red in bits 16 to 23 and blue lowest; the files store blue first.
 */
#include "engine/pictures/BmpFile.h"
#include "engine/pictures/BmpPixel.h"
#include "engine/files/RegularFile.h"
#include "engine/files/SafeFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Rows the depth converter reads, converts and writes at a time, so its buffers do not grow with
// the height of the picture.
constexpr int kRowsPerStep = 100;

// Closes the stream when a File goes out of scope, so the early returns of the readers and the
// converter need no fclose of their own.
struct FileCloser {
    void operator()(std::FILE* f) const
    {
        if (f)
            std::fclose(f);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A short read counts as failure. Zero bytes succeed without a call, as when the pixels directly
// follow a 40-byte info header and nothing is left to read between them.
bool ReadExact(std::FILE* f, void* data, std::size_t size)
{
    return size == 0 || std::fread(data, 1, size, f) == size;
}

// Zero bytes succeed here too: a target above 8 bits has an empty palette to write.
bool WriteExact(std::FILE* f, const void* data, std::size_t size)
{
    return size == 0 || std::fwrite(data, 1, size, f) == size;
}

// Row length the pixel routines use: the header's biSizeImage over its number of rows.
std::size_t RowLength(const BITMAPINFOHEADER& h)
{
    // Widened before abs, because the most negative 32-bit height has no positive counterpart in
    // 32 bits.
    const long long rows = std::abs((long long)h.biHeight);
    // This is the true row length only if biSizeImage is exactly rows times stride, so
    // ConvertBmpDepth sets it that way in both headers before any pixel is read or written. A
    // length of 0 would lay all rows over the first.
    return rows > 0 ? h.biSizeImage / (std::uint64_t)rows : 0;
}

// The largest picture side the readers take: 32768 pixels (a 4 GiB picture at 32 bits).
constexpr std::int64_t kMaxSide = 1 << 15;
// Headers and colour table lie within the first MiB; more is no BMP file the program reads.
constexpr std::uint32_t kMaxPixelOffset = 1u << 20;

bool IsBmpDepth(int bits)
{
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Leaves out the reserved byte and the top eight bits of the colour. Collecting the palette and
// looking up an index must compare the same way, or a collected colour might not be found again.
bool SameRgb(const RGBQUAD& q, std::uint32_t colour)
{
    return q.rgbBlue == (colour & 0xFF) && q.rgbGreen == ((colour >> 8) & 0xFF) &&
           q.rgbRed == ((colour >> 16) & 0xFF);
}

long FilePos(std::FILE* f)
{
    return std::ftell(f);
}

} // namespace

// Rows are padded to whole 4-byte units: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 gives 4
// units, so 16 bytes, the last one padding. The product is taken in 64 bits so that it cannot
// overflow an int.
int BmpStride(int width, int bits)
{
    return (int)((((long long)width * bits + 31) / 32) * 4);
}

// Returns an empty string for headers it accepts, otherwise the reason; the layout is filled in
// only on acceptance. The order matters: the depth is checked before it is used as a shift, and
// the sides before they are multiplied.
std::string CheckBmpHeaders(const BITMAPFILEHEADER& file, const BITMAPINFOHEADER& info, std::uint64_t fileBytes,
                            BmpLayout& layout)
{
    layout = BmpLayout();
    if (file.bfType != 0x4D42)
        return "it does not start with \"BM\"";
    // BITMAPINFOHEADER and the later V2, V3, V4 and V5 headers that begin with it; the 12-byte
    // OS/2 header has other fields.
    const std::uint32_t size = info.biSize;
    if (size != 40 && size != 52 && size != 56 && size != 108 && size != 124)
        return "its info header of " + std::to_string(size) + " bytes is not a Windows one";
    if (info.biPlanes != 1)
        return "it has " + std::to_string(info.biPlanes) + " planes, not 1";
    if (!IsBmpDepth(info.biBitCount))
        return "its depth of " + std::to_string(info.biBitCount) + " bits is not 1, 4, 8, 16, 24 or 32";
    if (info.biCompression != BI_RGB)
        return "its pixels are compressed";
    // A negative height marks rows stored top first, so only its absolute value is a size.
    const std::int64_t height = std::abs((std::int64_t)info.biHeight);
    if (info.biWidth <= 0 || info.biWidth > kMaxSide || height == 0 || height > kMaxSide)
        return "its size of " + std::to_string(info.biWidth) + " x " + std::to_string(info.biHeight) +
               " pixels is none the program reads";
    const int bits = info.biBitCount;
    // Above 8 bits a colour table is optional; the limit of 256 still bounds it, so the table can
    // take no more than 1024 bytes at any depth.
    const std::uint32_t colours = bits <= 8 ? 1u << bits : 256u;
    if (info.biClrUsed > colours)
        return "it says it uses " + std::to_string(info.biClrUsed) + " colours, more than " +
               std::to_string(colours);
    const std::size_t stride = (std::size_t)BmpStride(info.biWidth, bits);
    const std::uint64_t pixelBytes = (std::uint64_t)stride * (std::uint64_t)height;
    // biSizeImage may be 0 (not given) or count padding after the rows, never less than them.
    if (info.biSizeImage != 0 && info.biSizeImage < pixelBytes)
        return "its pixel size of " + std::to_string(info.biSizeImage) + " bytes is less than its rows take";
    // A biClrUsed of 0 means a full table up to 8 bits, but no table at all above that.
    const std::size_t entries = bits <= 8 ? (info.biClrUsed ? info.biClrUsed : colours) : info.biClrUsed;
    // The lowest pixel offset that leaves room for the table: with 8 bits, a 40-byte header and
    // biClrUsed 0 it is 14 + 40 + 4 * 256 = 1078.
    const std::uint64_t tableEnd = sizeof(BITMAPFILEHEADER) + (std::uint64_t)size + 4 * (std::uint64_t)entries;
    if (file.bfOffBits < tableEnd || file.bfOffBits > kMaxPixelOffset)
        return "its pixels start at byte " + std::to_string(file.bfOffBits) + ", not after its headers";
    // Added in 64 bits so the sum cannot wrap. LoadBmpPicture sizes its file buffer by the same
    // sum, so a short file with large sides in its header is refused before that memory is asked
    // for.
    if ((std::uint64_t)file.bfOffBits + pixelBytes > fileBytes)
        return "it is shorter than its headers say";
    layout.width = info.biWidth;
    layout.height = (int)height;
    layout.topDown = info.biHeight < 0;
    layout.bits = bits;
    layout.stride = stride;
    // A table above 8 bits is not needed to decode pixels; pixelOffset already leads past it.
    layout.tableEntries = bits <= 8 ? entries : 0;
    layout.pixelOffset = file.bfOffBits;
    return {};
}

int DibColourEntries(const BITMAPINFOHEADER& header)
{
    if (header.biBitCount > 8)
        return 0;
    // A biClrUsed of 0 stands for the full table: 8 bits give 256 entries, or 16 when biClrUsed is
    // 16.
    const int full = 1 << header.biBitCount;
    if (header.biClrUsed != 0 && (int)header.biClrUsed < full)
        return (int)header.biClrUsed;
    return full;
}

bool WriteBmpFile(const std::string& path, const std::vector<std::uint8_t>& dib)
{
    // The info header is copied out of the DIB next, so anything shorter than one is refused.
    if (dib.size() < sizeof(BITMAPINFOHEADER))
        return false;
    BITMAPINFOHEADER info;
    std::memcpy(&info, dib.data(), sizeof info);
    BITMAPFILEHEADER file;
    file.bfSize = (std::uint32_t)(sizeof file + dib.size());
    // A packed DIB has its pixels right after header and table, so the offset follows from those
    // two: 14 + 40 + 0 = 54 at 24 bits.
    file.bfOffBits = (std::uint32_t)(sizeof file + info.biSize + 4 * DibColourEntries(info));

    return WriteFileReplacing(path, {std::string_view((const char*)&file, sizeof file),
                                     std::string_view((const char*)dib.data(), dib.size())});
}

bool LoadBmpPicture(const std::string& path, RgbPicture& picture)
{
    std::string why;
    File in(OpenRegularStream(path, why));
    if (!in) {
        // A missing file is passed over silently; other reasons for not opening it are logged.
        if (!IsNoSuchFile(why))
            LogRefusedFile(path, why);
        return false;
    }
    BITMAPFILEHEADER file;
    BITMAPINFOHEADER info;
    if (!ReadExact(in.get(), &file, sizeof file) || !ReadExact(in.get(), &info, sizeof info))
        return false;
    // The length comes from the open stream, not from the path, so it belongs to the very file
    // being read even if the path is replaced meanwhile.
    struct stat st {};
    BmpLayout layout;
    if (::fstat(fileno(in.get()), &st) != 0 || !CheckBmpHeaders(file, info, (std::uint64_t)st.st_size, layout).empty())
        return false;
    const int bpp = layout.bits;
    const int width = layout.width;
    const int height = layout.height;
    const std::size_t stride = layout.stride;
    // Only what the headers say the picture takes is read, whatever else the file holds.
    const std::size_t needed = layout.pixelOffset + stride * height;
    std::vector<std::uint8_t> bytes(needed);
    // The two headers already read are put back in front, so that positions in this buffer equal
    // positions in the file.
    std::memcpy(bytes.data(), &file, sizeof file);
    std::memcpy(bytes.data() + sizeof file, &info, sizeof info);
    if (!ReadExact(in.get(), bytes.data() + sizeof file + sizeof info, bytes.size() - sizeof file - sizeof info))
        return false;

    std::vector<RGBQUAD> table(layout.tableEntries);
    // The table starts after the info header at its stated size, which may be up to 124 bytes, not
    // after the 40 bytes read into info. CheckBmpHeaders has made sure it ends before the pixels.
    if (!table.empty())
        std::memcpy(table.data(), bytes.data() + sizeof file + info.biSize, table.size() * 4);

    const auto* tableBytes = reinterpret_cast<const std::uint8_t*>(table.data());
    // Nothing can be refused from here on, so a false result leaves the caller's picture as it
    // was.
    picture.width = width;
    picture.height = height;
    picture.rgb.assign((std::size_t)width * height * 3, 0);
    for (int y = 0; y < height; ++y) {
        // Turns bottom-up storage over: with 3 rows, picture row 0 is stored row 2.
        const int stored = layout.topDown ? y : height - 1 - y;
        const std::uint8_t* row = bytes.data() + layout.pixelOffset + stride * stored;
        std::uint8_t* out = picture.rgb.data() + (std::size_t)y * width * 3;
        for (int x = 0; x < width; ++x, out += 3) {
            const std::uint32_t colour = DecodeBmpPixel(row, x, bpp, tableBytes, table.size());
            out[0] = (std::uint8_t)(colour >> 16);
            out[1] = (std::uint8_t)(colour >> 8);
            out[2] = (std::uint8_t)colour;
        }
    }
    return true;
}

std::vector<std::uint8_t> MakePackedDib24(const RgbPicture& picture)
{
    BITMAPINFOHEADER info;
    info.biWidth = picture.width;
    info.biHeight = picture.height;
    info.biBitCount = 24;
    const std::size_t stride = (std::size_t)BmpStride(picture.width, 24);
    info.biSizeImage = (std::uint32_t)(stride * picture.height);
    // Zero-filled, so the padding at the end of the rows is zero without being written.
    std::vector<std::uint8_t> dib(sizeof info + info.biSizeImage, 0);
    std::memcpy(dib.data(), &info, sizeof info);
    for (int y = 0; y < picture.height; ++y) {
        const std::uint8_t* in = picture.rgb.data() + (std::size_t)y * picture.width * 3;
        // The positive biHeight above means bottom-up rows, so the top picture row goes last; the
        // loop below also swaps red and blue.
        std::uint8_t* out = dib.data() + sizeof info + stride * (picture.height - 1 - y);
        for (int x = 0; x < picture.width; ++x, in += 3, out += 3)
            out[0] = in[2], out[1] = in[1], out[2] = in[0];
    }
    return dib;
}

namespace {

// One source position and the length of it, in source pixels, that a target position covers.
struct Tap {
    int index;
    double weight;
};

// For each target position, the source positions it covers and how much of each.
std::vector<std::vector<Tap>> AreaTaps(int source, int target)
{
    std::vector<std::vector<Tap>> taps(target);
    const double scale = (double)source / target;
    for (int t = 0; t < target; ++t) {
        // Target position t covers source positions from t * scale to (t + 1) * scale. For 3
        // pixels onto 2 the scale is 1.5: the first takes pixel 0 whole and half of pixel 1, the
        // second the other half and pixel 2 whole.
        const double from = t * scale;
        const double to = std::max(from + 1e-9, (t + 1) * scale);
        if (to - from < 1.0) {
            // Enlarging: the one source pixel under the target pixel's centre.
            const int s = std::clamp((int)((from + to) / 2), 0, source - 1);
            taps[t].push_back({s, 1.0});
            continue;
        }
        // The test against source keeps a range end that rounding pushed past the last pixel from
        // giving an index outside the picture.
        for (int s = (int)std::floor(from); s < (int)std::ceil(to) && s < source; ++s) {
            const double w = std::min<double>(to, s + 1) - std::max<double>(from, s);
            // Drops slivers that come from rounding only.
            if (w > 1e-9)
                taps[t].push_back({s, w});
        }
    }
    return taps;
}

} // namespace

RgbPicture ScaleHalftone(const RgbPicture& source, int width, int height)
{
    RgbPicture out;
    // A size of zero or less on either side gives an empty picture, which also keeps AreaTaps from
    // dividing by zero.
    if (width <= 0 || height <= 0 || source.width <= 0 || source.height <= 0)
        return out;
    out.width = width;
    out.height = height;
    out.rgb.assign((std::size_t)width * height * 3, 0);
    // Columns and rows are weighed separately, and a source pixel counts with the product of both.
    // At equal sizes each tap list holds one pixel of weight 1, so the picture comes out
    // unchanged.
    const auto cols = AreaTaps(source.width, width);
    const auto rows = AreaTaps(source.height, height);
    std::vector<double> line((std::size_t)width * 3);
    for (int y = 0; y < height; ++y) {
        std::fill(line.begin(), line.end(), 0.0);
        double rowWeight = 0;
        for (const Tap& r : rows[y]) {
            rowWeight += r.weight;
            const std::uint8_t* src = source.rgb.data() + (std::size_t)r.index * source.width * 3;
            for (int x = 0; x < width; ++x)
                for (const Tap& c : cols[x]) {
                    const std::uint8_t* p = src + (std::size_t)c.index * 3;
                    const double w = r.weight * c.weight;
                    line[3 * x] += w * p[0];
                    line[3 * x + 1] += w * p[1];
                    line[3 * x + 2] += w * p[2];
                }
        }
        for (int x = 0; x < width; ++x) {
            double colWeight = 0;
            for (const Tap& c : cols[x])
                colWeight += c.weight;
            // Dividing by the weights really added makes this an average: an evenly coloured area
            // keeps its colour, whatever its weights sum to.
            const double total = rowWeight * colWeight;
            for (int k = 0; k < 3; ++k)
                out.rgb[((std::size_t)y * width + x) * 3 + k] =
                    (std::uint8_t)std::clamp((int)std::lround(line[3 * x + k] / total), 0, 255);
        }
    }
    return out;
}

std::vector<std::uint8_t> BitmapToDib(const ScreenBitmap& bitmap, std::uint32_t compression)
{
    if (compression == BI_BITFIELDS)
        return {};
    // The screen's pictures can only be read uncompressed.
    if (compression != BI_RGB || bitmap.width <= 0 || bitmap.height <= 0)
        return {};
    BITMAPINFOHEADER info;
    info.biWidth = bitmap.width;
    info.biHeight = bitmap.height;
    info.biPlanes = 1;
    info.biBitCount = (std::uint16_t)(bitmap.bitsPerPixel * bitmap.planes);
    info.biCompression = compression;
    // Only 32-bit bitmaps with enough pixels for their sides pass, since the copy below takes one
    // 32-bit number per pixel.
    if (info.biBitCount != 32 ||
        bitmap.pixels.size() < (std::size_t)bitmap.width * bitmap.height)
        return {};
    const std::size_t stride = (std::size_t)BmpStride(bitmap.width, info.biBitCount);
    info.biSizeImage = (std::uint32_t)(stride * bitmap.height);

    std::vector<std::uint8_t> dib(sizeof info + info.biSizeImage, 0);
    std::memcpy(dib.data(), &info, sizeof info);
    for (int y = 0; y < bitmap.height; ++y) {
        const std::uint32_t* in = bitmap.pixels.data() + (std::size_t)y * bitmap.width;
        std::uint8_t* out = dib.data() + sizeof info + stride * (bitmap.height - 1 - y);
        for (int x = 0; x < bitmap.width; ++x) {
            // The unused top byte is cleared, so whatever the bitmap holds there does not reach
            // the file.
            const std::uint32_t c = in[x] & 0x00FFFFFF;
            std::memcpy(out + 4 * x, &c, 4);
        }
    }
    return dib;
}

bool SaveDibAsBmp(const std::string& target, const std::vector<std::uint8_t>& dib)
{
    std::string intermediate = target;
    // Cuts the last four characters, whatever they are, so "menu.bmp" goes through "menu_32.bmp".
    // A file already under that name is replaced and then removed.
    if (intermediate.size() >= 4)
        intermediate.resize(intermediate.size() - 4);
    intermediate += "_32.bmp";
    bool ok = WriteBmpFile(intermediate, dib);
    if (ok)
        ok = ConvertBmpDepth(intermediate, target, 24, nullptr) == 1;
    // Removed after success and failure alike; only the 24-bit target is meant to stay.
    std::remove(intermediate.c_str());
    return ok;
}

// ---- the depth converter ----

std::uint32_t ReadPixel(const BmpInfo& info, int row, int x, const std::uint8_t* rows)
{
    const BITMAPINFOHEADER& h = info.header;
    // Rows are counted in stored order from the start of the buffer, not from the top of the
    // picture.
    const std::uint8_t* line = rows + RowLength(h) * (std::size_t)row;
    return DecodeBmpPixel(line, x, h.biBitCount, reinterpret_cast<const std::uint8_t*>(info.colours.data()),
                          info.colours.size());
}

void WriteIndexedPixel(const BITMAPINFOHEADER& h, int row, int x, std::uint8_t* rows, int index)
{
    std::uint8_t* line = rows + RowLength(h) * (std::size_t)row;
    // The leftmost pixel sits in the highest bits: at 1 bit, x = 10 is bit 5 of byte 1; at 4 bits,
    // x = 3 is the low half of byte 1. The 4-bit case only adds bits, so the row must be zeroed
    // beforehand.
    switch (h.biBitCount) {
    case 1:
        if (index & 1)
            line[x / 8] |= (std::uint8_t)(1 << (7 - x % 8));
        else
            line[x / 8] &= (std::uint8_t)~(1 << (7 - x % 8));
        break;
    case 4: line[x / 2] |= (std::uint8_t)((index & 15) << (x % 2 ? 0 : 4)); break;
    case 8: line[x] = (std::uint8_t)index; break;
    default: break;
    }
}

void WriteRgbPixel(const BITMAPINFOHEADER& h, int row, int x, std::uint8_t* rows, std::uint32_t colour)
{
    std::uint8_t* line = rows + RowLength(h) * (std::size_t)row;
    const unsigned blue = colour & 0xFF, green = (colour >> 8) & 0xFF, red = (colour >> 16) & 0xFF;
    switch (h.biBitCount) {
    case 16: {
        // Five bits per colour, red highest: red 255, green 128, blue 8 become 31, 16 and 1,
        // together 0x7E01, stored as 01 7E. The low three bits of each are lost.
        const unsigned v = (blue >> 3) | ((green >> 3) << 5) | ((red >> 3) << 10);
        line[2 * x] = (std::uint8_t)(v & 0xFF);
        line[2 * x + 1] = (std::uint8_t)(v >> 8);
        break;
    }
    case 24:
        line[3 * x] = (std::uint8_t)blue, line[3 * x + 1] = (std::uint8_t)green, line[3 * x + 2] = (std::uint8_t)red;
        break;
    case 32: {
        const std::uint32_t v = colour & 0x00FFFFFF;
        std::memcpy(line + 4 * x, &v, 4);
        break;
    }
    default: break;
    }
}

// Adds colours not yet in the palette in order of appearance and returns how many it holds, -1 for
// compressed pixels, or -2 when one more colour does not fit. Entries already there never move, so
// indexes written for earlier rows stay valid.
int AddRowColoursToPalette(const BmpInfo& source, const std::uint8_t* rows, int first, int count,
                           RGBQUAD* palette, std::uint16_t capacity, std::uint16_t& filled)
{
    if (source.header.biCompression != BI_RGB)
        return -1;
    for (int row = first; row < first + count; ++row)
        for (int x = 0; x < source.header.biWidth; ++x) {
            const std::uint32_t colour = ReadPixel(source, row, x, rows);
            bool known = false;
            for (int i = 0; i < filled && !known; ++i)
                known = SameRgb(palette[i], colour);
            if (known)
                continue;
            if (filled == capacity)
                return -2;
            palette[filled] = RGBQUAD{(std::uint8_t)(colour & 0xFF), (std::uint8_t)((colour >> 8) & 0xFF),
                                      (std::uint8_t)((colour >> 16) & 0xFF), (std::uint8_t)(colour >> 24)};
            ++filled;
        }
    return filled;
}

// Returns 1 when the target is complete and 0 otherwise. Colours are never reduced to fit a
// palette: a picture of 17 colours cannot become a 4-bit one and fails. The progress may be null.
int ConvertBmpDepth(const std::string& sourcePath, const std::string& targetPath, std::uint16_t bits,
                    CBmpProgress* progress)
{
    std::string why;
    File source(OpenRegularStream(sourcePath, why));
    if (!source) {
        if (!IsNoSuchFile(why))
            LogRefusedFile(sourcePath, why);
        return 0;
    }
    // The range is the file's length in bytes and the position is how far it has been read; the
    // stream must be back at the start before the headers are read.
    if (progress) {
        std::fseek(source.get(), 0, SEEK_END);
        progress->SetRange(0, (int)FilePos(source.get()));
        std::fseek(source.get(), 0, SEEK_SET);
        progress->SetPos(0);
    }
    auto showPos = [&] {
        if (progress)
            progress->SetPos((int)FilePos(source.get()));
    };
    const bool paletted = bits <= 8;

    BITMAPFILEHEADER fileHeader;
    if (!ReadExact(source.get(), &fileHeader, sizeof fileHeader))
        return 0;
    showPos();
    BmpInfo src;
    struct stat st {};
    if (!ReadExact(source.get(), &src.header, sizeof src.header) || ::fstat(fileno(source.get()), &st) != 0)
        return 0;
    BmpLayout layout;
    // The target depth is checked as well, since it is used as a shift for the palette size below.
    if (!IsBmpDepth(bits) || !CheckBmpHeaders(fileHeader, src.header, (std::uint64_t)st.st_size, layout).empty())
        return 0;
    // Everything between the file header and the pixels. Reading it to its end leaves the stream
    // at bfOffBits, so the rows follow without a seek.
    std::vector<std::uint8_t> head(fileHeader.bfOffBits - sizeof fileHeader);
    std::memcpy(head.data(), &src.header, sizeof src.header);
    if (!ReadExact(source.get(), head.data() + sizeof src.header, head.size() - sizeof src.header))
        return 0;
    showPos();
    // A reference, so it also shows the biSizeImage set on the next line.
    const BITMAPINFOHEADER& sh = src.header;
    // The rows are read by their stored length, whatever padding biSizeImage counts.
    src.header.biSizeImage = (std::uint32_t)(layout.stride * layout.height);
    src.colours.resize(layout.tableEntries);
    if (!src.colours.empty())
        std::memcpy(src.colours.data(), head.data() + sh.biSize, src.colours.size() * 4);
    const std::size_t sourceRow = layout.stride;
    const int rows = layout.height;

    // The target is made beside its name and takes the name only when it is complete.
    const std::string part = PartFileName(targetPath);
    File target(std::fopen(part.c_str(), "wb"));
    if (!target)
        return 0;
    // For failures once the part file exists: it is closed, then removed, and a target already
    // there is left alone.
    auto fail = [&] {
        target.reset();
        std::remove(part.c_str());
        return 0;
    };

    const int capacity = paletted ? 1 << bits : 0;
    // Width and signed height are kept, so rows can be written in the order they are read,
    // top-down or bottom-up. The size is set back to 40 because the extra fields of a later header
    // are not written.
    BITMAPINFOHEADER th = sh;
    th.biSize = sizeof(BITMAPINFOHEADER);
    th.biBitCount = bits;
    th.biClrUsed = th.biClrImportant = (std::uint32_t)capacity;
    th.biSizeImage = (std::uint32_t)((((long long)sh.biWidth * bits + 31) / 8) & ~3LL) * (std::uint32_t)rows;
    // Entries that no colour takes stay white in the finished file.
    std::vector<RGBQUAD> palette(capacity, RGBQUAD{255, 255, 255, 0});

    BITMAPFILEHEADER tf = fileHeader;
    tf.bfOffBits = (std::uint32_t)(sizeof tf + th.biSize + 4 * th.biClrUsed);
    tf.bfSize = tf.bfOffBits + th.biSizeImage;
    // The palette is still blank here; writing it now reserves its room, so the rows land at
    // bfOffBits. The real colours go over it after the last row.
    if (!WriteExact(target.get(), &tf, sizeof tf) || !WriteExact(target.get(), &th, sizeof th) ||
        !WriteExact(target.get(), palette.data(), palette.size() * 4))
        return fail();

    const std::size_t targetRow = RowLength(th);
    std::vector<std::uint8_t> in(sourceRow * kRowsPerStep), out(targetRow * kRowsPerStep);
    std::uint16_t filled = 0;
    for (int done = 0; done < rows;) {
        const int count = std::min(kRowsPerStep, rows - done);
        if (!ReadExact(source.get(), in.data(), sourceRow * count))
            return fail();
        showPos();
        // The colours of the whole step are collected before its pixels are written, so the index
        // search below finds each of them.
        if (paletted && AddRowColoursToPalette(src, in.data(), 0, count, palette.data(), (std::uint16_t)capacity, filled) < 0)
            return fail();
        // Clears the previous step's pixels, which 4-bit writing would otherwise mix with the new
        // ones, and keeps the row padding zero.
        std::fill(out.begin(), out.begin() + targetRow * count, 0);
        for (int row = 0; row < count; ++row)
            for (int x = 0; x < sh.biWidth; ++x) {
                const std::uint32_t colour = ReadPixel(src, row, x, in.data());
                if (paletted) {
                    int index = 0;
                    while (index < filled && !SameRgb(palette[index], colour))
                        ++index;
                    WriteIndexedPixel(th, row, x, out.data(), index);
                } else {
                    WriteRgbPixel(th, row, x, out.data(), colour);
                }
            }
        if (!WriteExact(target.get(), out.data(), targetRow * count))
            return fail();
        done += count;
    }
    if (paletted) {
        // Back to the place just after both headers, where the blank palette was written.
        if (std::fseek(target.get(), (long)(sizeof tf + th.biSize), SEEK_SET) != 0 ||
            !WriteExact(target.get(), palette.data(), palette.size() * 4))
            return fail();
    }
    // Buffered data may meet a full disk only now, so this is checked before the part file may
    // take the target's name.
    if (std::fflush(target.get()) != 0)
        return fail();
    target.reset();
    source.reset();
    if (!CommitPartFile(part, targetPath))
        return 0;
    if (progress)
        progress->SetPos(0);
    return 1;
}

// ---- the thumbnail maker ----

bool MakeThumbnailFile(const std::string& source, int width, int height, const std::string& target)
{
    RgbPicture picture;
    // The source is loaded before the sizes are looked at, so a refused file is logged even when
    // the wanted size is not usable.
    if (!LoadBmpPicture(source, picture) || width <= 0 || height <= 0)
        return false;
    const RgbPicture scaled = ScaleHalftone(picture, width, height);
    ScreenBitmap screen;
    screen.width = width;
    screen.height = height;
    screen.pixels.resize((std::size_t)width * height);
    for (std::size_t i = 0; i < screen.pixels.size(); ++i)
        screen.pixels[i] = BmpColour(scaled.rgb[3 * i], scaled.rgb[3 * i + 1], scaled.rgb[3 * i + 2]);
    // Empty when the bitmap is not of the 32-bit kind BitmapToDib takes; then no file is written.
    const std::vector<std::uint8_t> dib = BitmapToDib(screen, BI_RGB);
    if (dib.empty())
        return false;
    return SaveDibAsBmp(target, dib);
}
