// The menu pictures in the work folder: page JPEGs and the three button overlays as two-colour
// 4-bit palette PNGs, read back and handed to the real subpicture tool.
#include <Magick++.h>
#include <png.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <mutex>
#include <set>

#include "MenuRenderFixture.h"
#include "support/AuthoringJobRun.h"
#include "engine/Utilities.h"

namespace fs = std::filesystem;

namespace {

struct PngFile {
    // The colour type starts at -1 because 0 is a real PNG type, greyscale; a file that could not
    // be read then matches no type.
    int width = 0, height = 0, bitDepth = 0, colourType = -1;
    std::vector<Rgb> palette;
    std::vector<std::uint8_t> indices; // one per pixel, top row first
};

// PNG stores its numbers with the highest byte first. Each byte goes through unsigned char, or one
// from 0x80 up would be widened as a negative number and spoil the others. The caller sees to it
// that four bytes are there.
std::uint32_t Be32(const std::string& s, std::size_t at)
{
    return (std::uint32_t)(unsigned char)s[at] << 24 | (std::uint32_t)(unsigned char)s[at + 1] << 16 |
           (std::uint32_t)(unsigned char)s[at + 2] << 8 | (std::uint32_t)(unsigned char)s[at + 3];
}

// Header and palette as the file holds them, pixels through libpng.
PngFile ReadPng(const std::string& path)
{
    PngFile png;
    const std::string bytes = ReadWholeFile(path);
    // 33 bytes are the 8-byte signature and the whole IHDR chunk: length 4, type 4, data 13,
    // checksum 4. Within it the type stands at 12, the bit depth at 24 and the colour type at 25.
    if (bytes.size() < 33 || bytes.compare(12, 4, "IHDR") != 0)
        return png;
    png.bitDepth = (unsigned char)bytes[24];
    png.colourType = (unsigned char)bytes[25];
    // Each chunk has 12 bytes around its data, so the step is 12 + length. From IHDR at 8 with 13
    // bytes of data the walk goes on at 33. The palette is taken from the raw bytes so that its
    // entries are counted just as stored.
    for (std::size_t at = 8; at + 8 <= bytes.size();) {
        const std::uint32_t length = Be32(bytes, at);
        if (bytes.compare(at + 4, 4, "PLTE") == 0)
            for (std::uint32_t i = 0; i + 3 <= length; i += 3)
                png.palette.push_back(Rgb{(unsigned char)bytes[at + 8 + i],
                                          (unsigned char)bytes[at + 9 + i],
                                          (unsigned char)bytes[at + 10 + i]});
        at += 12 + length;
    }

    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return png;
    png_structp read = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(read);
    // libpng reports an error by jumping back here, so this has to be set before the first read
    // call. The empty result drops the depth and palette read above, and the size checks of the
    // caller then fail.
    if (setjmp(png_jmpbuf(read))) {
        png_destroy_read_struct(&read, &info, nullptr);
        std::fclose(f);
        return PngFile{};
    }
    png_init_io(read, f);
    // Packing spreads pixels of less than 8 bits to one byte each but leaves the palette index as
    // it is, so a 4-bit row yields 720 values of 0 or 1 rather than colours.
    png_read_png(read, info, PNG_TRANSFORM_PACKING, nullptr);
    png.width = (int)png_get_image_width(read, info);
    png.height = (int)png_get_image_height(read, info);
    png_bytepp rows = png_get_rows(read, info);
    // The rows belong to the libpng structures and go with them, hence the copy before they are
    // destroyed.
    for (int y = 0; y < png.height; ++y)
        png.indices.insert(png.indices.end(), rows[y], rows[y] + png.width);
    png_destroy_read_struct(&read, &info, nullptr);
    std::fclose(f);
    return png;
}

void EnsureMagick()
{
    // The library is to be set up once per process, however many tests ask for it; tests call this
    // before they use an image.
    static std::once_flag once;
    std::call_once(once, [] { Magick::InitializeMagick(nullptr); });
}

// A layout of two buttons per page, so a page shows two titles.
void WriteTwoButtonLayout(const std::string& appDir)
{
    // Replaces the layout in the test's own program folder, so it has to run before titles are
    // added, as that loads the layout. Entry 1's text box at 80,310 with 240 by 40 is the
    // rectangle 80,310 to 320,350.
    WriteWholeFile(appDir + "layout.ini",
                   "[0]\nsize=2\nmicx=200\nmicy=150\nmtcx=240\nmtcy=40\n"
                   "mix1=80\nmiy1=150\nmtx1=80\nmty1=310\n"
                   "mix2=400\nmiy2=150\nmtx2=400\nmty2=310\n");
}

std::vector<std::string> FilesIn(const std::string& dir)
{
    std::vector<std::string> names;
    if (fs::is_directory(dir))
        for (const auto& e : fs::directory_iterator(dir))
            names.push_back(e.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted to be compared with a list.
    // A folder that does not exist gives an empty list.
    std::sort(names.begin(), names.end());
    return names;
}

// Whether the program stream holds a subpicture packet (private stream 1, substream 0x20).
bool HasSubpicturePacket(const std::string& mpg)
{
    for (std::size_t at = 0; at + 9 < mpg.size(); ++at) {
        // The length of 4 is given because the start code begins with zero bytes, which would
        // otherwise end the string at once.
        if (mpg.compare(at, 4, std::string("\0\0\1\xBD", 4)) != 0)
            continue;
        // Byte 8 of the packet says how many header bytes follow it, so the payload starts at 9
        // plus that number: at 14 for a length of 5. Its first byte names the substream.
        const std::size_t headerLength = (unsigned char)mpg[at + 8];
        const std::size_t sub = at + 9 + headerLength;
        // The mask accepts 0x20 to 0x3F, the range of DVD subpictures. AC-3 sound travels in the
        // same private stream from 0x80 on and is passed over.
        if (sub < mpg.size() && ((unsigned char)mpg[sub] & 0xE0) == 0x20)
            return true;
    }
    return false;
}

} // namespace

// Adds a work folder and recognisable texts to the shared builder. The three parts of the
// background colour all differ, so a mix-up of red and blue in a written picture cannot go unseen.
class MenuImagesTest : public MenuRenderTest {
protected:
    MenuImagesTest()
    {
        // File names are appended to this path without a separator, so it has to end in a slash.
        // The folder is made here because the tests render straight into it.
        work = JobWorkDir(env.TempPath());
        fs::create_directories(work);
        builder.m_strHeader = "Holidays";
        builder.m_strFooter = "Family";
        builder.m_crBackground = RGB(20, 30, 70);
    }
    std::string work;
};

TEST_F(MenuImagesTest, PagePicturesAreJpegsOf720x576)
{
    // 13 titles at six per page make three pages, and a single call for type 1 writes the picture
    // of each.
    AddTitles(13);
    builder.RenderMenuImages(1, work);
    EXPECT_EQ(FilesIn(work), (std::vector<std::string>{"menu_background01.jpg", "menu_background02.jpg",
                                                       "menu_background03.jpg"}));
    EnsureMagick();
    for (const std::string& name : FilesIn(work)) {
        SCOPED_TRACE(name);
        Magick::Image image;
        image.read(work + name);
        EXPECT_EQ(image.magick(), "JPEG");
        EXPECT_EQ(image.columns(), 720u);
        EXPECT_EQ(image.rows(), 576u);
        // The background colour, as red, green and blue, survives the compression.
        std::uint8_t px[3];
        // Reads one pixel near the left edge, clear of titles and thumbnails. JPEG is lossy, so
        // each part may be off by up to 6.
        image.write(5, 300, 1, 1, "RGB", MagickLib::CharPixel, px);
        EXPECT_NEAR(px[0], 20, 6);
        EXPECT_NEAR(px[1], 30, 6);
        EXPECT_NEAR(px[2], 70, 6);
    }
}

// The preview draws the red picture first, so anything the builder remembers of it is in place.
// The file then turns blue with its size and time unchanged, and the job has to show blue: neither
// size nor time may be what tells it that the picture is the same.
TEST_F(MenuImagesTest, JobTakesThePictureAsItsFileHoldsItNow)
{
    AddTitles(1);
    EnsureMagick();
    // Two pictures of one byte length; the second is written over the first without changing
    // the file's time, as a rewrite within the clock's step leaves it.
    const std::string picture = env.Root() + "/back.bmp";
    Magick::Image(Magick::Geometry(40, 30), Magick::Color("red")).write("BMP:" + picture);
    builder.m_strBackground = picture;
    Canvas preview;
    builder.DrawPage(preview.cr(), kWholeCanvas, 1);
    ASSERT_GT(preview.At(5, 300).r, 200);
    ASSERT_LT(preview.At(5, 300).b, 40);
    struct stat before {};
    ASSERT_EQ(stat(picture.c_str(), &before), 0);
    Magick::Blob blue;
    // Encoded in memory first so that its length can be compared before the red file is
    // overwritten.
    Magick::Image(Magick::Geometry(40, 30), Magick::Color("blue")).write(&blue, "BMP");
    ASSERT_EQ(blue.length(), (std::size_t)before.st_size);
    WriteWholeFile(picture, std::string((const char*)blue.data(), blue.length()));
    // utimensat takes the access time first and the modification time second. Both are put back to
    // what they were when the preview read the file.
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, picture.c_str(), times, 0), 0);

    builder.RenderMenuImages(1, work);
    Magick::Image page;
    page.read(work + "menu_background01.jpg");
    std::uint8_t px[3];
    page.write(5, 300, 1, 1, "RGB", MagickLib::CharPixel, px);
    EXPECT_LT(px[0], 40);
    EXPECT_GT(px[2], 200);
}

