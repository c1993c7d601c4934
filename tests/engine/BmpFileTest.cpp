// BMP files: the depth converter with its palette building, the 24-bit save by way of an
// intermediate file, the halftone thumbnail maker and the reader.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include <sys/stat.h>

#include "engine/pictures/BmpFile.h"
#include "engine/Utilities.h"
#include "support/BmpFields.h"
#include "support/GuardedRun.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

// A BMP file read back for checking. The bytes member keeps the whole file, headers included, so
// bfOffBits can be used as an index into it without adjustment.
struct Parsed {
    BITMAPFILEHEADER file;
    BITMAPINFOHEADER info;
    std::vector<RGBQUAD> colours;
    std::string bytes;
};

// Expects a 40-byte info header straight after the 14-byte file header, with the colour table
// filling the gap up to the pixels. The number of table entries is taken from that gap and not
// from biClrUsed, so a test can compare the two independently.
Parsed Parse(const std::string& path)
{
    Parsed p;
    p.bytes = ReadWholeFile(path);
    // A fatal ASSERT cannot be used in a function that returns a value. This check only records
    // the failure, so the early return below is what keeps the copies inside the buffer.
    EXPECT_GE(p.bytes.size(), 54u) << path;
    if (p.bytes.size() < 54)
        return p;
    std::memcpy(&p.file, p.bytes.data(), 14);
    std::memcpy(&p.info, p.bytes.data() + 14, 40);
    // For an 8-bit file with bfOffBits 1078 this gives (1078 - 54) / 4 = 256 entries; for a 24-bit
    // file with bfOffBits 54 it gives 0.
    const std::size_t entries = (p.file.bfOffBits - 54) / 4;
    p.colours.resize(entries);
    if (entries > 0) // no table: no buffer to copy into
        std::memcpy(p.colours.data(), p.bytes.data() + 54, entries * 4);
    return p;
}

// A BMP file of the given depth whose pixels come from colour(x, y) (y counted from the
// bottom row, as stored); paletted depths get the table and index(x, y).
void WriteTestBmp(const std::string& path, int width, int height, int bits,
                  const std::function<std::uint32_t(int, int)>& colour, const std::vector<RGBQUAD>& table = {},
                  std::uint32_t compression = BI_RGB)
{
    // Fields not set below, such as biSize and biPlanes, keep whatever BITMAPINFOHEADER
    // initialises them to.
    BITMAPINFOHEADER h;
    h.biWidth = width;
    h.biHeight = height;
    h.biBitCount = (std::uint16_t)bits;
    h.biCompression = compression;
    // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes and are stored
    // in 16.
    const int stride = BmpStride(width, bits);
    h.biSizeImage = (std::uint32_t)(stride * height);
    h.biClrUsed = (std::uint32_t)table.size();
    // The buffer holds info header, table and pixels but no file header; WriteBmpFile puts that in
    // front. Filling it with zeros gives the row padding a fixed value.
    std::vector<std::uint8_t> dib(40 + table.size() * 4 + h.biSizeImage, 0);
    std::memcpy(dib.data(), &h, 40);
    if (!table.empty())
        std::memcpy(dib.data() + 40, table.data(), table.size() * 4);
    std::uint8_t* pixels = dib.data() + 40 + table.size() * 4;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Up to 8 bits the callback's result is a table index, above that it is the colour
            // itself. One callback type therefore serves all depths.
            if (bits <= 8)
                WriteIndexedPixel(h, y, x, pixels, (int)colour(x, y));
            else
                WriteRgbPixel(h, y, x, pixels, colour(x, y));
        }
    // A failure here ends only this helper. The calling test carries on and then fails at its own
    // checks on the file.
    ASSERT_TRUE(WriteBmpFile(path, dib));
}

BmpInfo InfoOf(const Parsed& p)
{
    return BmpInfo{p.info, p.colours};
}

// Here y counts rows as they are stored, so y = 0 is the bottom row of a file with positive
// height. ReadPixel takes the row before the column, the reverse of this function's order.
std::uint32_t PixelOf(const Parsed& p, int x, int y)
{
    return ReadPixel(InfoOf(p), y, x, reinterpret_cast<const std::uint8_t*>(p.bytes.data()) + p.file.bfOffBits);
}

