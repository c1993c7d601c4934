/*
 * Reads, writes, scales and converts uncompressed Windows bitmaps. A picture takes one of three
 * forms: RgbPicture with rows top-down and bytes red first, a packed DIB (info header, then
 * bottom-up rows) in memory, or a BMP file. Thumbnail making runs through most of it: the file is
 * loaded to RGB, averaged down, packed as a 32-bit DIB, written to an intermediate file and
 * converted to 24 bits. The depth converter works separately on files, a block of rows at a time,
 * and its pixel helpers find rows through the header's biSizeImage, so that field must be right
 * before they are called.
 */
#include "engine/BmpFile.h"
#include "engine/RegularFile.h"
#include "engine/SafeFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Rows the depth converter holds in memory at once; its buffers grow with the row length, not with
// the picture's height.
constexpr int kRowsPerStep = 100;

// Closes the stream when its owner goes out of scope, so early returns need no cleanup. The result
// of fclose is dropped here, which is why ConvertBmpDepth flushes and checks explicitly before it
// commits.
struct FileCloser {
    void operator()(std::FILE* f) const
    {
        if (f)
            std::fclose(f);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A short read counts as failure. Size 0 succeeds without touching the pointer, since an empty
// vector's data() may be null.
bool ReadExact(std::FILE* f, void* data, std::size_t size)
{
    return size == 0 || std::fread(data, 1, size, f) == size;
}

// Size 0 succeeds at once; ConvertBmpDepth relies on this when a target above 8 bits has no
// palette to write.
bool WriteExact(std::FILE* f, const void* data, std::size_t size)
{
    return size == 0 || std::fwrite(data, 1, size, f) == size;
}

// Row length the pixel routines use: the header's biSizeImage over its biHeight.
std::size_t RowLength(const BITMAPINFOHEADER& h)
{
    // A zero or negative height gives 0 instead of a division by zero.
    return h.biHeight > 0 ? h.biSizeImage / (std::uint32_t)h.biHeight : 0;
}

// Compares blue, green and red only. The top byte of the colour and rgbReserved are ignored, so
// entries differing just there count as the same colour.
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

// Bytes per row, rounded up to a multiple of four as BMP rows require. For 5 pixels at 24 bits:
// 120 + 31 = 151, 151 / 32 = 4, times 4 is 16, so 15 bytes of pixels and one of padding. The
// product is taken in long long so a large width cannot overflow int.
int BmpStride(int width, int bits)
{
    return (int)((((long long)width * bits + 31) / 32) * 4);
}

// Number of colour table entries that follow the header. Above 8 bits there is no table. Otherwise
// it is the full 2^bits unless biClrUsed names a smaller, non-zero count: a 4-bit header gives 16
// for biClrUsed 0, and 10 for biClrUsed 10.
int DibColourEntries(const BITMAPINFOHEADER& header)
{
    if (header.biBitCount > 8)
        return 0;
    const int full = 1 << header.biBitCount;
    if (header.biClrUsed != 0 && (int)header.biClrUsed < full)
        return (int)header.biClrUsed;
    return full;
}

// Puts a file header in front of a packed DIB and hands both pieces to WriteFileReplacing. The DIB
// must begin with its info header, because the pixel offset is worked out from that header's
// biSize and colour table; anything shorter than the header is refused.
bool WriteBmpFile(const std::string& path, const std::vector<std::uint8_t>& dib)
{
    if (dib.size() < sizeof(BITMAPINFOHEADER))
        return false;
    BITMAPINFOHEADER info;
    std::memcpy(&info, dib.data(), sizeof info);
    BITMAPFILEHEADER file;
    file.bfSize = (std::uint32_t)(sizeof file + dib.size());
    file.bfOffBits = (std::uint32_t)(sizeof file + info.biSize + 4 * DibColourEntries(info));

    return WriteFileReplacing(path, {std::string_view((const char*)&file, sizeof file),
                                     std::string_view((const char*)dib.data(), dib.size())});
}

// Decodes a BMP of 1, 4, 8, 16, 24 or 32 bits into top-down RGB. The picture is filled in only
// after the checks and reads have passed, so a false return leaves the caller's picture as it was.
bool LoadBmpPicture(const std::string& path, RgbPicture& picture)
{
    std::string why;
    File in(OpenRegularStream(path, why));
    if (!in) {
        // A file that isn't there is an ordinary failure and stays quiet; other reasons for
        // refusal are logged.
        if (!IsNoSuchFile(why))
            LogRefusedFile(path, why);
        return false;
    }
    BITMAPFILEHEADER file;
    BITMAPINFOHEADER info;
    if (!ReadExact(in.get(), &file, sizeof file) || !ReadExact(in.get(), &info, sizeof info))
        return false;
    if (file.bfType != 0x4D42 || info.biSize < sizeof info || info.biCompression != BI_RGB || info.biWidth <= 0 ||
        info.biHeight == 0 || info.biWidth > 1 << 15 || std::abs((long long)info.biHeight) > 1 << 15)
        return false;
    const int bpp = info.biBitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return false;
    const int width = info.biWidth;
    // A negative height means the rows are stored top-down. Widening before abs matters because
    // the lowest int has no positive counterpart.
    const int height = (int)std::abs((long long)info.biHeight);
    const std::size_t stride = (std::size_t)BmpStride(width, bpp);
    // Only what the headers say the picture takes is read, whatever else the file holds.
    if (file.bfOffBits < sizeof file + sizeof info || file.bfOffBits > (1u << 20))
        return false;
    struct stat st {};
    // The size is checked against the real file before the buffer is allocated, so a small file
    // whose header claims 32768 by 32768 pixels is turned down without asking for gigabytes.
    const std::size_t needed = file.bfOffBits + stride * height;
    if (::fstat(fileno(in.get()), &st) != 0 || (std::uint64_t)st.st_size < needed)
        return false;
    // The buffer mirrors the file from offset 0, with the two headers already read copied back in,
    // so file offsets such as bfOffBits index it directly.
    std::vector<std::uint8_t> bytes(needed);
    std::memcpy(bytes.data(), &file, sizeof file);
    std::memcpy(bytes.data() + sizeof file, &info, sizeof info);
    if (!ReadExact(in.get(), bytes.data() + sizeof file + sizeof info, bytes.size() - sizeof file - sizeof info))
        return false;

    std::vector<RGBQUAD> table;
    if (bpp <= 8) {
        const std::size_t tableStart = sizeof file + info.biSize;
        // The table may use only the space between the end of the info header and the pixels. With
        // headers ending at 54 and pixels at 118 there is room for 16 entries. If biSize reaches
        // to or past the pixels, room is 0 and the table stays empty.
        const std::size_t room = file.bfOffBits > tableStart ? (file.bfOffBits - tableStart) / 4 : 0;
        const std::size_t entries = std::min<std::size_t>(room, (std::size_t)DibColourEntries(info));
        table.resize(entries);
        if (entries)
            std::memcpy(table.data(), bytes.data() + tableStart, entries * 4);
    }

    picture.width = width;
    picture.height = height;
    picture.rgb.assign((std::size_t)width * height * 3, 0);
    for (int y = 0; y < height; ++y) {
        // Output rows run top-down, so a bottom-up file is read from its end: with height 10,
        // output row 0 comes from stored row 9.
        const int stored = info.biHeight > 0 ? height - 1 - y : y;
        const std::uint8_t* row = bytes.data() + file.bfOffBits + stride * stored;
        std::uint8_t* out = picture.rgb.data() + (std::size_t)y * width * 3;
        for (int x = 0; x < width; ++x, out += 3) {
            // Stays -1 for depths that hold colours directly, which skips the table lookup below.
            // An index beyond the table also skips it and leaves the pixel black from the assign
            // above.
            int index = -1;
            switch (bpp) {
            // The leftmost pixel sits in the highest bit: x = 10 reads byte 1 shifted right by 5.
            case 1: index = (row[x / 8] >> (7 - x % 8)) & 1; break;
            // Even x takes the high half of the byte, odd x the low half.
            case 4: index = (row[x / 2] >> (x % 2 ? 0 : 4)) & 15; break;
            case 8: index = row[x]; break;
            case 16: {
                const unsigned v = row[2 * x] | (row[2 * x + 1] << 8);
                // Five bits per channel, moved to the top of the byte with the low three bits left
                // zero, so full intensity comes out as 248, not 255.
                out[0] = (std::uint8_t)(((v >> 10) & 31) << 3);
                out[1] = (std::uint8_t)(((v >> 5) & 31) << 3);
                out[2] = (std::uint8_t)((v & 31) << 3);
                break;
            }
            case 24:
                // Files store blue first; the picture wants red first.
                out[0] = row[3 * x + 2], out[1] = row[3 * x + 1], out[2] = row[3 * x];
                break;
            case 32:
                out[0] = row[4 * x + 2], out[1] = row[4 * x + 1], out[2] = row[4 * x];
                break;
            }
            if (index >= 0 && index < (int)table.size()) {
                out[0] = table[index].rgbRed;
                out[1] = table[index].rgbGreen;
                out[2] = table[index].rgbBlue;
            }
        }
    }
    return true;
}

// Packs a picture as a 24-bit DIB, turning the rows bottom-up and the bytes blue first. Row
// padding stays zero from the vector's fill. The picture's rgb must hold width * height * 3 bytes,
// as nothing here checks it.
std::vector<std::uint8_t> MakePackedDib24(const RgbPicture& picture)
{
    BITMAPINFOHEADER info;
    info.biWidth = picture.width;
    info.biHeight = picture.height;
    info.biBitCount = 24;
    const std::size_t stride = (std::size_t)BmpStride(picture.width, 24);
    info.biSizeImage = (std::uint32_t)(stride * picture.height);
    std::vector<std::uint8_t> dib(sizeof info + info.biSizeImage, 0);
    std::memcpy(dib.data(), &info, sizeof info);
    for (int y = 0; y < picture.height; ++y) {
        const std::uint8_t* in = picture.rgb.data() + (std::size_t)y * picture.width * 3;
        std::uint8_t* out = dib.data() + sizeof info + stride * (picture.height - 1 - y);
        for (int x = 0; x < picture.width; ++x, in += 3, out += 3)
            out[0] = in[2], out[1] = in[1], out[2] = in[0];
    }
    return dib;
}

namespace {

// One source position and its share of a target position, measured in source pixels: 1.0 is a
// whole pixel, 0.5 half of one.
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
        const double from = t * scale;
        const double to = std::max(from + 1e-9, (t + 1) * scale);
        if (to - from < 1.0) {
            // Enlarging: the one source pixel under the target pixel's centre.
            const int s = std::clamp((int)((from + to) / 2), 0, source - 1);
            taps[t].push_back({s, 1.0});
            continue;
        }
        for (int s = (int)std::floor(from); s < (int)std::ceil(to) && s < source; ++s) {
            const double w = std::min<double>(to, s + 1) - std::max<double>(from, s);
            // Drops slivers that come from floating-point rounding at a pixel border.
            if (w > 1e-9)
                taps[t].push_back({s, w});
        }
    }
    return taps;
}

} // namespace