TEST_F(MenuImagesTest, EveryPageStartsFromItsOwnBackgroundOverAnUnreadablePicture)
{
    // Thumbnails in bright colours far from the background, so that any left over from page 1
    // would stand out on a later page.
    for (int i = 0; i < 13; ++i)
        thumbnails.Add(QuadrantThumbnail({250, 250, 250}, {200, 40, 40}, {40, 200, 40}, {40, 40, 200}));
    AddTitles(13, 0, true);
    ASSERT_EQ(builder.m_pages.size(), 3u);
    // Long titles on page 1, short ones after, so page 1's labels reach where later ones do not.
    for (int i = 0; i < 13; ++i)
        builder.m_titles[i]->m_strTitle = i < 6 ? "Holidays by the sea" : "Home";
    g_settings.headline = g_settings.footline = 1;
    // A PNG under a JPEG's name: the decoder refuses it.
    const std::string picture = env.Root() + "/back.jpg";
    WriteWholeFile(picture, std::string("\x89PNG\r\n\x1A\n", 8) + "rest of a PNG");
    builder.m_strBackground = picture;
    // The preview drew it first: the job still says why the picture is not used.
    Canvas preview;
    // Preview and job each have to log the reason, which is why the line is looked for a second
    // time after its first place.
    builder.DrawPage(preview.cr(), kWholeCanvas, 1);
    builder.RenderMenuImages(1, work);
    const std::string log = ReadWholeFile(TraceLogPath());
    const std::string line = "The background picture " + picture + " is not drawn: it is not a JPEG picture.";
    const std::size_t first = log.find(line);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find(line, first + 1), std::string::npos) << log;

    // Where each page has ink of its own: drawn over the plain colour, grown by a JPEG block.
    auto inkOf = [&](int page) {
        // The picture's name is taken away while drawing and then put back, so that only the plain
        // colour lies under the texts; every pixel that is not this colour is ink. Growing it by 8
        // pixels each way allows for JPEG spreading an edge within its blocks.
        Canvas c;
        c.Fill({20, 30, 70});
        builder.m_strBackground.clear();
        builder.DrawPage(c.cr(), kWholeCanvas, page);
        builder.m_strBackground = picture;
        std::vector<bool> ink(720 * 576, false);
        for (int y = 0; y < 576; ++y)
            for (int x = 0; x < 720; ++x)
                if (!(c.At(x, y) == Rgb{20, 30, 70}))
                    for (int dy = -8; dy <= 8; ++dy)
                        for (int dx = -8; dx <= 8; ++dx)
                            if (x + dx >= 0 && x + dx < 720 && y + dy >= 0 && y + dy < 576)
                                ink[(y + dy) * 720 + x + dx] = true;
        return ink;
    };
    EnsureMagick();
    // Page 1 is the one whose remains could show on pages 2 and 3, so its ink tells where to look.
    const std::vector<bool> firstInk = inkOf(1);
    for (int page : {2, 3}) {
        SCOPED_TRACE(page);
        const std::vector<bool> own = inkOf(page);
        Magick::Image image;
        image.read(work + builder.FindPage(page)->GetBackgroundJpgName());
        std::vector<std::uint8_t> rgb(720 * 576 * 3);
        image.write(0, 0, 720, 576, "RGB", MagickLib::CharPixel, rgb.data());
        int checked = 0, leftOver = 0;
        for (int i = 0; i < 720 * 576; ++i) {
            // Leaves only places where page 1 drew something and this page did not. They must show
            // the bare background; ink there would have come from the page before.
            if (own[i] || !firstInk[i])
                continue;
            ++checked;
            const std::uint8_t* p = &rgb[(std::size_t)i * 3];
            // Adds up the differences of the three parts. Compression noise of 6 in each makes 18
            // and passes; a pixel of 250,250,250 makes 230 + 220 + 180 = 630 and counts as left
            // over.
            leftOver += std::abs(p[0] - 20) + std::abs(p[1] - 30) + std::abs(p[2] - 70) > 30 ? 1 : 0;
        }
        // Page 1's texts (and on page 3 its thumbnails) reach well beyond the page's own.
        EXPECT_GT(checked, page == 2 ? 2000 : 20000);
        EXPECT_EQ(leftOver, 0);
    }
}