// GoogleTest builds a new fixture for each test, so each one has its own TestEnv. Path only joins
// names under its root and creates nothing.
class BmpFileTest : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return m_env.Root() + "/" + name; }
    TestEnv m_env;
};

TEST_F(BmpFileTest, ThirtyTwoBitsToTwentyFourKeepsEveryPixelAndSizesTheFile)
{
    // The top byte 0xAB has no place in a 24-bit pixel. It is set so that the comparison below,
    // which masks it off, shows it does not leak into the colours.
    auto colour = [](int x, int y) { return BmpColour(x * 3, y * 4, (x + y) & 0xFF) | 0xAB000000u; };
    WriteTestBmp(Path("in.bmp"), 80, 60, 32, colour);
    ASSERT_EQ(ConvertBmpDepth(Path("in.bmp"), Path("out.bmp"), 24, nullptr), 1);
    const Parsed out = Parse(Path("out.bmp"));
    EXPECT_EQ(out.info.biBitCount, 24);
    // 80 pixels of 3 bytes make rows of 240 bytes, already a multiple of 4; 60 rows are 14400
    // bytes, and 54 bytes of headers bring the file to 14454.
    EXPECT_EQ(out.info.biSizeImage, 14400u);
    EXPECT_EQ(FieldsOf(out.file).offBits, 54u);
    EXPECT_EQ(FieldsOf(out.file).size, 14454u);
    EXPECT_EQ(out.bytes.size(), 14454u);
    EXPECT_EQ(out.info.biClrUsed, 0u);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x)
            ASSERT_EQ(PixelOf(out, x, y), colour(x, y) & 0xFFFFFF) << x << "," << y;
    // The converter's working file must be gone once the target is complete.
    EXPECT_FALSE(fs::exists(Path("out.bmp.part")));
}

TEST_F(BmpFileTest, PalettedTargetTakesColoursInOrderOfFirstAppearance)
{
    // Bottom row: blue then red; everything above green. First met: blue, red, green.
    const std::uint32_t blue = BmpColour(0, 0, 255), red = BmpColour(255, 0, 0), green = BmpColour(0, 200, 0);
    auto colour = [&](int x, int y) { return y == 0 ? (x < 3 ? blue : red) : green; };
    WriteTestBmp(Path("in.bmp"), 7, 5, 24, colour);
    ASSERT_EQ(ConvertBmpDepth(Path("in.bmp"), Path("out.bmp"), 8, nullptr), 1);
    const Parsed out = Parse(Path("out.bmp"));
    EXPECT_EQ(out.info.biBitCount, 8);
    // The table is written at full size for the depth although the picture has three colours: 256
    // entries of 4 bytes are the 1024 bytes added to bfOffBits below.
    EXPECT_EQ(out.info.biClrUsed, 256u);
    EXPECT_EQ(out.info.biClrImportant, 256u);
    EXPECT_EQ(FieldsOf(out.file).offBits, 54u + 1024u);
    ASSERT_EQ(out.colours.size(), 256u);
    auto rgb = [](const RGBQUAD& q) { return BmpColour(q.rgbRed, q.rgbGreen, q.rgbBlue); };
    EXPECT_EQ(rgb(out.colours[0]), blue);
    EXPECT_EQ(rgb(out.colours[1]), red);
    EXPECT_EQ(rgb(out.colours[2]), green);
    // Entries that no pixel claimed are filled with white, so the table's content is fully
    // determined.
    for (int i = 3; i < 256; ++i)
        ASSERT_EQ(rgb(out.colours[i]), BmpColour(255, 255, 255)) << i;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            ASSERT_EQ(PixelOf(out, x, y) & 0xFFFFFF, colour(x, y)) << x << "," << y;
}

