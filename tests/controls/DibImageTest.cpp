// DIB image: BMP files read and written byte for byte in the Windows layout, header checks,
// palettes, decoding and drawing.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "ControlsTestUtil.h"
#include "controls/DibImage.h"
#include "engine/pictures/BmpFile.h"
#include "support/TestEnv.h"

namespace {

// Low byte first, as BMP stores its numbers, whatever the byte order of the machine: 2835 is
// 0x0B13 and goes out as 13 0B.
void Put16(std::string& s, unsigned v)
{
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}
void Put32(std::string& s, unsigned v)
{
    for (int i = 0; i < 4; ++i)
        s += char((v >> (8 * i)) & 0xFF);
}

// A BMP file as Windows writes it: file header, 40-byte header, colour table, padded rows
// bottom-up. Pixel bytes follow a simple pattern so every byte is checked.
std::string MakeBmp(int width, int height, int bits, unsigned clrUsed = 0)
{
    // Above 8 bits there is no table. Otherwise clrUsed counts the entries, and 0 stands for a
    // full table: 16 entries at 4 bits, 256 at 8.
    const int table = bits <= 8 ? (clrUsed ? (int)clrUsed : 1 << bits) : 0;
    // Rows are rounded up to whole 32-bit units: 3 pixels at 24 bits are 72 bits, which take 3
    // units or 12 bytes.
    const int row = ((width * bits + 31) / 32) * 4;
    std::string s = "BM";
    Put32(s, 14 + 40 + 4 * table + row * height);
    Put16(s, 0);
    Put16(s, 0);
    Put32(s, 14 + 40 + 4 * table);
    Put32(s, 40);
    Put32(s, width);
    Put32(s, height);
    Put16(s, 1);
    Put16(s, bits);
    Put32(s, 0);
    Put32(s, 0);   // biSizeImage: written as 0
    Put32(s, 2835);
    Put32(s, 2835);
    Put32(s, clrUsed);
    Put32(s, 0);
    for (int i = 0; i < table; ++i) {
        // The cast keeps the low byte, so larger indexes wrap: entry 40 gets blue 280 - 256 = 24.
        // Entry 10 stays in range with blue 70, green 245 and red 30, the values the palette test
        // looks for.
        s += char(i * 7);        // blue
        s += char(255 - i);      // green
        s += char(i * 3);        // red
        s += char(0);
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < row; ++x) {
            // Only whole bytes past the pixels are zero. Unused bits inside the last pixel byte
            // keep the pattern, so at 13 pixels of 1 bit they too have to survive a round trip.
            const int used = (width * bits + 7) / 8;
            s += x < used ? char((x * 31 + y * 17 + 5) & 0xFF) : char(0);
        }
    return s;
}

std::string WriteToString(CDibImage& img)
{
    std::ostringstream out(std::ios::binary);
    // This is EXPECT and not ASSERT because a fatal gtest check can only stand in a function
    // returning void.
    EXPECT_TRUE(img.WriteBmp(out));
    return out.str();
}

} // namespace

TEST(DibImage, RoundTripsAreByteForByte)
{
    struct Case {
        // The sizes mix rows with and without padding: 13 pixels at 1 bit use 2 of 4 bytes, 5 at 8
        // bits use 5 of 8, 6 at 24 bits use 18 of 20, and 4 at 32 bits fill all 16.
        int width, height, bits;
    } cases[] = {{13, 5, 1}, {7, 3, 4}, {5, 4, 8}, {3, 2, 24}, {6, 3, 24}, {4, 4, 32}, {1, 1, 1}};
    for (const Case& c : cases) {
        const std::string file = MakeBmp(c.width, c.height, c.bits);
        std::istringstream in(file, std::ios::binary);
        CDibImage img;
        ASSERT_TRUE(img.ReadBmp(in)) << c.bits;
        EXPECT_EQ(img.GetWidth(), c.width);
        EXPECT_EQ(img.GetHeight(), c.height);
        EXPECT_EQ(img.GetBitCount(), c.bits);
        EXPECT_EQ(WriteToString(img), file) << c.width << "x" << c.height << "x" << c.bits;
        EXPECT_EQ(img.GetPalette() != nullptr, c.bits <= 8);
    }
}