// Type 1 is the page picture and 2 to 4 are the button states; numbers on either side of that
// range must be ignored without leaving even an empty file.
TEST_F(MenuImagesTest, OtherTypesWriteNothing)
{
    AddTitles(13);
    for (int type : {0, 5, -1})
        builder.RenderMenuImages(type, work);
    EXPECT_TRUE(FilesIn(work).empty());
}

TEST_F(MenuImagesTest, OverlayShowsOnlyTheLabelsInTheStateColourAndFont)
{
    // Comes before the titles are added, since the new layout is read at that moment. Three titles
    // then fill page 1 and put one on page 2, so page 1 has a Next Page label but no Previous.
    WriteTwoButtonLayout(env.AppDir());
    AddTitles(3);
    ASSERT_EQ(builder.m_pages.size(), 2u);
    // Every state gets a font of its own, so an overlay drawn with another state's font cannot
    // match. A negative LOGFONT height measures the characters without the space above them, which
    // makes -28 a case apart from the positive heights.
    builder.m_lfNormal = MakeLogFont("Arial", 30, 400);
    builder.m_lfHighlight = MakeLogFont("Verdana", 34, 700);
    builder.m_lfSelect = MakeLogFont("Arial", -28, 400);
    builder.m_lfSelect.lfItalic = 1;
    struct Case {
        int type;
        COLORREF colour;
        LOGFONT font;
    } cases[] = {{2, builder.m_crNormal, builder.m_lfNormal},
                 {3, builder.m_crHighlight, builder.m_lfHighlight},
                 {4, builder.m_crSelect, builder.m_lfSelect}};
    const RECT label1{80, 310, 320, 350}, label2{400, 310, 640, 350};
    const RECT prev{80, 480, 220, 536}, next{500, 480, 680, 536};
    Canvas overlay, ref;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Starting from a patterned canvas proves that the overlay paints its whole background
        // black itself instead of relying on a clean one.
        overlay.FillPattern();
        builder.DrawButtonOverlay(overlay.cr(), c.type, kWholeCanvas, 1);
        ref.Fill({0, 0, 0});
        // The navigation label keeps the same font in all three states and only takes over the
        // state's colour, while titles use the state's font.
        CCanvasFont font(c.font), nav(MakeLogFont("Arial", 32, 400));
        DrawTextInRect(ref.cr(), "1. Movie 1", label1, 0, font, c.colour);
        DrawTextInRect(ref.cr(), "2. Movie 2", label2, 0, font, c.colour);
        DrawTextInRect(ref.cr(), "Next Page", next, DT_CENTER, nav, c.colour);
        // No pixel may differ over the whole canvas, so anything drawn besides these three texts
        // fails too. The counts below make sure that the two canvases do not agree merely by being
        // blank.
        EXPECT_EQ(overlay.Differences(ref, kWholeCanvas), 0);
        EXPECT_GT(overlay.Count(label1, NotBlack), 100);
        EXPECT_GT(overlay.Count(label2, NotBlack), 100);
        EXPECT_GT(overlay.Count(next, NotBlack), 100);
        EXPECT_EQ(overlay.Count(prev, NotBlack), 0);
    }
    // No thumbnails, header, counter, footer or lines; another type leaves plain black.
    for (int type : {1, 5}) {
        overlay.FillPattern();
        builder.DrawButtonOverlay(overlay.cr(), type, kWholeCanvas, 2);
        EXPECT_EQ(overlay.Count(kWholeCanvas, NotBlack), 0);
    }
}