TEST_F(BmpFileTest, TooManyColoursForThePaletteFailWithoutLeavingATarget)
{
    struct Case {
        int colours;
        int bits;
        int result;
    };
    // Each depth is tried at its limit of 2 to the power of bits, and at one colour more: 256 and
    // 257, 16 and 17, 2 and 3.
    for (const Case& c : {Case{257, 8, 0}, Case{256, 8, 1}, Case{17, 4, 0}, Case{16, 4, 1}, Case{3, 1, 0}, Case{2, 1, 1}}) {
        SCOPED_TRACE(testing::Message() << c.colours << " colours to " << c.bits << " bits");
        // One distinct colour per pixel, on rows of 16.
        const int width = 16, height = (c.colours + 15) / 16;
        auto colour = [&](int x, int y) {
            // The last row may have more pixels than there are colours left, and these repeat the
            // last colour. With 257 colours the height is (257 + 15) / 16 = 17, giving 272 pixels,
            // of which the final 15 are repeats.
            const int n = std::min(y * width + x, c.colours - 1);
            // The number is split over two channels so that it stays distinct past 255: 0 becomes
            // (0, 0, 7) and 256 becomes (0, 1, 7).
            return BmpColour(n & 0xFF, n >> 8, 7);
        };
        // A case that succeeds leaves its target behind, so it has to be removed before the next
        // case can show that a failure creates none.
        fs::remove(Path("out.bmp"));
        WriteTestBmp(Path("in.bmp"), width, height, 24, colour);
        EXPECT_EQ(ConvertBmpDepth(Path("in.bmp"), Path("out.bmp"), (std::uint16_t)c.bits, nullptr), c.result);
        EXPECT_EQ(fs::exists(Path("out.bmp")), c.result == 1);
        EXPECT_FALSE(fs::exists(Path("out.bmp.part")));
    }
}

TEST_F(BmpFileTest, PictureTallerThanOneStepIsConvertedWhole)
{
    // 101 rows: steps of 100 and 1; each row its own colour, so a row lost or repeated at the
    // step boundary shows.
    auto colour = [](int x, int y) { return BmpColour(y, 255 - y, x); };
    WriteTestBmp(Path("in.bmp"), 5, 101, 24, colour);
    // Records each position reported, so that the order and number of the steps can be checked as
    // well as the final value.
    struct Progress : CBmpProgress {
        int high = -1;
        std::vector<int> positions;
        void SetRange(int, int h) override { high = h; }
        void SetPos(int pos) override { positions.push_back(pos); }
    } progress;
    ASSERT_EQ(ConvertBmpDepth(Path("in.bmp"), Path("out.bmp"), 32, &progress), 1);
    const Parsed out = Parse(Path("out.bmp"));
    EXPECT_EQ(out.info.biBitCount, 32);
    for (int y = 0; y < 101; ++y)
        for (int x = 0; x < 5; ++x)
            ASSERT_EQ(PixelOf(out, x, y), colour(x, y)) << x << "," << y;
    // Progress is measured in bytes of the source file. Rows of 5 pixels take 16 bytes, so the
    // length is 54 + 101 * 16 = 1670 and the first step of 100 rows ends at 1654.
    const int fileLength = (int)fs::file_size(Path("in.bmp"));
    EXPECT_EQ(progress.high, fileLength);
    // Start, both headers, the two steps of rows, and back to 0 at the end.
    EXPECT_EQ(progress.positions, (std::vector<int>{0, 14, 54, 54 + 100 * 16, fileLength, 0}));
}

TEST_F(BmpFileTest, SourcesTheConverterRefusesCreateNoTarget)
{
    // The pixels are written uncompressed; only the compression field says run-length. The refusal
    // must therefore come from the header.
    WriteTestBmp(Path("rle.bmp"), 4, 4, 8, [](int, int) { return 0u; }, std::vector<RGBQUAD>(2), BI_RLE8);
    WriteWholeFile(Path("text.bmp"), "not a picture at all, just words in a file");
    for (const char* name : {"rle.bmp", "text.bmp", "missing.bmp"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ConvertBmpDepth(Path(name), Path("out.bmp"), 24, nullptr), 0);
        EXPECT_FALSE(fs::exists(Path("out.bmp")));
    }
}