TEST(DibImage, FilesOnDiskAndTheirErrors)
{
    TestEnv env;
    const std::string path = env.Root() + "/pic.bmp";
    const std::string file = MakeBmp(3, 7, 24);
    WriteWholeFile(path, file);
    CDibImage img;
    ASSERT_TRUE(img.Load(path));
    const std::string copy = env.Root() + "/copy.bmp";
    ASSERT_TRUE(img.Save(copy));
    EXPECT_EQ(ReadWholeFile(copy), file);
    EXPECT_EQ(ReadWholeFile(copy).size(), 54u + 12 * 7);   // 3 pixels: 9 bytes and 3 of padding
    EXPECT_FALSE(FileExists(copy + ".part"));
    EXPECT_FALSE(img.Save(env.Root() + "/no/such/folder/x.bmp"));
    EXPECT_FALSE(img.Load(env.Root() + "/missing.bmp"));

    // The literals with zero bytes need their length given, or the string would end at the first
    // zero. 0x0C puts a header size of 12 at offset 14, and 0x10 a file size of 16 at offset 2,
    // less than the 54 where the pixels begin.
    struct Bad {
        const char* what;
        std::string bytes;
    } bad[] = {
        {"not a DIB", "PK" + file.substr(2)},
        {"OS/2 header", file.substr(0, 14) + std::string("\x0C\0\0\0", 4) + file.substr(18)},
        {"pixels missing", file.substr(0, file.size() - 20)},
        {"size before pixels", file.substr(0, 2) + std::string("\x10\0\0\0", 4) + file.substr(6)},
        {"empty", ""},
    };
    for (const Bad& b : bad) {
        std::istringstream in(b.bytes, std::ios::binary);
        CDibImage d;
        EXPECT_FALSE(d.ReadBmp(in)) << b.what;
        EXPECT_TRUE(d.IsEmpty()) << b.what;
        EXPECT_EQ(d.GetBits(), nullptr) << b.what;
        std::ostringstream out;
        EXPECT_FALSE(d.WriteBmp(out)) << b.what;
    }
}

TEST(DibImage, ReadsFromTheStreamsCurrentPosition)
{
    const std::string file = MakeBmp(5, 2, 8);
    std::istringstream in("junk-before" + file, std::ios::binary);
    // The junk is 11 bytes long. The pixel offset in the header counts from the BM mark, so a
    // reader that took it from the start of the stream would land 11 bytes early.
    in.seekg(11);
    CDibImage img;
    ASSERT_TRUE(img.ReadBmp(in));
    EXPECT_EQ(WriteToString(img), file);
}

TEST(DibImage, PalettesFollowTheColoursUsed)
{
    for (unsigned used : {0u, 16u}) {
        std::istringstream in(MakeBmp(4, 2, 8, used), std::ios::binary);
        CDibImage img;
        ASSERT_TRUE(img.ReadBmp(in));
        ASSERT_NE(img.GetPalette(), nullptr);
        EXPECT_EQ(img.GetPalette()->GetEntryCount(), used ? 16 : 256);
        const CDibPalette::Entry& e = img.GetPalette()->GetEntry(10);
        EXPECT_EQ(e.red, 30);
        EXPECT_EQ(e.green, 245);
        EXPECT_EQ(e.blue, 70);
        EXPECT_EQ(e.flags, 0);
    }
    EXPECT_EQ(CDibImage::BytesForBits(3, 4), 2);
    EXPECT_EQ(CDibImage::BytesForBits(8, 1), 1);
    EXPECT_EQ(CDibImage::BytesPerAlignedLine(3, 24), 12);
    EXPECT_EQ(CDibImage::BytesPerAlignedLine(13, 1), 4);
}