// Whatever the states' colours (bright, dark, grey, all but black), each overlay file holds
// exactly black and the state's colour, in that order, however the quantizer's means fall:
// the subpicture tool knows the colours only by value. A pixel the canvas holds in the labels'
// colour is a label pixel of the file, a black one transparent.
TEST_F(MenuImagesTest, OverlaysAreTwoColourPalettePngsWithBlackFirst)
{
    // With three pages the middle one carries both navigation labels, and the first and last one
    // each.
    AddTitles(13);
    struct StateColours {
        COLORREF normal, highlight, select;
    } sets[] = {{RGB(255, 255, 255), RGB(255, 200, 0), RGB(0, 0, 255)},
                {RGB(128, 0, 0), RGB(0, 64, 0), RGB(30, 30, 30)},
                {RGB(1, 1, 1), RGB(90, 200, 250), RGB(255, 0, 128)}};
    for (const StateColours& set : sets) {
        // The colours are set on the builder between renderings, so each set writes over the files
        // of the one before and is judged by its own.
        builder.m_crNormal = set.normal;
        builder.m_crHighlight = set.highlight;
        builder.m_crSelect = set.select;
        struct Case {
            int type;
            const char* stem;
            COLORREF colour;
        } cases[] = {{2, "button_normal", set.normal}, {3, "button_highlighted", set.highlight},
                     {4, "button_selected", set.select}};
        for (const Case& c : cases) {
            const Rgb label{(int)GetRValue(c.colour), (int)GetGValue(c.colour), (int)GetBValue(c.colour)};
            SCOPED_TRACE(testing::Message() << c.stem << " in " << label);
            // One call writes this state's overlay for all three pages; the loop below then reads
            // them one by one.
            builder.RenderMenuImages(c.type, work);
            for (int page = 1; page <= 3; ++page) {
                char name[64];
                std::snprintf(name, sizeof name, "%s%02d.png", c.stem, page);
                SCOPED_TRACE(name);
                const PngFile png = ReadPng(work + name);
                EXPECT_EQ(png.width, 720);
                EXPECT_EQ(png.height, 576);
                EXPECT_EQ(png.bitDepth, 4);
                EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_PALETTE);
                ASSERT_EQ(png.palette.size(), 2u);
                EXPECT_EQ(png.palette[0], Rgb{});
                EXPECT_EQ(png.palette[1], label);
                ASSERT_EQ(png.indices.size(), 720u * 576u);
                // Both palette entries have to be in use and no other index may occur. This also
                // lets the sum of the indices further down stand for a number of label pixels.
                const std::set<std::uint8_t> used(png.indices.begin(), png.indices.end());
                EXPECT_EQ(used, (std::set<std::uint8_t>{0, 1}));
                // Label pixels only where labels are: Previous from page 2 on, Next Page up to 2.
                auto labelPixels = [&](const RECT& r) {
                    int n = 0;
                    for (int y = r.top; y < r.bottom; ++y)
                        for (int x = r.left; x < r.right; ++x)
                            n += png.indices[(std::size_t)y * 720 + x];
                    return n;
                };
                // Compares two truths: label pixels are there exactly when the page has that
                // neighbour, so a missing label fails as much as a needless one.
                EXPECT_EQ(labelPixels(RECT{80, 480, 220, 536}) > 0, page > 1);
                EXPECT_EQ(labelPixels(RECT{500, 480, 680, 536}) > 0, page < 3);
                EXPECT_EQ(labelPixels(RECT{0, 0, 720, 240}), 0);
                // The drawn overlay against the file, pixel by pixel.
                Canvas drawn;
                // Draws the same overlay again in memory, to have the colours as they were before
                // they were reduced to two.
                builder.DrawButtonOverlay(drawn.cr(), c.type, kWholeCanvas, page);
                const std::vector<std::uint32_t> pixels = drawn.Pixels();
                // Canvas pixels hold red highest, whereas a COLORREF holds it lowest, so the value
                // is put together from its parts: 255,200,0 becomes 0xFFC800.
                const std::uint32_t exact = (std::uint32_t)label.r << 16 | (std::uint32_t)label.g << 8 | label.b;
                int blackAsLabel = 0, labelAsBlack = 0, exactPixels = 0;
                // Only pure black and the exact label colour are judged. The blended pixels along
                // the letters' edges may fall to either entry.
                for (std::size_t i = 0; i < pixels.size(); ++i) {
                    if (pixels[i] == 0)
                        blackAsLabel += png.indices[i] != 0;
                    else if (pixels[i] == exact)
                        ++exactPixels, labelAsBlack += png.indices[i] != 1;
                }
                // Without enough pixels in the exact colour, the zero counted for labels turned
                // black would prove nothing.
                EXPECT_GT(exactPixels, 100);
                EXPECT_EQ(blackAsLabel, 0);
                EXPECT_EQ(labelAsBlack, 0);
            }
        }
    }
    // Every finished file must stand under its final name, with no partly written one beside it.
    for (const std::string& name : FilesIn(work))
        EXPECT_EQ(name.find(".part"), std::string::npos) << name;
}

