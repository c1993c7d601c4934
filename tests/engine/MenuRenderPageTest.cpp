// The menu page: background, header with counter and shrinking, shadows, lines, footer,
// buttons and navigation labels.
#include <Magick++.h>

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "MenuRenderFixture.h"

namespace {

const RECT kHeaderArea{0, 0, 720, 98};
const RECT kFooterArea{0, 472, 720, 576};
const RECT kPrevRect{80, 480, 220, 536};
const RECT kNextRect{500, 480, 680, 536};

// The heights the header and footer pass through while they shrink from 56.
const int kShrinkHeights[] = {56, 48, 40, 32, 24, 16, 8, 4, 2, 1, 0};

LOGFONT WithHeight(LOGFONT lf, int h)
{
    lf.lfHeight = h;
    return lf;
}

int Width(const std::string& text, const LOGFONT& lf)
{
    Canvas scratch(8, 8);
    CCanvasFont font(lf);
    return MeasureText(scratch.cr(), text, font).cx;
}

// The first text made of the letters of word, repeated, whose width at lf (plus that of extra)
// lies in [low, high]; the letters are narrower than the window, so one is found.
std::string TextOfWidth(const std::string& word, const LOGFONT& lf, int low, int high,
                        const std::string& extra = "")
{
    std::string text;
    for (int i = 0; i < 400; ++i) {
        text += word[i % word.size()];
        const int w = Width(text, lf) + (extra.empty() ? 0 : Width(extra, lf));
        if (w >= low && w <= high)
            return text;
    }
    ADD_FAILURE() << "no text of that width";
    return text;
}

struct Piece {
    std::string text;
    RECT rect;
    unsigned flags;
    COLORREF colour;
};

// The height of kShrinkHeights at which the pieces, drawn on black, give exactly what the
// page shows in area; -1 when none does.
int DrawnHeight(const Canvas& page, const RECT& area, const LOGFONT& lf,
                const std::vector<Piece>& pieces)
{
    Canvas ref;
    for (int h : kShrinkHeights) {
        ref.Fill({0, 0, 0});
        CCanvasFont font(WithHeight(lf, h));
        for (const Piece& p : pieces)
            DrawTextInRect(ref.cr(), p.text, p.rect, p.flags, font, p.colour);
        if (page.Differences(ref, area) == 0)
            return h;
    }
    return -1;
}

void WritePicture(const std::string& path, const std::string& format, int w, int h)
{
    static std::once_flag once;
    std::call_once(once, [] { Magick::InitializeMagick(nullptr); });
    // Quadrants: red, green / blue, yellow.
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool right = x >= w / 2, bottom = y >= h / 2;
            const Rgb c = bottom ? (right ? Rgb{255, 255, 0} : Rgb{0, 0, 255})
                                 : (right ? Rgb{0, 255, 0} : Rgb{255, 0, 0});
            rgb.insert(rgb.end(), {(std::uint8_t)c.r, (std::uint8_t)c.g, (std::uint8_t)c.b});
        }
    Magick::Image image((unsigned)w, (unsigned)h, "RGB", MagickLib::CharPixel, rgb.data());
    image.quality(95);
    image.write(format + ":" + path);
}

// A metafile of 40x30 units at 72 per inch: the left half red, the right half blue, no outlines.
void WriteWmf(const std::string& path)
{
    std::vector<std::uint16_t> w;
    auto dword = [&](std::uint32_t v) { w.insert(w.end(), {(std::uint16_t)v, (std::uint16_t)(v >> 16)}); };
    // Placeable header: key, handle, bounds, units per inch, reserved, checksum.
    dword(0x9AC6CDD7);
    w.insert(w.end(), {0, 0, 0, 40, 30, 72});
    dword(0);
    std::uint16_t sum = 0;
    for (std::uint16_t x : w)
        sum ^= x;
    w.push_back(sum);
    std::vector<std::uint16_t> records;
    auto record = [&](std::uint16_t function, std::vector<std::uint16_t> params) {
        const std::uint32_t size = 3 + (std::uint32_t)params.size();
        records.insert(records.end(), {(std::uint16_t)size, (std::uint16_t)(size >> 16), function});
        records.insert(records.end(), params.begin(), params.end());
    };
    record(0x02FA, {5, 0, 0, 0, 0});         // null pen
    record(0x012D, {0});                     // select it
    record(0x02FC, {0, 0x00FF, 0x0000, 0});  // solid red brush
    record(0x012D, {1});
    record(0x041B, {30, 20, 0, 0});          // rectangle: bottom, right, top, left
    record(0x01F0, {1});                     // delete the brush
    record(0x02FC, {0, 0x0000, 0x00FF, 0});  // solid blue brush
    record(0x012D, {1});
    record(0x041B, {30, 40, 0, 20});
    record(0x0000, {});                      // end
    const std::uint32_t total = 9 + (std::uint32_t)records.size();
    w.insert(w.end(), {1, 9, 0x0300, (std::uint16_t)total, (std::uint16_t)(total >> 16), 2});
    w.insert(w.end(), {6, 0, 0}); // largest record: 6 words; no parameters
    w.insert(w.end(), records.begin(), records.end());
    std::string bytes;
    for (std::uint16_t x : w)
        bytes.append({(char)(x & 0xFF), (char)(x >> 8)});
    WriteWholeFile(path, bytes);
}

