// Text on the menu canvas: the font records' mapping and DrawTextInRect's layout rules.
#include "MenuRenderFixture.h"

namespace {

const LOGFONT kArial40 = MakeLogFont("Arial", 40, FW_NORMAL);

bool White(Rgb c) { return c.r > 128 && c.g > 128 && c.b > 128; }

RECT InkOf(const std::string& text, const LOGFONT& lf, const RECT& rect, unsigned flags,
           Canvas& canvas)
{
    canvas.Fill({0, 0, 0});
    CCanvasFont font(lf);
    DrawTextInRect(canvas.cr(), text, rect, flags, font, RGB(255, 255, 255));
    return canvas.Box(kWholeCanvas, NotBlack);
}

} // namespace

TEST(MenuText, AlignmentFlagsPlaceTheTextAtTheTopOfItsRectangle)
{
    struct Case {
        unsigned flags;
        const char* alignment;
    } cases[] = {{0, "left"}, {4, "left"}, {5, "centre"}, {6, "right"}, {2, "right"}, {1, "centre"}};
    const RECT rect{100, 100, 500, 300};
    Canvas canvas;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        const RECT ink = InkOf("Menu", kArial40, rect, c.flags, canvas);
        ASSERT_GT(ink.Width(), 40);
        // Capitals start a little below the cell's top, whatever the vertical flags say.
        EXPECT_GE(ink.top, 100);
        EXPECT_LE(ink.top, 112);
        if (std::string(c.alignment) == "left") {
            EXPECT_GE(ink.left, 100);
            EXPECT_LE(ink.left, 106);
        } else if (std::string(c.alignment) == "right") {
            EXPECT_LE(ink.right, 500);
            EXPECT_GE(ink.right, 494);
        } else {
            EXPECT_NEAR((ink.left + ink.right) / 2.0, 300, 3);
        }
    }
}

TEST(MenuText, OutputIsClippedToTheRectangleAndLinesBreakOnlyAtNewlines)
{
    Canvas canvas;
    // Too wide: cut at the right edge, not wrapped onto a second line.
    const RECT narrow{100, 100, 220, 300};
    RECT ink = InkOf("WWWW WWWW WWWW WWWW", kArial40, narrow, 0, canvas);
    EXPECT_EQ(ink.right, 220);
    EXPECT_LT(ink.bottom, 150);
    // A newline starts a second line below the first.
    const RECT wide{100, 100, 600, 300};
    const RECT one = InkOf("Menu", kArial40, wide, 0, canvas);
    const RECT two = InkOf("Menu\nMenu", kArial40, wide, 0, canvas);
    EXPECT_NEAR(two.top, one.top, 1);
    EXPECT_NEAR(two.bottom - one.bottom, 40, 2);
    // Too tall: the second line is cut at the bottom.
    const RECT low{100, 100, 600, 150};
    ink = InkOf("Menu\nMenu", kArial40, low, 0, canvas);
    EXPECT_EQ(ink.bottom, 150);
    // Centred lines are centred one by one.
    const RECT both = InkOf("M\nMenu Menu", kArial40, wide, DT_CENTER, canvas);
    const RECT first = canvas.Box(RECT{100, 100, 600, 140}, NotBlack);
    EXPECT_NEAR((first.left + first.right) / 2.0, 350, 3);
    EXPECT_NEAR((both.left + both.right) / 2.0, 350, 3);
}

TEST(MenuText, BackgroundStaysAndColourIsReadAsBlueGreenRed)
{
    Canvas canvas;
    canvas.Fill({255, 0, 0});
    CCanvasFont font(kArial40);
    const RECT rect{100, 100, 600, 300};
    DrawTextInRect(canvas.cr(), "Menu Page", rect, 0, font, RGB(0, 0, 255));
    // Every pixel is red, blue or a blend of the two: nothing fills the text's cells.
    EXPECT_EQ(canvas.Count(kWholeCanvas, [](Rgb c) { return c.g != 0 || c.r + c.b < 250; }), 0);
    const RECT ink = canvas.Box(kWholeCanvas, [](Rgb c) { return c.b > 0; });
    EXPECT_GT(canvas.Count(ink, [](Rgb c) { return c == Rgb{0, 0, 255}; }), 100);
    EXPECT_GT(canvas.Count(ink, [](Rgb c) { return c == Rgb{255, 0, 0}; }), 100);
}