TEST(DibImage, DecodesAndDrawsAtItsSizeStretchedAndAsASection)
{
    // A 2x2 24-bit image: bottom row red, green; top row blue, white.
    std::string s = MakeBmp(2, 2, 24);
    const size_t bits = 54;
    // Two stored rows of 8 bytes, each with two pixels as blue, green, red and then 2 bytes of
    // padding.
    const unsigned char rows[] = {0, 0, 255, 0, 255, 0, 0, 0,  255, 0, 0, 255, 255, 255, 0, 0};
    for (size_t i = 0; i < sizeof rows; ++i)
        s[bits + i] = (char)rows[i];
    std::istringstream in(s, std::ios::binary);
    CDibImage img;
    ASSERT_TRUE(img.ReadBmp(in));
    wxImage own = RenderInto(wxSize(4, 4), [&](wxDC& dc) { img.Draw(dc, 1, 1); });
    EXPECT_EQ(Px(own, 1, 1), RGB(0, 0, 255));
    EXPECT_EQ(Px(own, 2, 1), RGB(255, 255, 255));
    EXPECT_EQ(Px(own, 1, 2), RGB(255, 0, 0));
    EXPECT_EQ(Px(own, 2, 2), RGB(0, 255, 0));
    EXPECT_EQ(Px(own, 3, 3), RGB(10, 200, 10));

    // Each pixel becomes a block of 4 by 4. The points (3, 7) and (4, 4) lie right at block edges,
    // so blending between neighbours would change their colours.
    wxImage big = RenderInto(wxSize(8, 8), [&](wxDC& dc) { img.Draw(dc, 0, 0, 8, 8); });
    EXPECT_EQ(Px(big, 0, 0), RGB(0, 0, 255));
    EXPECT_EQ(Px(big, 7, 0), RGB(255, 255, 255));
    EXPECT_EQ(Px(big, 3, 7), RGB(255, 0, 0));
    EXPECT_EQ(Px(big, 4, 4), RGB(0, 255, 0));

    // A section: the lower right pixel drawn at (0, 0).
    wxImage part = RenderInto(wxSize(3, 3), [&](wxDC& dc) {
        // The source rectangle counts rows from the top, so (1, 1) is the green pixel although its
        // row is stored first.
        EXPECT_EQ(img.Draw(dc, wxRect(0, 0, 1, 1), wxRect(1, 1, 1, 1)), 2);
    });
    EXPECT_EQ(Px(part, 0, 0), RGB(0, 255, 0));
    EXPECT_EQ(Px(part, 1, 0), RGB(10, 200, 10));

    // A 4-bit image decodes through its colour table.
    std::istringstream in4(MakeBmp(2, 1, 4), std::ios::binary);
    CDibImage four;
    ASSERT_TRUE(four.ReadBmp(in4));
    // The pixels begin after 54 header bytes and 16 entries of 4 bytes, and the left pixel sits in
    // the high half of its byte. The first pattern byte is 5, so the index is 0 and the expected
    // colour is (0, 255, 0).
    const int index = (unsigned char)MakeBmp(2, 1, 4)[14 + 40 + 64] >> 4;
    EXPECT_EQ(Px(four.ToImage(), 0, 0), RGB(index * 3, 255 - index, index * 7));
}