bool Near(Rgb a, Rgb b, int tolerance = 40)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

} // namespace

TEST_F(MenuRenderTest, CounterIsRightAlignedInTheMovedHeaderRectangle)
{
    AddTitles(13);
    PlainPage();
    Canvas page;
    builder.DrawPage(page.cr(), kWholeCanvas, 2);
    const RECT ink = page.Box(kHeaderArea, NotBlack);
    EXPECT_LE(ink.right, 638);
    EXPECT_GE(ink.right, 632);
    EXPECT_EQ(DrawnHeight(page, kHeaderArea, builder.m_lfHeader,
                          {{"2/3", RECT{78, 38, 638, 94}, DT_RIGHT, builder.m_crHeader}}),
              56);
}

TEST_F(MenuRenderTest, HeaderAndFooterShrinkUntilTheyFitAndGetHeight56Back)
{
    AddTitles(1);
    PlainPage();
    Canvas page;
    const LOGFONT header = builder.m_lfHeader;
    const LOGFONT footer = builder.m_lfFooter;

    struct Case {
        const char* what;
        std::string header, footer;
        bool headerShrinks, footerShrinks;
    };
    const Case cases[] = {
        {"header with counter 600 wide", TextOfWidth("Holiday ", header, 580, 620, "1/1"), "",
         true, false},
        {"footer 350 wide", "", TextOfWidth("Home ", footer, 340, 370), false, true},
        {"footer 300 wide fits", "", TextOfWidth("ilo", footer, 270, 300), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        builder.m_strHeader = c.header;
        builder.m_strFooter = c.footer;
        page.Fill({0, 0, 0});
        builder.DrawPage(page.cr(), kWholeCanvas, 1);
        EXPECT_EQ(builder.m_lfHeader, header);
        EXPECT_EQ(builder.m_lfFooter, footer);

        const int h = DrawnHeight(page, kHeaderArea, header,
                                  {{c.header, RECT{78, 38, 638, 94}, DT_LEFT, builder.m_crHeader},
                                   {"1/1", RECT{78, 38, 638, 94}, DT_RIGHT, builder.m_crHeader}});
        const int f = DrawnHeight(page, kFooterArea, footer,
                                  {{c.footer, RECT{179, 479, 479, 535}, DT_CENTER, builder.m_crFooter}});
        if (c.headerShrinks) {
            // The first height of the sequence at which both fit.
            ASSERT_GT(h, 0);
            EXPECT_LE(h, 48);
            EXPECT_LE(Width(c.header, WithHeight(header, h)) + Width("1/1", WithHeight(header, h)), 560);
            const int* bigger = std::find(std::begin(kShrinkHeights), std::end(kShrinkHeights), h) - 1;
            EXPECT_GT(Width(c.header, WithHeight(header, *bigger)) +
                          Width("1/1", WithHeight(header, *bigger)),
                      560);
        } else {
            EXPECT_EQ(h, 56);
        }
        if (c.footerShrinks) {
            ASSERT_GT(f, 0);
            EXPECT_LE(f, 48);
            EXPECT_LE(Width(c.footer, WithHeight(footer, f)), 300);
        } else if (!c.footer.empty()) {
            EXPECT_EQ(f, 56);
        }
    }
}

TEST_F(MenuRenderTest, HeaderTooLongForHeightOneEndsAtZeroAndDrawsNothing)
{
    AddTitles(1);
    PlainPage();
    builder.m_strHeader = std::string(2000, 'W');
    builder.m_lfHeader.lfHeight = 40;
    Canvas page;
    builder.DrawPage(page.cr(), kWholeCanvas, 1);
    EXPECT_EQ(page.Count(kHeaderArea, NotBlack), 0);
    EXPECT_EQ(builder.m_lfHeader.lfHeight, 56);
}

TEST_F(MenuRenderTest, RefusedHeaderFontFallsBackToArial56)
{
    AddTitles(1);
    PlainPage();
    builder.m_strHeader = "Menu";
    builder.m_lfHeader = MakeLogFont("", 30, 700);
    Canvas page;
    builder.DrawPage(page.cr(), kWholeCanvas, 1);
    EXPECT_EQ(builder.m_lfHeader, MakeLogFont("Arial", 56, 400));
    EXPECT_EQ(DrawnHeight(page, kHeaderArea, builder.m_lfHeader,
                          {{"Menu", RECT{78, 38, 638, 94}, DT_LEFT, builder.m_crHeader},
                           {"1/1", RECT{78, 38, 638, 94}, DT_RIGHT, builder.m_crHeader}}),
              56);
}

TEST_F(MenuRenderTest, ShadowsLieTwoPixelsUnderTheHeaderAndOneUnderTheFooter)
{
    AddTitles(1);
    PlainPage();
    builder.m_strHeader = "HEADER";
    builder.m_strFooter = "FOOTER";
    builder.m_crHeader = builder.m_crFooter = RGB(0, 255, 0);
    builder.m_crHeaderShadow = builder.m_crFooterShadow = RGB(255, 0, 0);
    auto green = [](Rgb c) { return c.g > 0; };
    auto red = [](Rgb c) { return c.r > 0; };

    Canvas plain, shadowed;
    builder.DrawPage(plain.cr(), kWholeCanvas, 1);
    builder.m_bHeaderShadow = builder.m_bFooterShadow = 1;
    builder.DrawPage(shadowed.cr(), kWholeCanvas, 1);
    EXPECT_EQ(plain.Count(kHeaderArea, red) + plain.Count(kFooterArea, red), 0);

    struct Case {
        const char* what;
        RECT area;
        int offset;
    } cases[] = {{"header", RECT{0, 0, 400, 98}, 2}, {"footer", kFooterArea, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RECT text = plain.Box(c.area, green);
        const RECT shadow = shadowed.Box(c.area, red);
        ASSERT_GT(text.Width(), 0);
        EXPECT_EQ(shadow.right, text.right + c.offset);
        EXPECT_EQ(shadow.bottom, text.bottom + c.offset);
        EXPECT_EQ(shadow.top, text.top + c.offset);
        // The text lies on top: wherever it is solid, the shadow does not show.
        int solid = 0;
        for (int y = text.top; y < text.bottom; ++y)
            for (int x = text.left; x < text.right; ++x)
                if (plain.At(x, y) == Rgb{0, 255, 0}) {
                    ++solid;
                    EXPECT_EQ(shadowed.At(x, y), (Rgb{0, 255, 0}));
                }
        EXPECT_GT(solid, 100);
    }
}

TEST_F(MenuRenderTest, NavigationLabelsFollowThePagesNeighbours)
{
    PlainPage();
    const LOGFONT footer = MakeLogFont("Verdana", 56, 700);
    builder.m_lfFooter = footer;
    builder.m_crFooter = RGB(0, 255, 255);
    struct Case {
        int titles, page;
        bool previous, next;
    } cases[] = {{13, 1, false, true}, {13, 2, true, true}, {13, 3, true, false}, {4, 1, false, false}};
    Canvas page, ref;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.titles) + " titles, page " + std::to_string(c.page));
        AddTitles(c.titles);
        page.Fill({0, 0, 0});
        builder.DrawPage(page.cr(), kWholeCanvas, c.page);
        EXPECT_EQ(page.Count(kPrevRect, NotBlack) > 0, c.previous);
        EXPECT_EQ(page.Count(kNextRect, NotBlack) > 0, c.next);
        // The labels are Arial 32 of their own in the footer colour.
        ref.Fill({0, 0, 0});
        CCanvasFont nav(MakeLogFont("Arial", 32, 400));
        if (c.previous)
            DrawTextInRect(ref.cr(), "Previous", kPrevRect, DT_LEFT, nav, RGB(0, 255, 255));
        if (c.next)
            DrawTextInRect(ref.cr(), "Next Page", kNextRect, DT_CENTER, nav, RGB(0, 255, 255));
        EXPECT_EQ(page.Differences(ref, kFooterArea), 0);
        EXPECT_EQ(builder.m_lfFooter, footer);
    }
}