TEST(MenuText, HeightsFollowTheWindowsSignRule)
{
    Canvas canvas;
    // Positive: the cell (ascent + descent). Negative: the em, so a taller cell.
    CCanvasFont cell(MakeLogFont("Arial", 40, FW_NORMAL));
    CCanvasFont em(MakeLogFont("Arial", -40, FW_NORMAL));
    EXPECT_NEAR(MeasureText(canvas.cr(), "Menu", cell).cy, 40, 1);
    EXPECT_NEAR(MeasureText(canvas.cr(), "Menu", em).cy, 40 * 1.117, 1.5);
    EXPECT_DOUBLE_EQ(em.GetEmPixels(), 40);
    // Arial resolves to a face with Arial's widths: "Hello" is 2.278 em wide.
    CCanvasFont hundred(MakeLogFont("Arial", -100, FW_NORMAL));
    EXPECT_NEAR(MeasureText(canvas.cr(), "Hello", hundred).cx, 228, 1);
    // Verdana is found too, and is wider than Arial.
    CCanvasFont verdana(MakeLogFont("Verdana", -100, FW_NORMAL));
    ASSERT_TRUE(verdana.IsValid());
    EXPECT_GT(MeasureText(canvas.cr(), "Hello", verdana).cx, 240);
}

TEST(MenuText, WeightItalicUnderlineAndStrikeOutChangeTheDrawing)
{
    Canvas canvas;
    const RECT rect{100, 100, 700, 300};
    const std::string text = "Menu";
    const RECT plain = InkOf(text, kArial40, rect, 0, canvas);
    const int plainInk = canvas.Count(plain, White);

    LOGFONT bold = kArial40;
    bold.lfWeight = FW_BOLD;
    const RECT boldInk = InkOf(text, bold, rect, 0, canvas);
    EXPECT_GT(boldInk.Width(), plain.Width());
    EXPECT_GT(canvas.Count(boldInk, White), plainInk * 5 / 4);

    // The slant moves the top of an upright stroke to the right of its foot.
    auto lean = [&](const LOGFONT& lf) {
        const RECT l = InkOf("l", lf, rect, 0, canvas);
        const RECT top = canvas.Box(RECT{l.left, l.top, l.right, l.top + 3}, White);
        const RECT foot = canvas.Box(RECT{l.left, l.bottom - 3, l.right, l.bottom}, White);
        return (top.left + top.right) / 2.0 - (foot.left + foot.right) / 2.0;
    };
    LOGFONT italic = kArial40;
    italic.lfItalic = 1;
    EXPECT_NEAR(lean(kArial40), 0, 1);
    EXPECT_GT(lean(italic), 4);

    LOGFONT underline = kArial40;
    underline.lfUnderline = 1;
    const RECT under = InkOf(text, underline, rect, 0, canvas);
    EXPECT_GT(under.bottom, plain.bottom);

    LOGFONT strike = kArial40;
    strike.lfStrikeOut = 1;
    const RECT struck = InkOf(text, strike, rect, 0, canvas);
    EXPECT_EQ(struck.bottom, plain.bottom);
    EXPECT_GT(canvas.Count(struck, White), plainInk + plain.Width());
}

TEST(MenuText, EmptyFaceIsRefusedAndHeightZeroIsTheDefaultHeight)
{
    for (const char* face : {"", "   "}) {
        SCOPED_TRACE(face);
        CCanvasFont font;
        EXPECT_FALSE(font.Create(MakeLogFont(face, 40, FW_NORMAL)));
        EXPECT_FALSE(font.IsValid());
    }
    Canvas canvas;
    EXPECT_EQ(InkOf("Menu", MakeLogFont("", 40, FW_NORMAL), kWholeCanvas, 0, canvas), RECT{});
    // 0 draws and measures as the default cell height of 16 pixels.
    const RECT zero = InkOf("Menu", MakeLogFont("Arial", 0, FW_NORMAL), kWholeCanvas, 0, canvas);
    const RECT sixteen = InkOf("Menu", MakeLogFont("Arial", 16, FW_NORMAL), kWholeCanvas, 0, canvas);
    EXPECT_GT(zero.Width(), 20);
    EXPECT_EQ(zero, sixteen);
    CCanvasFont font(MakeLogFont("Arial", 0, FW_NORMAL));
    ASSERT_TRUE(font.IsValid());
    EXPECT_NEAR(MeasureText(canvas.cr(), "Menu", font).cy, 16, 1);
}