TEST_F(BmpFileTest, SixteenBitsAreFiveFiveFive)
{
    const std::uint32_t red = 0x00FF0000, blue = 0x000000FF;
    WriteTestBmp(Path("in.bmp"), 2, 1, 24, [&](int x, int) { return x == 0 ? red : blue; });
    ASSERT_EQ(ConvertBmpDepth(Path("in.bmp"), Path("out.bmp"), 16, nullptr), 1);
    const Parsed out = Parse(Path("out.bmp"));
    const auto* px = reinterpret_cast<const std::uint8_t*>(out.bytes.data()) + out.file.bfOffBits;
    // Pixels are stored low byte first. Full red 255 keeps its upper five bits, 31, and 31 << 10
    // is 0x7C00; blue sits in the lowest five bits as 0x001F.
    EXPECT_EQ(px[0] | px[1] << 8, 0x7C00);
    EXPECT_EQ(px[2] | px[3] << 8, 0x001F);
    // The three low bits are lost in the conversion and are not made up when reading: 31 << 3
    // gives 248, not 255.
    EXPECT_EQ(PixelOf(out, 0, 0), BmpColour(248, 0, 0));
    EXPECT_EQ(PixelOf(out, 1, 0), BmpColour(0, 0, 248));
}

TEST_F(BmpFileTest, OneBitPictureSurvivesTheRoundTripMostSignificantBitLeftmost)
{
    const std::vector<RGBQUAD> table = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
    // The first two pixels of the bottom row differ: index(0, 0) is 1 because 0 < 2, and index(1,
    // 0) is 0 because 7 % 5 = 2. Reading the bits in the wrong order would show at once. A width
    // of 13 also leaves the second byte partly used.
    auto index = [](int x, int y) { return (std::uint32_t)((x * 7 + y * 3) % 5 < 2); };
    WriteTestBmp(Path("in.bmp"), 13, 3, 1, index, table);
    {
        // The leftmost pixel is the top bit of the first byte.
        const Parsed in = Parse(Path("in.bmp"));
        const auto* px = reinterpret_cast<const std::uint8_t*>(in.bytes.data()) + in.file.bfOffBits;
        EXPECT_EQ((px[0] >> 7) & 1, (int)index(0, 0));
        EXPECT_EQ((px[0] >> 6) & 1, (int)index(1, 0));
    }
    ASSERT_EQ(ConvertBmpDepth(Path("in.bmp"), Path("24.bmp"), 24, nullptr), 1);
    ASSERT_EQ(ConvertBmpDepth(Path("24.bmp"), Path("back.bmp"), 1, nullptr), 1);
    const Parsed back = Parse(Path("back.bmp"));
    EXPECT_EQ(back.info.biBitCount, 1);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 13; ++x) {
            // Colours are compared, not indices. The palette is rebuilt in order of first
            // appearance and the first pixel is white, so white becomes entry 0 in the new file
            // while it was entry 1 in the old one.
            const std::uint32_t want = index(x, y) ? 0xFFFFFF : 0;
            ASSERT_EQ(PixelOf(back, x, y) & 0xFFFFFF, want) << x << "," << y;
        }
}

TEST_F(BmpFileTest, SaveDibAsBmpGoesThroughTheIntermediateAndLeavesTwentyFourBits)
{
    ScreenBitmap screen;
    screen.width = 3;
    screen.height = 2;
    // Screen pixels run from the top row down, so the first three values are the top row and
    // 0x00123456 is the bottom right corner.
    screen.pixels = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF, 0x00000000, 0x00123456};
    const std::vector<std::uint8_t> dib = BitmapToDib(screen, BI_RGB);
    ASSERT_EQ(dib.size(), 40u + 3 * 4 * 2);
    BITMAPINFOHEADER h;
    std::memcpy(&h, dib.data(), 40);
    EXPECT_EQ(h.biBitCount, 32);
    EXPECT_EQ(h.biSizeImage, 24u);
    // A DIB is made only for a supported compression; an empty vector is how BitmapToDib reports a
    // refusal.
    EXPECT_TRUE(BitmapToDib(screen, BI_BITFIELDS).empty());

    const std::string target = Path("TEMPBITMAP0001.bmp");
    ASSERT_TRUE(SaveDibAsBmp(target, dib));
    // The intermediate takes the target's name with _32 before the extension, and it must not
    // outlive a successful save.
    EXPECT_FALSE(fs::exists(Path("TEMPBITMAP0001_32.bmp")));
    const Parsed out = Parse(target);
    EXPECT_EQ(out.info.biBitCount, 24);
    EXPECT_EQ(PixelOf(out, 0, 1), 0x00FF0000u); // the top row is stored last
    EXPECT_EQ(PixelOf(out, 2, 0), 0x00123456u);

    // The intermediate cannot be made where a folder has its name: nothing is saved.
    fs::create_directory(Path("TEMPBITMAP0002_32.bmp"));
    EXPECT_FALSE(SaveDibAsBmp(Path("TEMPBITMAP0002.bmp"), dib));
    EXPECT_FALSE(fs::exists(Path("TEMPBITMAP0002.bmp")));
}