// Averages the source area under each target pixel. An axis that shrinks is averaged while one
// that grows repeats pixels, and the two can be mixed. If a size is zero or negative, the result
// is an empty picture.
RgbPicture ScaleHalftone(const RgbPicture& source, int width, int height)
{
    RgbPicture out;
    if (width <= 0 || height <= 0 || source.width <= 0 || source.height <= 0)
        return out;
    out.width = width;
    out.height = height;
    out.rgb.assign((std::size_t)width * height * 3, 0);
    const auto cols = AreaTaps(source.width, width);
    const auto rows = AreaTaps(source.height, height);
    // Running sums for one target row, kept as doubles so rounding happens once, at the end.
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
            // Each sample was weighted by row weight times column weight, so the sum of all
            // weights is the product of the two totals. Dividing by it gives the average whether
            // the axis taps add up to 1 or to the scale.
            const double total = rowWeight * colWeight;
            for (int k = 0; k < 3; ++k)
                out.rgb[((std::size_t)y * width + x) * 3 + k] =
                    (std::uint8_t)std::clamp((int)std::lround(line[3 * x + k] / total), 0, 255);
        }
    }
    return out;
}

// Packs a 32-bit screen bitmap as a bottom-up DIB. An empty vector means refusal: another
// compression, a size that isn't positive, a depth other than 32, or fewer pixels than width *
// height.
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
    // The depth is the bits of all planes together, so 32 bits in one plane passes the check below
    // and 24 does not.
    info.biBitCount = (std::uint16_t)(bitmap.bitsPerPixel * bitmap.planes);
    info.biCompression = compression;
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
            // The fourth byte is unused in this form and is written as zero.
            const std::uint32_t c = in[x] & 0x00FFFFFF;
            std::memcpy(out + 4 * x, &c, 4);
        }
    }
    return dib;
}