TEST_F(MenuRenderTest, HeaderAndFooterLinesFollowTheSettings)
{
    AddTitles(1);
    PlainPage();
    Canvas page;
    for (int headline : {0, 1})
        for (int footline : {0, 1}) {
            SCOPED_TRACE(std::to_string(headline) + "/" + std::to_string(footline));
            g_settings.headline = headline;
            g_settings.footline = footline;
            page.Fill({0, 0, 0});
            builder.DrawPage(page.cr(), kWholeCanvas, 1);
            for (int y : {100, 470}) {
                const bool on = (y == 100) ? headline : footline;
                const RECT band{0, y - 3, 720, y + 4};
                const RECT line{75, y - 1, 645, y + 2};
                EXPECT_EQ(page.Count(line, [](Rgb c) { return c == Rgb{255, 255, 255}; }),
                          on ? line.Width() * 3 : 0);
                EXPECT_EQ(page.Count(band, NotBlack), on ? line.Width() * 3 : 0);
            }
        }
}

TEST_F(MenuRenderTest, BackgroundPictureIsDrawnStretchedByItsExtension)
{
    AddTitles(1);
    PlainPage();
    struct Case {
        const char* name;
        const char* format;
    } cases[] = {{"back.jpg", "JPEG"}, {"back.JPG", "JPEG"}, {"back.jpeg", "JPEG"},
                 {"back.png", "PNG"},  {"back.bmp", "BMP"},  {"back.gif", "GIF"},
                 {"back.tif", "TIFF"}, {"back.tga", "TGA"},  {"back.pcx", "PCX"},
                 {"back.ico", "ICO"}};
    Canvas page;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = env.Root() + "/" + c.name;
        if (std::string(c.format) == "ICO") {
            // Icons come from the PNG through ffmpeg, which writes them.
            WritePicture(path + ".png", "PNG", 40, 30);
            ASSERT_EQ(RunShell("ffmpeg -nostdin -loglevel error -y -i " + ShellQuoteForTest(path + ".png") +
                               " -pix_fmt bgra " + ShellQuoteForTest(path)),
                      0);
        } else {
            WritePicture(path, c.format, 40, 30);
        }
        builder.m_strBackground = path;
        page.FillPattern();
        builder.DrawPage(page.cr(), kWholeCanvas, 1);
        // 40x30 stretched to 720x576: each quadrant fills a quarter of the canvas.
        EXPECT_TRUE(Near(page.At(20, 150), {255, 0, 0})) << page.At(20, 150);
        EXPECT_TRUE(Near(page.At(340, 20), {255, 0, 0})) << page.At(340, 20);
        EXPECT_TRUE(Near(page.At(380, 20), {0, 255, 0})) << page.At(380, 20);
        EXPECT_TRUE(Near(page.At(700, 270), {0, 255, 0})) << page.At(700, 270);
        EXPECT_TRUE(Near(page.At(20, 310), {0, 0, 255})) << page.At(20, 310);
        EXPECT_TRUE(Near(page.At(700, 560), {255, 255, 0})) << page.At(700, 560);
    }
}