TEST_F(BmpFileTest, ThumbnailOfAFullPicture)
{
    // 720x576: the left half a one-pixel black and white checkerboard, the right half red.
    auto colour = [](int x, int y) {
        if (x >= 360)
            return BmpColour(255, 0, 0);
        return (x + y) % 2 ? BmpColour(255, 255, 255) : BmpColour(0, 0, 0);
    };
    const std::string file = Path("TEMPBITMAP0000.bmp");
    WriteTestBmp(file, 720, 576, 24, colour);
    // Source and target are the same file, so the picture has to be read completely before the
    // thumbnail replaces it.
    ASSERT_TRUE(MakeThumbnailFile(file, 80, 60, file));
    const Parsed out = Parse(file);
    EXPECT_EQ(out.info.biWidth, 80);
    EXPECT_EQ(out.info.biHeight, 60);
    EXPECT_EQ(out.info.biBitCount, 24);
    EXPECT_EQ(out.bytes.size(), 14454u);
    // Area averaging turns the checkerboard into grey rather than picking black or white.
    const std::uint32_t grey = PixelOf(out, 20, 30);
    for (int shift : {0, 8, 16})
        EXPECT_NEAR((int)((grey >> shift) & 0xFF), 128, 3);
    EXPECT_EQ(PixelOf(out, 60, 30), BmpColour(255, 0, 0));
    EXPECT_FALSE(fs::exists(Path("TEMPBITMAP0000_32.bmp")));

    // A source that is no picture writes nothing and leaves the file as it was.
    WriteWholeFile(Path("bad.bmp"), "garbage");
    EXPECT_FALSE(MakeThumbnailFile(Path("bad.bmp"), 80, 60, Path("bad.bmp")));
    EXPECT_EQ(ReadWholeFile(Path("bad.bmp")), "garbage");
}