// Saves a DIB as a 24-bit BMP by way of a second file. The target's last four characters are cut
// and a suffix added: "shot.bmp" goes through "shot_32.bmp". ConvertBmpDepth then reads that file
// and produces the target.
bool SaveDibAsBmp(const std::string& target, const std::vector<std::uint8_t>& dib)
{
    std::string intermediate = target;
    if (intermediate.size() >= 4)
        intermediate.resize(intermediate.size() - 4);
    intermediate += "_32.bmp";
    bool ok = WriteBmpFile(intermediate, dib);
    if (ok)
        ok = ConvertBmpDepth(intermediate, target, 24, nullptr) == 1;
    // Done on success and failure alike, so the intermediate is not left behind.
    std::remove(intermediate.c_str());
    return ok;
}

// ---- the depth converter ----

std::uint32_t ReadPixel(const BmpInfo& info, int row, int x, const std::uint8_t* rows)
{
    const BITMAPINFOHEADER& h = info.header;
    const std::uint8_t* line = rows + RowLength(h) * (std::size_t)row;
    auto tableColour = [&info](int index) -> std::uint32_t {
        if (index < 0 || index >= (int)info.colours.size())
            return 0;
        const RGBQUAD& q = info.colours[index];
        return (std::uint32_t)q.rgbBlue | ((std::uint32_t)q.rgbGreen << 8) | ((std::uint32_t)q.rgbRed << 16) |
               ((std::uint32_t)q.rgbReserved << 24);
    };
    switch (h.biBitCount) {
    case 1: return tableColour((line[x / 8] >> (7 - x % 8)) & 1);
    case 4: return tableColour((line[x / 2] >> (x % 2 ? 0 : 4)) & 15);
    case 8: return tableColour(line[x]);
    case 16: {
        const unsigned v = line[2 * x] | (line[2 * x + 1] << 8);
        return BmpColour(((v >> 10) & 31) << 3, ((v >> 5) & 31) << 3, (v & 31) << 3);
    }
    case 24: return BmpColour(line[3 * x + 2], line[3 * x + 1], line[3 * x]);
    case 32: {
        std::uint32_t v;
        std::memcpy(&v, line + 4 * x, 4);
        return v & 0x00FFFFFF;
    }
    default: return 0;
    }
}