TEST_F(MenuRenderTest, MetafileBackgroundIsDrawnStretched)
{
    AddTitles(1);
    PlainPage();
    const std::string path = env.Root() + "/back.wmf";
    WriteWmf(path);
    builder.m_strBackground = path;
    Canvas page;
    page.FillPattern();
    builder.DrawPage(page.cr(), kWholeCanvas, 1);
    // Inside each half (the metafile's own edges are soft).
    for (int x : {60, 300})
        EXPECT_TRUE(Near(page.At(x, 300), {255, 0, 0})) << x << page.At(x, 300);
    for (int x : {420, 660})
        EXPECT_TRUE(Near(page.At(x, 300), {0, 0, 255})) << x << page.At(x, 300);
}

TEST_F(MenuRenderTest, UnknownPictureTypeLeavesTheSurfaceUntouched)
{
    AddTitles(13);
    builder.m_strHeader = "Header";
    builder.m_strFooter = "Footer";
    for (const char* name : {"back.jp2", "back", "back.jpg.txt", "folder.d/back"}) {
        SCOPED_TRACE(name);
        const std::string path = env.Root() + "/" + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        WritePicture(path, "JPEG", 40, 30);
        builder.m_strBackground = path;
        Canvas page;
        page.FillPattern();
        const std::vector<std::uint32_t> before = page.Pixels();
        builder.DrawPage(page.cr(), kWholeCanvas, 2);
        EXPECT_TRUE(page.Pixels() == before);
    }
}