TEST_F(BmpFileTest, ReaderDecodesEveryDepthAndBothRowOrders)
{
    // RGBQUAD stores blue first, so these entries are red, green and blue in that order.
    const std::vector<RGBQUAD> table = {RGBQUAD{0, 0, 255, 0}, RGBQUAD{0, 255, 0, 0}, RGBQUAD{255, 0, 0, 0}};
    auto index = [](int x, int y) { return (std::uint32_t)((x + y) % 3); };
    auto rgbOf = [&](int x, int y) { // y from the top, as the reader gives it
        const RGBQUAD& q = table[index(x, 4 - y)];
        return BmpColour(q.rgbRed, q.rgbGreen, q.rgbBlue);
    };
    for (int bits : {4, 8, 24, 32}) {
        SCOPED_TRACE(bits);
        // Paletted files get indices and the others get colours. Both callbacks receive y from the
        // bottom, while rgbOf wants it from the top, so 4 - y converts it and the picture is the
        // same at each depth.
        if (bits <= 8)
            WriteTestBmp(Path("p.bmp"), 6, 5, bits, index, table);
        else
            WriteTestBmp(Path("p.bmp"), 6, 5, bits, [&](int x, int y) { return rgbOf(x, 4 - y); });
        RgbPicture pic;
        ASSERT_TRUE(LoadBmpPicture(Path("p.bmp"), pic));
        ASSERT_EQ(pic.width, 6);
        ASSERT_EQ(pic.height, 5);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x) {
                // The reader's buffer has three bytes per pixel, red first, and no padding between
                // rows.
                const std::uint8_t* p = &pic.rgb[(y * 6 + x) * 3];
                ASSERT_EQ(BmpColour(p[0], p[1], p[2]), rgbOf(x, y)) << x << "," << y;
            }
    }
    // Rows stored top-down (negative height) read the same way round.
    std::string bytes = ReadWholeFile(Path("p.bmp")); // 32 bits, bottom-up
    BITMAPINFOHEADER h;
    std::memcpy(&h, bytes.data() + 14, 40);
    const int stride = 6 * 4;
    std::string flipped = bytes;
    // Rows are copied from the untouched original and not swapped in place, so no row is
    // overwritten before it is needed.
    for (int row = 0; row < 5; ++row)
        flipped.replace(54 + row * stride, stride, bytes.substr(54 + (4 - row) * stride, stride));
    h.biHeight = -5;
    std::memcpy(flipped.data() + 14, &h, 40);
    WriteWholeFile(Path("top.bmp"), flipped);
    RgbPicture pic;
    ASSERT_TRUE(LoadBmpPicture(Path("top.bmp"), pic));
    // The corner tells the two orders apart: the true top left pixel has index (0 + 4) % 3 = 1,
    // green, while an upside-down reading would give index 0, red.
    EXPECT_EQ(BmpColour(pic.rgb[0], pic.rgb[1], pic.rgb[2]), rgbOf(0, 0));

    // Short files are refused.
    WriteWholeFile(Path("short.bmp"), bytes.substr(0, bytes.size() - 10));
    EXPECT_FALSE(LoadBmpPicture(Path("short.bmp"), pic));
}

