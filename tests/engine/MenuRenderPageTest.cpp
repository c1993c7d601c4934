// The menu page: background, header with counter and shrinking, shadows, lines, footer,
// buttons and navigation labels.
#include <Magick++.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>

#include "MenuRenderFixture.h"
#include "engine/Utilities.h"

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

std::uint32_t PngCrc(const std::string& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k)
            crc = crc & 1 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

// A PNG that says it is width x height but holds only its first row (of zero bytes), stored
// uncompressed: enough for its header to be read, never enough to decode.
std::string HugePng(std::uint32_t width, std::uint32_t height)
{
    auto be32 = [](std::uint32_t v) {
        return std::string{(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v};
    };
    auto chunk = [&](const std::string& body) {
        return be32((std::uint32_t)body.size() - 4) + body + be32(PngCrc(body));
    };
    const std::uint32_t rowBytes = 1 + 3 * width; // filter byte and RGB
    const std::string row(rowBytes, '\0');
    std::string stored = std::string("\x78\x01\x01", 3);
    stored += std::string{(char)rowBytes, (char)(rowBytes >> 8), (char)~rowBytes, (char)(~rowBytes >> 8)};
    stored += row + be32(((rowBytes % 65521) << 16) | 1); // Adler-32 of zero bytes
    return std::string("\x89PNG\r\n\x1A\n", 8) +
           chunk("IHDR" + be32(width) + be32(height) + std::string("\x08\x02\x00\x00\x00", 5)) +
           chunk("IDAT" + stored) + chunk("IEND");
}

// A grey (128) baseline JPEG of one channel. Every block codes "DC unchanged, end of block"
// with one-bit codes, so even a very large picture is a small file of zero bytes.
std::string UniformGreyJpeg(std::uint16_t width, std::uint16_t height)
{
    auto u16 = [](unsigned v) { return std::string{(char)(v >> 8), (char)v}; };
    std::string j("\xFF\xD8", 2);
    j += std::string("\xFF\xDB", 2) + u16(67) + std::string(1, '\0') + std::string(64, '\1');
    j += std::string("\xFF\xC0", 2) + u16(11) + std::string(1, 8) + u16(height) + u16(width) +
         std::string("\x01\x01\x11\x00", 4);
    // One code of length 1 in each table: DC category 0, AC end of block.
    const std::string counts = std::string(1, '\1') + std::string(15, '\0');
    j += std::string("\xFF\xC4", 2) + u16(20) + std::string(1, '\x00') + counts + std::string(1, '\0');
    j += std::string("\xFF\xC4", 2) + u16(20) + std::string(1, '\x10') + counts + std::string(1, '\0');
    j += std::string("\xFF\xDA", 2) + u16(8) + std::string("\x01\x01\x00\x00\x3F\x00", 6);
    const std::size_t blocks = (std::size_t)((width + 7) / 8) * ((height + 7) / 8);
    j += std::string((2 * blocks + 7) / 8, '\0');
    return j + std::string("\xFF\xD9", 2);
}

// Pages with each kind of navigation: 13 titles of six a page make three pages.
struct NavigationCase {
    int titles, page;
    bool previous, next;
};
const NavigationCase kNavigationCases[] = {
    {13, 1, false, true}, {13, 2, true, true}, {13, 3, true, false}, {4, 1, false, false}};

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

TEST_F(MenuRenderTest, HeaderTooLongForHeightOneIsDrawnAtHeightZeroClipped)
{
    AddTitles(1);
    PlainPage();
    builder.m_strHeader = std::string(2000, 'W');
    builder.m_lfHeader.lfHeight = 40;
    const LOGFONT header = WithHeight(builder.m_lfHeader, 56);
    Canvas page;
    builder.DrawPage(page.cr(), kWholeCanvas, 1);
    EXPECT_EQ(builder.m_lfHeader.lfHeight, 56);
    // Height 0, the font's default height: text and counter, inside the moved rectangle only.
    Canvas ref;
    CCanvasFont zero(WithHeight(header, 0));
    DrawTextInRect(ref.cr(), builder.m_strHeader, RECT{78, 38, 638, 94}, DT_LEFT, zero, builder.m_crHeader);
    DrawTextInRect(ref.cr(), "1/1", RECT{78, 38, 638, 94}, DT_RIGHT, zero, builder.m_crHeader);
    EXPECT_EQ(page.Differences(ref, kHeaderArea), 0);
    EXPECT_GT(page.Count(kHeaderArea, NotBlack), 500);
    const RECT ink = page.Box(kHeaderArea, NotBlack);
    EXPECT_GE(ink.left, 78);
    EXPECT_LE(ink.right, 638);
    EXPECT_GE(ink.top, 38);
    EXPECT_LE(ink.bottom, 94);
    // Clipped on the right: ink up to the counter's edge.
    EXPECT_GE(ink.right, 630);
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
    Canvas page, ref;
    for (const NavigationCase& c : kNavigationCases) {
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

// A footer of nearly the full 300 pixels: on a page with "Previous" it keeps to the room the
// label leaves and shrinks to fit it, at least 6 empty columns from the label's pixels; on
// page 1 (only "Next Page", far enough away) and on a menu of one page it keeps its full
// width and height.
TEST_F(MenuRenderTest, FooterKeepsClearOfTheNavigationLabels)
{
    PlainPage();
    builder.m_crFooter = RGB(0, 255, 255);
    builder.m_crFooterShadow = RGB(255, 0, 0);
    builder.m_bFooterShadow = 1;
    const LOGFONT footer = builder.m_lfFooter;
    const std::string text = TextOfWidth("il", footer, 290, 300);
    Canvas labels, page;
    for (const NavigationCase& c : kNavigationCases) {
        SCOPED_TRACE(std::to_string(c.titles) + " titles, page " + std::to_string(c.page));
        AddTitles(c.titles);
        builder.m_strFooter.clear();
        labels.Fill({0, 0, 0});
        builder.DrawPage(labels.cr(), kWholeCanvas, c.page);
        builder.m_strFooter = text;
        page.Fill({0, 0, 0});
        builder.DrawPage(page.cr(), kWholeCanvas, c.page);

        // The footer's pixels are those the footer changed; the labels' those drawn without it.
        RECT drawn{1 << 20, 1 << 20, -1, -1};
        int shared = 0;
        for (int y = kFooterArea.top; y < kFooterArea.bottom; ++y)
            for (int x = 0; x < 720; ++x) {
                if (page.At(x, y) == labels.At(x, y))
                    continue;
                drawn = RECT{std::min(drawn.left, x), std::min(drawn.top, y), std::max(drawn.right, x + 1),
                             std::max(drawn.bottom, y + 1)};
                shared += NotBlack(labels.At(x, y)) ? 1 : 0;
            }
        ASSERT_GT(drawn.right, drawn.left);
        EXPECT_EQ(shared, 0);
        const RECT previous = labels.Box(RECT{0, 472, 360, 576}, NotBlack);
        const RECT next = labels.Box(RECT{360, 472, 720, 576}, NotBlack);
        EXPECT_EQ(previous.right > previous.left, c.previous);
        EXPECT_EQ(next.right > next.left, c.next);
        if (c.previous)
            EXPECT_GE(drawn.left - previous.right, 6) << "Previous ends at " << previous.right << ", footer starts at "
                                                      << drawn.left;
        if (c.next)
            EXPECT_GE(next.left - drawn.right, 6) << "footer ends at " << drawn.right << ", Next Page starts at "
                                                  << next.left;
        // Only where "Previous" takes room does the footer shrink (not merely clipped: its
        // letters are less tall); elsewhere it is drawn as on a page without labels.
        Canvas alone;
        alone.Fill({0, 0, 0});
        CCanvasFont full(footer);
        DrawTextInRect(alone.cr(), text, RECT{180, 480, 480, 536}, DT_CENTER, full, builder.m_crFooterShadow);
        DrawTextInRect(alone.cr(), text, RECT{179, 479, 479, 535}, DT_CENTER, full, builder.m_crFooter);
        const RECT between{c.previous ? previous.right : 0, 472, c.next ? next.left : 720, 576};
        EXPECT_EQ(page.Differences(alone, between) == 0, !c.previous);
        const RECT whole = alone.Box(kFooterArea, NotBlack);
        if (c.previous)
            EXPECT_LT(drawn.Height(), whole.Height() - 4);
        EXPECT_EQ(builder.m_lfFooter, footer);
    }
}

// A header that fits beside its page counter only when the two touch ("2026" and "1/1"
// reading "20261/1") shrinks until their letters stand apart; a short one keeps its height.
TEST_F(MenuRenderTest, HeaderKeepsClearOfItsPageCounter)
{
    AddTitles(1);
    PlainPage();
    const LOGFONT header = builder.m_lfHeader;
    const RECT moved{78, 38, 638, 94};
    bool shrankThoughItsWidthFits = false;
    // Headers ending in "2026", a letter longer each, up to one that no longer fits by width.
    for (std::string text = "Holiday 2026"; Width(text, header) + Width("1/1", header) <= 560; text = "l" + text) {
        SCOPED_TRACE(text);
        builder.m_strHeader = text;
        Canvas page;
        page.Fill({0, 0, 0});
        builder.DrawPage(page.cr(), kWholeCanvas, 1);
        const int h = DrawnHeight(page, kHeaderArea, header,
                                  {{text, moved, DT_LEFT, builder.m_crHeader}, {"1/1", moved, DT_RIGHT, builder.m_crHeader}});
        ASSERT_GT(h, 0);
        if (text == "Holiday 2026")
            EXPECT_EQ(h, 56);
        shrankThoughItsWidthFits = shrankThoughItsWidthFits || h < 56;
        // Each alone at the height drawn: the columns between the header's last ink and the
        // counter's first.
        Canvas alone, counter;
        alone.Fill({0, 0, 0});
        counter.Fill({0, 0, 0});
        CCanvasFont font(WithHeight(header, h));
        DrawTextInRect(alone.cr(), text, moved, DT_LEFT, font, builder.m_crHeader);
        DrawTextInRect(counter.cr(), "1/1", moved, DT_RIGHT, font, builder.m_crHeader);
        const RECT t = alone.Box(kHeaderArea, NotBlack), c = counter.Box(kHeaderArea, NotBlack);
        EXPECT_GE(c.left - t.right, 6) << "header ends at " << t.right << ", counter starts at " << c.left;
        EXPECT_EQ(builder.m_lfHeader, header);
    }
    EXPECT_TRUE(shrankThoughItsWidthFits);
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
        int width = 40, height = 30;
    } cases[] = {{"back.jpg", "JPEG"}, {"back.JPG", "JPEG"}, {"back.jpeg", "JPEG"},
                 {"back.png", "PNG"},  {"back.bmp", "BMP"},  {"back.gif", "GIF"},
                 {"back.tif", "TIFF"}, {"back.tga", "TGA"},  {"back.pcx", "PCX"},
                 {"back.ico", "ICO"},
                 // Larger than the canvas: shrunk, a JPEG partly while it is decoded.
                 {"big.png", "PNG", 2000, 1500}, {"big.jpg", "JPEG", 3000, 2400}};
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
            WritePicture(path, c.format, c.width, c.height);
        }
        builder.m_strBackground = path;
        page.FillPattern();
        builder.DrawPage(page.cr(), kWholeCanvas, 1);
        // Stretched to 720x576: each quadrant fills a quarter of the canvas.
        EXPECT_TRUE(Near(page.At(20, 150), {255, 0, 0})) << page.At(20, 150);
        EXPECT_TRUE(Near(page.At(340, 20), {255, 0, 0})) << page.At(340, 20);
        EXPECT_TRUE(Near(page.At(380, 20), {0, 255, 0})) << page.At(380, 20);
        EXPECT_TRUE(Near(page.At(700, 270), {0, 255, 0})) << page.At(700, 270);
        EXPECT_TRUE(Near(page.At(20, 310), {0, 0, 255})) << page.At(20, 310);
        EXPECT_TRUE(Near(page.At(700, 560), {255, 255, 0})) << page.At(700, 560);
    }
}