// Stores a palette index at 1, 4 or 8 bits; other depths are left untouched. Rows are counted
// within the block, as in ReadPixel.
void WriteIndexedPixel(const BITMAPINFOHEADER& h, int row, int x, std::uint8_t* rows, int index)
{
    std::uint8_t* line = rows + RowLength(h) * (std::size_t)row;
    switch (h.biBitCount) {
    case 1:
        if (index & 1)
            line[x / 8] |= (std::uint8_t)(1 << (7 - x % 8));
        else
            line[x / 8] &= (std::uint8_t)~(1 << (7 - x % 8));
        break;
    // This ORs into the byte that two pixels share, so the block must be zeroed beforehand. The
    // 1-bit case clears its bit itself and the 8-bit case overwrites.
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
        // The low three bits of each channel are lost: pure red 255 becomes 31 << 10, or 0x7C00,
        // stored low byte first.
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

// Appends each colour not yet in the palette, in order of first appearance. The count lives in
// filled, which the caller carries from block to block, so earlier entries keep their index.
// Returns that count, -1 for a compressed source, or -2 when a new colour finds the palette full;
// colours added before that point remain.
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

// Rewrites a BMP at another depth, returning 1 on success and 0 on failure. For 8 bits or fewer
// the palette is built from the exact colours met, so a picture with more than 2^bits different
// colours fails and is not approximated. A null progress is allowed.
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
    if (progress) {
        std::fseek(source.get(), 0, SEEK_END);
        // The range is the source's length in bytes, so the stream position can serve directly as
        // the progress value.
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
    if (fileHeader.bfType != 0x4D42 || fileHeader.bfOffBits < sizeof fileHeader + sizeof(BITMAPINFOHEADER) ||
        fileHeader.bfOffBits > (1u << 20))
        return 0;
    // Holds the info header and whatever lies before the pixels. Reading it whole leaves the
    // stream at the first stored row, so the loop below can read on without seeking.
    std::vector<std::uint8_t> head(fileHeader.bfOffBits - sizeof fileHeader);
    if (!ReadExact(source.get(), head.data(), head.size()))
        return 0;
    showPos();
    BmpInfo src;
    std::memcpy(&src.header, head.data(), sizeof src.header);
    const BITMAPINFOHEADER& sh = src.header;
    if (sh.biCompression != BI_RGB)
        return 0;
    // Only the forms the program writes itself: a 40-byte or longer header, rows bottom-up.
    if (sh.biSize < sizeof(BITMAPINFOHEADER) || sh.biSize > head.size() || sh.biWidth <= 0 || sh.biHeight <= 0 ||
        sh.biWidth > 1 << 15 || sh.biHeight > 1 << 15)
        return 0;
    // Uncompressed files may leave this zero, which would make RowLength 0. The field is changed
    // in src itself, so both sh and ReadPixel see the filled-in value.
    if (src.header.biSizeImage == 0)
        src.header.biSizeImage = (std::uint32_t)BmpStride(sh.biWidth, sh.biBitCount) * (std::uint32_t)sh.biHeight;
    // Sized by the space available before the pixels, at most 256 entries, and not by biClrUsed.
    const std::size_t tableEntries = std::min<std::size_t>((head.size() - sh.biSize) / 4, 256);
    src.colours.resize(tableEntries);
    if (tableEntries)
        std::memcpy(src.colours.data(), head.data() + sh.biSize, tableEntries * 4);
    const std::size_t sourceRow = RowLength(sh);
    // Rows longer than needed are accepted, but a shorter one would let ReadPixel run past the end
    // of its row.
    if (sourceRow < (std::size_t)BmpStride(sh.biWidth, std::min<int>(sh.biBitCount, 32)))
        return 0;

    // The target is made beside its name and takes the name only when it is complete.
    const std::string part = PartFileName(targetPath);
    File target(std::fopen(part.c_str(), "wb"));
    if (!target)
        return 0;
    // Closes and deletes the unfinished part file; the 0 it returns becomes the converter's own
    // result.
    auto fail = [&] {
        target.reset();
        std::remove(part.c_str());
        return 0;
    };

    const int capacity = paletted ? 1 << bits : 0;
    // Starts as a copy so size and resolution carry over; the fields that depend on depth are
    // replaced below.
    BITMAPINFOHEADER th = sh;
    th.biSize = sizeof(BITMAPINFOHEADER);
    th.biBitCount = bits;
    th.biClrUsed = th.biClrImportant = (std::uint32_t)capacity;
    // The same padding as BmpStride by another route: 5 pixels at 24 bits give 151 / 8 = 18, and
    // clearing the low two bits leaves 16.
    th.biSizeImage = (std::uint32_t)((((long long)sh.biWidth * bits + 31) / 8) & ~3LL) * (std::uint32_t)sh.biHeight;
    // Entries that no colour claims stay white. The palette is first written in this state to hold
    // its place in the file, since the colours aren't known until every row has been read.
    std::vector<RGBQUAD> palette(capacity, RGBQUAD{255, 255, 255, 0});

    BITMAPFILEHEADER tf = fileHeader;
    tf.bfOffBits = (std::uint32_t)(sizeof tf + th.biSize + 4 * th.biClrUsed);
    tf.bfSize = tf.bfOffBits + th.biSizeImage;
    if (!WriteExact(target.get(), &tf, sizeof tf) || !WriteExact(target.get(), &th, sizeof th) ||
        !WriteExact(target.get(), palette.data(), palette.size() * 4))
        return fail();

    const std::size_t targetRow = RowLength(th);
    std::vector<std::uint8_t> in(sourceRow * kRowsPerStep), out(targetRow * kRowsPerStep);
    std::uint16_t filled = 0;
    for (int done = 0; done < sh.biHeight;) {
        const int count = std::min(kRowsPerStep, sh.biHeight - done);
        if (!ReadExact(source.get(), in.data(), sourceRow * count))
            return fail();
        showPos();
        // The block's colours must be in the palette before its pixels are turned into indexes.
        // Blocks already written stay valid because entries are only appended.
        if (paletted && AddRowColoursToPalette(src, in.data(), 0, count, palette.data(), (std::uint16_t)capacity, filled) < 0)
            return fail();
        // Needed for 4-bit pixels, which are ORed in, and it keeps the row padding zero.
        std::fill(out.begin(), out.begin() + targetRow * count, 0);
        for (int row = 0; row < count; ++row)
            for (int x = 0; x < sh.biWidth; ++x) {
                const std::uint32_t colour = ReadPixel(src, row, x, in.data());
                if (paletted) {
                    int index = 0;
                    // The search finds a match, as this block's colours were added just above.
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
        // Goes back over the placeholder, just after the two headers, with the finished palette.
        if (std::fseek(target.get(), (long)(sizeof tf + th.biSize), SEEK_SET) != 0 ||
            !WriteExact(target.get(), palette.data(), palette.size() * 4))
            return fail();
    }
    // Buffered data may fail to reach the disk only now, so this is checked while the old target
    // is still in place.
    if (std::fflush(target.get()) != 0)
        return fail();
    // Both streams are closed before the part file takes the target's name.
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
    if (!LoadBmpPicture(source, picture) || width <= 0 || height <= 0)
        return false;
    const RgbPicture scaled = ScaleHalftone(picture, width, height);
    ScreenBitmap screen;
    screen.width = width;
    screen.height = height;
    // One value per pixel in the same top-down order as the scaled picture, so a single index
    // walks both; BitmapToDib does the flip.
    screen.pixels.resize((std::size_t)width * height);
    for (std::size_t i = 0; i < screen.pixels.size(); ++i)
        screen.pixels[i] = BmpColour(scaled.rgb[3 * i], scaled.rgb[3 * i + 1], scaled.rgb[3 * i + 2]);
    const std::vector<std::uint8_t> dib = BitmapToDib(screen, BI_RGB);
    if (dib.empty())
        return false;
    return SaveDibAsBmp(target, dib);
}