TEST_F(MenuRenderTest, UnreadablePictureDrawsNoBackgroundButTheRest)
{
    AddTitles(13);
    builder.m_strHeader = "Header";
    builder.m_bHeaderShadow = 0;
    struct Case {
        const char* name;
        bool pngInside;
    } cases[] = {{"broken.png", false}, {"png-named.jpg", true}, {"missing.bmp", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = env.Root() + "/" + c.name;
        if (c.pngInside)
            WritePicture(path, "PNG", 40, 30);
        else if (std::string(c.name) != "missing.bmp")
            WriteWholeFile(path, "not a picture at all");
        builder.m_strBackground = path;
        Canvas page, before;
        page.FillPattern();
        before.FillPattern();
        builder.DrawPage(page.cr(), kWholeCanvas, 2);
        // Corners keep the old content; header, counter and labels are drawn over it.
        EXPECT_EQ(page.At(2, 2), before.At(2, 2));
        EXPECT_EQ(page.At(717, 573), before.At(717, 573));
        EXPECT_GT(page.Differences(before, RECT{78, 38, 638, 94}), 200);
        EXPECT_GT(page.Differences(before, kPrevRect), 50);
        EXPECT_GT(page.Differences(before, kNextRect), 50);
    }
}

TEST_F(MenuRenderTest, ThumbnailsAreStretchedWithoutSmoothingAndUnknownOnesAreBlack)
{
    // A one-pixel checkerboard of magenta and white.
    ThumbnailImage checker;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x) {
            std::uint8_t* p = &checker.rgb[(y * 80 + x) * 3];
            const bool on = (x + y) % 2 == 0;
            p[0] = 255;
            p[1] = on ? 0 : 255;
            p[2] = 255;
        }
    thumbnails.Add(checker);
    AddTitles(4, 0, false);
    PlainPage();
    builder.m_crBackground = RGB(0, 0, 128);
    CMenuItem& big = *builder.m_titles[0];
    CMenuItem& small = *builder.m_titles[1];
    CMenuItem& none = *builder.m_titles[2];
    CMenuItem& unknown = *builder.m_titles[3];
    big.m_nImageIndex = 0;
    big.m_thumbRect = ItemRect{100, 120, 160, 120};
    small.m_nImageIndex = 0;
    small.m_thumbRect = ItemRect{300, 120, 40, 30};
    none.m_nImageIndex = -1;
    none.m_thumbRect = ItemRect{400, 120, 100, 80};
    unknown.m_nImageIndex = 99;
    unknown.m_thumbRect = ItemRect{520, 120, 100, 80};

    Canvas page;
    builder.DrawPage(page.cr(), kWholeCanvas, 1);
    auto checkerAt = [](int x, int y) {
        return (x + y) % 2 == 0 ? Rgb{255, 0, 255} : Rgb{255, 255, 255};
    };
    int wrong = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
            wrong += page.At(100 + x, 120 + y) == checkerAt(x / 2, y / 2) ? 0 : 1;
    EXPECT_EQ(wrong, 0);
    // Shrunk: only the two colours of the picture, no blend of them.
    EXPECT_EQ(page.Count(RECT{300, 120, 340, 150}, [&](Rgb c) {
        return !(c == Rgb{255, 0, 255} || c == Rgb{255, 255, 255});
    }), 0);
    for (const RECT& r : {RECT{400, 120, 500, 200}, RECT{520, 120, 620, 200}})
        EXPECT_EQ(r.Width() * r.Height() - page.Count(r, [](Rgb c) { return c == Rgb{}; }), 0);

    g_thumbnails = nullptr;
    builder.DrawPage(page.cr(), kWholeCanvas, 1);
    EXPECT_EQ(page.Count(RECT{100, 120, 260, 240}, NotBlack), 0);
}

TEST_F(MenuRenderTest, TitleLabelsAreNumberedInTheNormalFontAndColour)
{
    AddTitles(8);
    PlainPage();
    builder.m_lfNormal = MakeLogFont("Verdana", 24, 700);
    builder.m_crNormal = RGB(255, 128, 0);
    Canvas page, ref;
    builder.DrawPage(page.cr(), kWholeCanvas, 2);
    // Page 2 of six per page holds titles 7 and 8.
    CCanvasFont font(builder.m_lfNormal);
    for (int t : {6, 7}) {
        const CMenuItem& item = *builder.m_titles[t];
        DrawTextInRect(ref.cr(), std::to_string(t + 1) + ". Movie " + std::to_string(t + 1),
                       item.m_textRect.ToRect(), DT_LEFT, font, RGB(255, 128, 0));
        EXPECT_GT(ref.Count(item.m_textRect.ToRect(), NotBlack), 100);
        EXPECT_EQ(page.Differences(ref, item.m_textRect.ToRect()), 0);
    }
}