TEST_F(MenuImagesTest, SubpictureToolAcceptsTheOverlays)
{
    AddTitles(7);
    ASSERT_EQ(builder.m_pages.size(), 2u);
    // All three states are on disk for both pages before the tool is started.
    for (int type : {2, 3, 4})
        builder.RenderMenuImages(type, work);
    for (const auto& page : builder.m_pages) {
        SCOPED_TRACE(page->m_nPageNumber);
        page->WriteSpumuxXml(work);
        const std::string in = work + page->GetBackgroundMpgName();
        const std::string out = work + page->GetMenuMpgName();
        ASSERT_EQ(RunShell("ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=blue:s=720x576:r=25 "
                           "-f lavfi -i anullsrc=r=48000 -t 2 -target pal-dvd " +
                           ShellQuoteForTest(in)),
                  0);
        const std::string log = env.Root() + "/spumux.log";
        // The tool reads the stream from standard input and writes it with the buttons to standard
        // output. It runs inside the work folder, so bare file names resolve there, and its
        // messages go to a log outside that folder, shown when it fails.
        const int rc = RunShell("cd " + ShellQuoteForTest(work) + " && VIDEO_FORMAT=PAL spumux -m dvd " +
                                ShellQuoteForTest(work + page->GetSpumuxXmlName()) + " < " +
                                ShellQuoteForTest(in) + " > " + ShellQuoteForTest(out) + " 2> " +
                                ShellQuoteForTest(log));
        EXPECT_EQ(rc, 0) << ReadWholeFile(log);
        const std::string result = ReadWholeFile(out);
        // The input must be free of subpictures, or finding one in the output would not show that
        // the tool put it there.
        EXPECT_FALSE(HasSubpicturePacket(ReadWholeFile(in)));
        EXPECT_TRUE(HasSubpicturePacket(result));
    }
}