TEST(DibImage, FromABitmapGivesATrueColourImageWithoutPalette)
{
    wxImage src(3, 2);
    src.SetRGB(0, 0, 10, 20, 30);
    src.SetRGB(2, 1, 200, 100, 50);
    CDibImage img;
    ASSERT_TRUE(img.CreateFromBitmap(nullptr, wxBitmap(src)));
    EXPECT_EQ(img.GetBitCount(), 24);
    EXPECT_EQ(img.GetPalette(), nullptr);
    EXPECT_EQ(img.GetWidth(), 3);
    EXPECT_EQ(img.GetBitsSize(), 24u);
    // Bottom row first: the top-left pixel is in the second stored row.
    EXPECT_EQ(img.GetBits()[12], 30);
    EXPECT_EQ(img.GetBits()[13], 20);
    EXPECT_EQ(img.GetBits()[14], 10);
    // Pixel (2, 1) is in the first stored row at 2 * 3 = 6, with blue at 6 and red at 8.
    EXPECT_EQ(img.GetBits()[6], 50);
    EXPECT_EQ(img.GetBits()[8], 200);
    // The failing call must also drop the picture held before.
    EXPECT_FALSE(img.CreateFromBitmap(nullptr, wxNullBitmap));
    EXPECT_TRUE(img.IsEmpty());
}

TEST(DibImage, SixteenBitPixelsShowTheColoursEveryBmpReaderGives)
{
    // A 3x2 picture at 16 bits, 5-5-5, each 5-bit value shifted left by 3. Rows of 6 bytes
    // padded to 8 and stored bottom-up, so a reader that gets the rows wrong shows it too.
    struct Case {
        const char* what;
        // Red is in bits 10 to 14, green in 5 to 9, blue in 0 to 4. A full 31 becomes 248, not
        // 255, and bit 15 must have no effect: 0x8421 holds 1 in each channel, so 8.
        unsigned word;
        COLORREF colour;
    } cases[] = {
        {"white", 0x7FFF, RGB(248, 248, 248)},
        {"red", 0x7C00, RGB(248, 0, 0)},
        {"green", 0x03E0, RGB(0, 248, 0)},
        {"blue", 0x001F, RGB(0, 0, 248)},
        {"bit 15 set", 0x8000 | 0x0421, RGB(8, 8, 8)},
        {"each channel its own", (1u << 10) | (16u << 5) | 30u, RGB(8, 128, 240)},
    };
    const int width = 3, height = 2, stride = 8;
    std::string file = MakeBmp(width, height, 16);
    for (int i = 0; i < width * height; ++i) {
        const int x = i % width, y = i / width;
        // Case 0 is the top-left pixel and lands in the second stored row at 54 + 8 = 62. Case 5
        // has x 2 and y 1 and lands at 54 + 4 = 58.
        const std::size_t at = 54 + (std::size_t)(height - 1 - y) * stride + 2 * x;
        file[at] = (char)(cases[i].word & 0xFF);
        file[at + 1] = (char)(cases[i].word >> 8);
    }
    TestEnv env;
    const std::string path = env.Root() + "/sixteen.bmp";
    WriteWholeFile(path, file);

    CDibImage dib;
    ASSERT_TRUE(dib.Load(path));
    const wxImage drawn = RenderInto(wxSize(width, height), [&](wxDC& dc) { dib.Draw(dc, 0, 0); });
    RgbPicture picture;
    ASSERT_TRUE(LoadBmpPicture(path, picture));
    // The depth converter (the thumbnails' way) reads the pixels on its own path.
    const std::string converted = env.Root() + "/converted.bmp";
    ASSERT_EQ(ConvertBmpDepth(path, converted, 24, nullptr), 1);
    RgbPicture thumb;
    ASSERT_TRUE(LoadBmpPicture(converted, thumb));

    // The pixels are read as rows from the top without padding, 3 bytes each: (2, 1) starts at 3 *
    // (3 + 2) = 15.
    auto rgbAt = [width](const RgbPicture& p, int x, int y) {
        const std::uint8_t* c = p.rgb.data() + 3 * ((std::size_t)y * width + x);
        return RGB(c[0], c[1], c[2]);
    };
    for (int i = 0; i < width * height; ++i) {
        const int x = i % width, y = i / width;
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(Px(drawn, x, y), cases[i].colour);
        EXPECT_EQ(rgbAt(picture, x, y), cases[i].colour);
        EXPECT_EQ(rgbAt(thumb, x, y), cases[i].colour);
    }
}