// Whatever is named .bmp, the reader, the converter and the thumbnail maker answer at once
// with a refusal: no crash, no wait on a pipe, no endless read of a device, nothing written.
TEST_F(BmpFileTest, FilesThatAreNoPictureAreRefused)
{
    WriteTestBmp(Path("good.bmp"), 8, 8, 24, [](int, int) { return 0x00FF0000u; });
    const std::string good = ReadWholeFile(Path("good.bmp"));
    // Headers that promise a picture of 32768 x 32768 pixels in a file of 54 bytes.
    BITMAPINFOHEADER huge;
    // At 32 bits per pixel this is 32768 * 32768 * 4 = 2^32 bytes, which wraps to 0 in 32-bit
    // arithmetic. A size check done that way would take the 54-byte file for complete.
    huge.biWidth = 1 << 15;
    huge.biHeight = 1 << 15;
    huge.biBitCount = 32;
    BITMAPFILEHEADER file;
    file.bfOffBits = 54;
    WriteWholeFile(Path("huge.bmp"), std::string((const char*)&file, 14) + std::string((const char*)&huge, 40));
    WriteWholeFile(Path("empty.bmp"), "");
    WriteWholeFile(Path("text.bmp"), "not a picture at all, just words in a file");
    // Headers are whole here, but only 6 of the 192 pixel bytes follow them.
    WriteWholeFile(Path("short.bmp"), good.substr(0, 60));
    fs::create_directory(Path("folder.bmp"));
    // Opening a pipe for reading normally blocks until a writer appears, and none ever does here.
    // The link below leads to a device that delivers zeros without end, so the kind of file must
    // be judged by the link's target.
    ASSERT_EQ(::mkfifo(Path("pipe.bmp").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", Path("zero.bmp"));
    struct Case {
        const char* name;
        const char* logged; // the reason left in the trace log, if any
    };
    const Case cases[] = {
        {"huge.bmp", nullptr},   {"empty.bmp", nullptr},
        {"text.bmp", nullptr},   {"short.bmp", nullptr},
        {"missing.bmp", nullptr}, {"folder.bmp", "it is a folder, not a file"},
        {"pipe.bmp", "it is a pipe, not a file"}, {"zero.bmp", "it is a device, not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is cleared for each case, so that what is found in it afterwards belongs to this
        // source alone.
        fs::remove(TraceLogPath());
        const std::string source = Path(c.name);
        // The calls run under a time limit, so a hang or a crash becomes a result to report
        // instead of stopping the whole test program. The outcomes come back as one string, in the
        // order reader, converter, thumbnail maker.
        const GuardedRun run = RunGuarded(kHangLimitSeconds, [&] {
            RgbPicture picture;
            std::string answer = LoadBmpPicture(source, picture) ? "read" : "refused";
            answer += ConvertBmpDepth(source, Path("out.bmp"), 24, nullptr) ? " converted" : " refused";
            answer += MakeThumbnailFile(source, 80, 60, Path("thumb.bmp")) ? " scaled" : " refused";
            return answer;
        });
        ASSERT_TRUE(run.finished && !run.crashed) << Describe(run);
        EXPECT_EQ(run.answer, "refused refused refused");
        EXPECT_FALSE(fs::exists(Path("out.bmp")));
        EXPECT_FALSE(fs::exists(Path("thumb.bmp")));
        // When nothing was logged the file may not exist, which counts as an empty log.
        const std::string log = FileExists(TraceLogPath()) ? ReadWholeFile(TraceLogPath()) : "";
        if (c.logged)
            EXPECT_NE(log.find(source + " is not read: " + c.logged + "."), std::string::npos) << log;
        else
            EXPECT_EQ(log, "");
    }
    // The good picture beside them still reads.
    RgbPicture picture;
    EXPECT_TRUE(LoadBmpPicture(Path("good.bmp"), picture));
}

// One set of header checks for every reader: the picture reader and the depth converter take
// the same files and refuse the same files, each for the reason CheckBmpHeaders names.
TEST_F(BmpFileTest, ReaderAndConverterTakeAndRefuseTheSameHeaders)
{
    const std::vector<RGBQUAD> table = {RGBQUAD{0, 0, 255, 0}, RGBQUAD{0, 255, 0, 0}, RGBQUAD{255, 0, 0, 0}};
    WriteTestBmp(Path("base.bmp"), 5, 4, 8, [](int x, int y) { return (std::uint32_t)((x + 2 * y) % 3); }, table);
    const std::string base = ReadWholeFile(Path("base.bmp")); // 54 + 12 + 4 rows of 8 bytes
    // Returns a changed copy and leaves base as it is. The lowest bytes of value are copied, which
    // matches the file's low-byte-first fields on a little-endian machine. Negative sizes are cast
    // to 32 bits first and so arrive as their two's complement pattern.
    auto patch = [&](std::size_t at, std::uint64_t value, int bytes) {
        std::string b = base;
        std::memcpy(b.data() + at, &value, bytes);
        return b;
    };
    // Offsets: bfType 0, bfOffBits 10; biSize 14, biWidth 18, biHeight 22, biPlanes 26,
    // biBitCount 28, biCompression 30, biSizeImage 34, biClrUsed 46.
    // A V5 info header (124 bytes) before the same table and pixels.
    std::string v5 = base.substr(0, 54) + std::string(84, '\0') + base.substr(54);
    const std::uint32_t v5Size = 124, v5Offset = 14 + 124 + 12;
    std::memcpy(v5.data() + 14, &v5Size, 4);
    std::memcpy(v5.data() + 10, &v5Offset, 4);
    struct Case {
        const char* name;
        std::string bytes;
        const char* refusal; // a part of the reason; nullptr: both read it
    };
    // The base rows take 8 bytes each, 32 in all: a stated pixel size of 34 passes as padding, 31
    // is refused, and 0 means not given. A count of 200 colours is within the limit for 8 bits,
    // but the table would then end at 54 + 800 = 854, beyond the pixels at 66, so it fails for the
    // same reason as pixels placed at 54.
    const Case cases[] = {
        {"as written", base, nullptr},
        {"no pixel size given", patch(34, 0, 4), nullptr},
        {"pixel size with padding", patch(34, 4 * 8 + 2, 4), nullptr},
        {"V5 info header", v5, nullptr},
        {"rows top-down", patch(22, (std::uint32_t)-4, 4), nullptr},
        {"not BM", patch(0, 0x4142, 2), "BM"},
        {"OS/2 info header", patch(14, 12, 4), "info header of 12 bytes"},
        {"41-byte info header", patch(14, 41, 4), "info header of 41 bytes"},
        {"absurd info header", patch(14, 0xFFFFFFFF, 4), "info header of 4294967295 bytes"},
        {"no plane", patch(26, 0, 2), "0 planes"},
        {"two planes", patch(26, 2, 2), "2 planes"},
        {"0 bits", patch(28, 0, 2), "depth of 0 bits"},
        {"2 bits", patch(28, 2, 2), "depth of 2 bits"},
        {"3 bits", patch(28, 3, 2), "depth of 3 bits"},
        {"7 bits", patch(28, 7, 2), "depth of 7 bits"},
        {"64 bits", patch(28, 64, 2), "depth of 64 bits"},
        {"run-length compressed", patch(30, BI_RLE8, 4), "compressed"},
        {"no width", patch(18, 0, 4), "size of 0 x 4"},
        {"negative width", patch(18, (std::uint32_t)-5, 4), "size of -5 x 4"},
        {"no height", patch(22, 0, 4), "size of 5 x 0"},
        {"257 colours used", patch(46, 257, 4), "uses 257 colours"},
        {"absurd colours used", patch(46, 0xFFFFFFFF, 4), "uses 4294967295 colours"},
        {"more colours than the table holds", patch(46, 200, 4), "not after its headers"},
        {"pixel size less than the rows", patch(34, 4 * 8 - 1, 4), "less than its rows take"},
        {"pixels inside the headers", patch(10, 54, 4), "not after its headers"},
        {"pixels past the end", patch(10, 60000, 4), "shorter than its headers say"},
        {"cut short", base.substr(0, base.size() - 1), "shorter than its headers say"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BITMAPFILEHEADER file;
        BITMAPINFOHEADER info;
        std::memcpy(&file, c.bytes.data(), sizeof file);
        std::memcpy(&info, c.bytes.data() + sizeof file, sizeof info);
        BmpLayout layout;
        // An empty reason means the headers are accepted. The check gets the real length of the
        // file, which is what exposes the cut and misplaced pixel data.
        const std::string reason = CheckBmpHeaders(file, info, c.bytes.size(), layout);
        WriteWholeFile(Path("in.bmp"), c.bytes);
        // Accepted cases leave a target, which would otherwise be mistaken for output of a refused
        // one.
        fs::remove(Path("out.bmp"));
        RgbPicture read;
        const bool readOk = LoadBmpPicture(Path("in.bmp"), read);
        const bool converted = ConvertBmpDepth(Path("in.bmp"), Path("out.bmp"), 24, nullptr) == 1;
        if (!c.refusal) {
            EXPECT_EQ(reason, "");
            ASSERT_TRUE(readOk);
            ASSERT_TRUE(converted);
            // Both see the same picture: the base one, upright.
            RgbPicture again, original;
            ASSERT_TRUE(LoadBmpPicture(Path("out.bmp"), again));
            ASSERT_TRUE(LoadBmpPicture(Path("base.bmp"), original));
            // Negating the height makes the same stored rows read the other way up, so that case
            // cannot match the base picture. For it, the pictures are compared only in the next
            // check, converter against reader.
            EXPECT_EQ(read.rgb, info.biHeight < 0 ? read.rgb : original.rgb);
            EXPECT_EQ(again.rgb, read.rgb);
        } else {
            EXPECT_NE(reason.find(c.refusal), std::string::npos) << reason;
            EXPECT_FALSE(readOk);
            EXPECT_FALSE(converted);
            EXPECT_FALSE(fs::exists(Path("out.bmp")));
        }
    }
    // The converter writes the depths a BMP file has, and no other.
    for (int bits : {0, 2, 3, 7, 64}) {
        SCOPED_TRACE(bits);
        EXPECT_EQ(ConvertBmpDepth(Path("base.bmp"), Path("out.bmp"), (std::uint16_t)bits, nullptr), 0);
        EXPECT_FALSE(fs::exists(Path("out.bmp")));
    }
}

} // namespace