TEST_F(MenuRenderTest, LargeBackgroundIsAveragedWhenShrunk)
{
    AddTitles(1);
    PlainPage();
    // A one-pixel checkerboard of black and white, 2.5 times the canvas each way: shrunk
    // without averaging it would come out in bands or spots of black and white.
    static std::once_flag once;
    std::call_once(once, [] { Magick::InitializeMagick(nullptr); });
    const unsigned w = 1800, h = 1440;
    std::vector<std::uint8_t> grey((std::size_t)w * h);
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x)
            grey[(std::size_t)y * w + x] = (x + y) % 2 ? 255 : 0;
    const std::string path = env.Root() + "/checker.png";
    Magick::Image image(w, h, "I", MagickLib::CharPixel, grey.data());
    image.write("PNG:" + path);
    builder.m_strBackground = path;
    Canvas page;
    builder.DrawPage(page.cr(), kWholeCanvas, 1);
    // Beside the one title's button.
    EXPECT_EQ(page.Count(RECT{280, 110, 718, 460}, [](Rgb c) {
        return std::abs(c.r - 128) > 12 || std::abs(c.g - 128) > 12 || std::abs(c.b - 128) > 12;
    }), 0);
}

TEST_F(MenuRenderTest, JpegBackgroundShowsThePixelsTheImagingLibraryDecodes)
{
    // JPEGs of a size to be decoded whole take their own way to the canvas; each must give the
    // very page that the imaging library's own decoding gives, here by way of a PNG of it.
    AddTitles(1);
    PlainPage();
    static std::once_flag once;
    std::call_once(once, [] { Magick::InitializeMagick(nullptr); });
    const unsigned w = 1920, h = 1080;
    std::vector<std::uint8_t> rgb((std::size_t)w * h * 3);
    std::uint32_t seed = 1;
    for (std::size_t i = 0; i < rgb.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        rgb[i] = (std::uint8_t)((i / 3 % w) * 255 / w / 2 + (seed >> 25));
    }
    const std::string root = env.Root() + "/";
    Magick::Image photo(w, h, "RGB", MagickLib::CharPixel, rgb.data());
    photo.quality(92);
    photo.write("JPEG:" + root + "colour.jpg");
    Magick::Image grey = photo;
    grey.type(Magick::GrayscaleType);
    grey.write("JPEG:" + root + "grey.jpg");
    Magick::Image progressive = photo;
    progressive.interlaceType(Magick::LineInterlace);
    progressive.write("JPEG:" + root + "progressive.jpg");
    Magick::Image odd = photo;
    odd.resize(Magick::Geometry("1439x1151!"));
    odd.write("JPEG:" + root + "odd.jpg");
    // Cut short: the imaging library draws what there is.
    const std::string whole = ReadWholeFile(root + "colour.jpg");
    WriteWholeFile(root + "cut.jpg", whole.substr(0, whole.size() / 3));
    for (const char* name : {"colour", "grey", "progressive", "odd", "cut"}) {
        SCOPED_TRACE(name);
        const std::string jpeg = root + name + ".jpg", png = root + name + ".png";
        Magick::Image decoded;
        try {
            decoded.read(jpeg);
        } catch (Magick::Warning&) {
        }
        decoded.write("PNG:" + png);
        Canvas fromJpeg, fromPng;
        builder.m_strBackground = jpeg;
        builder.DrawPage(fromJpeg.cr(), kWholeCanvas, 1);
        builder.m_strBackground = png;
        builder.DrawPage(fromPng.cr(), kWholeCanvas, 1);
        EXPECT_TRUE(fromJpeg.Pixels() == fromPng.Pixels());
        // Not a flat picture: the comparison sees the detail.
        EXPECT_GT(fromJpeg.Count(RECT{300, 150, 700, 450}, [](Rgb c) { return c.g > 100; }), 1000);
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

TEST_F(MenuRenderTest, UnreadablePictureGivesTheBackgroundColourAndTheRest)
{
    AddTitles(13);
    builder.m_strHeader = "Header";
    builder.m_bHeaderShadow = 0;
    builder.m_crBackground = RGB(20, 30, 70);
    const std::string root = env.Root() + "/";
    WriteWholeFile(root + "broken.png", "not a picture at all");
    WritePicture(root + "png-named.jpg", "PNG", 40, 30);
    std::filesystem::create_directories(root + "folder.png");
    ASSERT_EQ(mkfifo((root + "fifo.jpg").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", root + "zero.gif");
    // A PNG that says it is 20000x20000: refused by its header, before anything is decoded.
    WriteWholeFile(root + "huge.png", HugePng(20000, 20000));
    struct Case {
        const char* name;
        const char* reason; // in the trace log
    } cases[] = {{"broken.png", "not a PNG picture"},
                 {"png-named.jpg", "not a JPEG picture"},
                 {"missing.bmp", "No such file"},
                 {"folder.png", "folder"},
                 {"fifo.jpg", "pipe"},
                 {"zero.gif", "device"},
                 {"huge.png", "20000x20000 pixels"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = root + c.name;
        builder.m_strBackground = path;
        Canvas page, before;
        before.FillPattern();
        for (int twice = 0; twice < 2; ++twice) {
            page.FillPattern();
            const auto start = std::chrono::steady_clock::now();
            builder.DrawPage(page.cr(), kWholeCanvas, 2);
            // Nothing waits on the file (a FIFO has no writer here).
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        }
        // The background colour; header, counter and labels drawn over it.
        EXPECT_EQ(page.At(2, 2), (Rgb{20, 30, 70}));
        EXPECT_EQ(page.At(717, 573), (Rgb{20, 30, 70}));
        EXPECT_GT(page.Differences(before, RECT{78, 38, 638, 94}), 200);
        EXPECT_GT(page.Count(kPrevRect, [](Rgb x) { return x.r > 128; }), 50);
        EXPECT_GT(page.Count(kNextRect, [](Rgb x) { return x.r > 128; }), 50);
        // The trace log says once why the picture is not drawn.
        const std::string log = ReadWholeFile(TraceLogPath());
        const std::string line = "The background picture " + path + " is not drawn: ";
        const std::size_t at = log.find(line);
        ASSERT_NE(at, std::string::npos) << log;
        EXPECT_NE(log.find(c.reason, at), std::string::npos) << log.substr(at);
        EXPECT_EQ(log.find(line, at + 1), std::string::npos) << log;
    }
}

TEST_F(MenuRenderTest, HugeJpegBackgroundIsDecodedReduced)
{
    AddTitles(1);
    PlainPage();
    const std::string path = env.Root() + "/huge.jpg";
    WriteWholeFile(path, UniformGreyJpeg(20000, 20000));
    builder.m_strBackground = path;
    Canvas page;
    page.FillPattern();
    // The peak of this drawing alone, whatever ran before in this process.
    WriteWholeFile("/proc/self/clear_refs", "5");
    builder.DrawPage(page.cr(), kWholeCanvas, 1);
    for (int x : {5, 360, 714})
        EXPECT_TRUE(Near(page.At(x, 300), {128, 128, 128}, 2)) << x << page.At(x, 300);
    // Decoded whole, the picture alone would take 1.6 GB even at one byte per pixel.
    const std::string status = ReadWholeFile("/proc/self/status");
    const std::size_t at = status.find("VmHWM:");
    ASSERT_NE(at, std::string::npos);
    EXPECT_LT(std::stol(status.substr(at + 6)), 600L * 1024) << "KiB at the peak";
}

// A thumbnail is a 4:3 picture; a 4:3 screen shows each canvas pixel 16/15 wide, so a box is
// 4:3 on the screen when it is 5/4 as wide as tall. In a wider box the thumbnail is narrowed
// to its shape between black bars; the box itself stays where it is.
TEST_F(MenuRenderTest, ThumbnailsKeepTheirShapeFilteredInTheirBoxesAndUnknownOnesAreBlack)
{
    // A horizontal ramp of red, 3 steps a pixel; a one-pixel checkerboard of magenta and white.
    ThumbnailImage ramp, checker;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x) {
            std::uint8_t* r = &ramp.rgb[(y * 80 + x) * 3];
            r[0] = (std::uint8_t)(3 * x);
            std::uint8_t* c = &checker.rgb[(y * 80 + x) * 3];
            c[0] = 255;
            c[1] = (x + y) % 2 == 0 ? 0 : 255;
            c[2] = 255;
        }
    thumbnails.Add(ramp);
    thumbnails.Add(checker);
    thumbnails.Add(QuadrantThumbnail({255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}));
    AddTitles(6, 0, false);
    PlainPage();
    builder.m_crBackground = RGB(0, 0, 128);
    CMenuItem& big = *builder.m_titles[0];
    CMenuItem& small = *builder.m_titles[1];
    CMenuItem& quadrants = *builder.m_titles[2];
    CMenuItem& none = *builder.m_titles[3];
    CMenuItem& unknown = *builder.m_titles[4];
    CMenuItem& wide = *builder.m_titles[5];
    big.m_nImageIndex = 0;
    big.m_thumbRect = ItemRect{100, 120, 160, 120}; // the picture 150 wide at x 105
    small.m_nImageIndex = 1;
    small.m_thumbRect = ItemRect{300, 120, 40, 30}; // 38 wide at x 301
    quadrants.m_nImageIndex = 2;
    quadrants.m_thumbRect = ItemRect{360, 290, 165, 132}; // 4:3 on the screen: filled
    none.m_nImageIndex = -1;
    none.m_thumbRect = ItemRect{400, 120, 100, 80};
    unknown.m_nImageIndex = 99;
    unknown.m_thumbRect = ItemRect{520, 120, 100, 80};
    wide.m_nImageIndex = 2;
    wide.m_thumbRect = ItemRect{40, 300, 176, 132}; // 165 wide at x 45

    Canvas page;
    builder.DrawPage(page.cr(), kWholeCanvas, 1);
    // Blown up: every pixel steps on smoothly, where unfiltered pairs would repeat and then
    // jump by 3.
    int rough = 0, flat = 0;
    for (int y = 120; y < 240; ++y)
        for (int x = 106; x < 253; ++x) {
            const int step = page.At(x + 1, y).r - page.At(x, y).r;
            rough += step < 0 || step > 2 ? 1 : 0;
            flat += step == 0 ? 1 : 0;
        }
    EXPECT_EQ(rough, 0);
    EXPECT_LT(flat, 120 * 147 / 4);
    // Shrunk: the checkerboard averages out to the mean of its two colours.
    EXPECT_EQ(page.Count(RECT{303, 122, 337, 148}, [](Rgb c) {
        return !(c.r == 255 && c.b == 255 && c.g >= 115 && c.g <= 140);
    }), 0);
    // The edges keep the picture's own colours: nothing of the page around blends in.
    EXPECT_EQ(page.At(360, 290), (Rgb{255, 0, 0}));
    EXPECT_EQ(page.At(524, 290), (Rgb{0, 255, 0}));
    EXPECT_EQ(page.At(360, 421), (Rgb{0, 0, 255}));
    EXPECT_EQ(page.At(524, 421), (Rgb{255, 255, 0}));
    EXPECT_EQ(page.At(359, 350), (Rgb{0, 0, 128}));
    EXPECT_EQ(page.At(525, 350), (Rgb{0, 0, 128}));
    // In the wider box: black bars of 5 and 6 columns, the picture's colours between.
    for (int y : {300, 425}) {
        EXPECT_EQ(page.Count(RECT{40, y, 45, y + 1}, [](Rgb c) { return c == Rgb{}; }), 5) << y;
        EXPECT_EQ(page.Count(RECT{210, y, 216, y + 1}, [](Rgb c) { return c == Rgb{}; }), 6) << y;
    }
    EXPECT_EQ(page.At(45, 300), (Rgb{255, 0, 0}));
    EXPECT_EQ(page.At(209, 425), (Rgb{255, 255, 0}));
    EXPECT_EQ(page.At(39, 350), (Rgb{0, 0, 128}));
    EXPECT_EQ(page.At(216, 350), (Rgb{0, 0, 128}));
    // Bars of the other boxes, and the boxes without a picture, are black.
    for (const RECT& r : {RECT{400, 120, 500, 200}, RECT{520, 120, 620, 200}, RECT{100, 120, 105, 240},
                          RECT{255, 120, 260, 240}, RECT{300, 120, 301, 150}, RECT{339, 120, 340, 150}})
        EXPECT_EQ(r.Width() * r.Height() - page.Count(r, [](Rgb c) { return c == Rgb{}; }), 0)
            << r.left << "," << r.top;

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
