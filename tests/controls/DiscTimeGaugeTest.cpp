// Disc time gauge: the fill computed from the length, the gradient bands, the ruler's ticks,
// labels and disc marks, read back from its drawing.
#include <gtest/gtest.h>

#include <wx/settings.h>

#include "ControlsTestUtil.h"
#include "controls/ColorRef.h"
#include "controls/DiscTimeGauge.h"

namespace {

constexpr COLORREF kBg = RGB(10, 200, 10);

// Pixels of text: dark in every channel.
int CountDark(const wxImage& img, const wxRect& r)
{
    int n = 0;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x)
            if (img.GetRed(x, y) < 90 && img.GetGreen(x, y) < 90 && img.GetBlue(x, y) < 90 &&
                Px(img, x, y) != CDiscTimeGauge::kRulerColor)
                ++n;
    return n;
}

struct GaugeFixture {
    HostDialog host{wxSize(600, 80)};
    CDiscTimeGauge* gauge;
    explicit GaugeFixture(int width = 558, int height = 40)
    {
        gauge = new CDiscTimeGauge(host.dlg, 1096, wxPoint(0, 0), wxSize(width, height), wxBORDER_NONE);
    }
    wxImage Draw()
    {
        return RenderInto(gauge->GetClientSize(), [&](wxDC& dc) { gauge->PaintGauge(dc, gauge->GetClientSize()); });
    }
};

} // namespace

TEST(DiscTimeGauge, FillGrowsOneTickStepPerTwoMinutes)
{
    GaugeFixture f;
    EXPECT_EQ(CDiscTimeGauge::TickStep(558), 10);
    struct Case {
        int seconds, fill;
    } cases[] = {{0, 0}, {35, 2}, {3600, 300}, {94 * 60, 470}, {200 * 60, 1000}};
    for (const Case& c : cases) {
        f.gauge->SetLength(c.seconds);
        EXPECT_EQ(f.gauge->GetFillEnd(), c.fill) << c.seconds;
    }
}

TEST(DiscTimeGauge, EmptyGaugeShowsOnlyTheRuler)
{
    GaugeFixture f;
    f.gauge->SetLength(35);   // a fill end of 2 draws no bar
    wxImage img = f.Draw();
    const int H = 40, B = H - 3;
    EXPECT_EQ(CountColour(img, wxRect(0, 0, 558, B - 15), RGB(2, 24, 245)), 0);
    EXPECT_EQ(CountColour(img, wxRect(0, 0, 558, H), RGB(245, 245, 245)), 0);
    // Base line, short and long ticks in the ruler colour.
    EXPECT_EQ(CountColour(img, wxRect(0, B, 558, 1), CDiscTimeGauge::kRulerColor), 558);
    EXPECT_EQ(CountColour(img, wxRect(10, B - 7, 1, 8), CDiscTimeGauge::kRulerColor), 8);
    EXPECT_EQ(Px(img, 10, B - 8), kBg);
    EXPECT_EQ(CountColour(img, wxRect(100, B - 14, 1, 15), CDiscTimeGauge::kRulerColor), 15);
    EXPECT_EQ(Px(img, 110, B - 8), kBg);
    // The disc marks: yellow at 94 minutes, red at 110.
    EXPECT_GT(CountColour(img, wxRect(470, 0, 1, B), RGB(255, 255, 0)), 5);
    EXPECT_GT(CountColour(img, wxRect(550, 0, 1, B), RGB(255, 0, 0)), 5);
    // Labels in the default (black) text colour near their ticks; "0 min" starts at x 1.
    EXPECT_GT(CountDark(img, wxRect(1, 0, 30, B - 15)), 5);
    EXPECT_EQ(CountDark(img, wxRect(0, 0, 1, B - 15)), 0);
}

TEST(DiscTimeGauge, BarAtOneDiscAndPastTheRuler)
{
    GaugeFixture f;
    const int H = 40, t = 3, b = H - 18;
    const COLORREF shadow = WxToColorRef(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW));

    f.gauge->SetLength(94 * 60);   // fill end 470, inside band 39
    wxImage img = f.Draw();
    EXPECT_EQ(Px(img, 1, 10), RGB(2, 24, 245));     // band 0 covers x 1 to 11
    EXPECT_EQ(Px(img, 11, 10), RGB(2, 24, 245));
    EXPECT_EQ(Px(img, 12, 10), RGB(3, 24, 244));    // band 1 from x 12
    EXPECT_EQ(Px(img, 280, t), RGB(25, 44, 240));   // band 23 covers x 274 to 284
    EXPECT_NE(Px(img, 469, 10), kBg);
    EXPECT_EQ(Px(img, 470, 10), shadow);            // the dark line at the right end
    EXPECT_EQ(Px(img, 471, 10), kBg);
    EXPECT_EQ(Px(img, 205, b), RGB(19, 39, 241));    // band 17 reaches down to row b
    EXPECT_EQ(Px(img, 205, b + 1), shadow);         // and the dark line lies under it
    EXPECT_EQ(Px(img, 205, t - 1), RGB(245, 245, 245));
    EXPECT_EQ(Px(img, 0, 10), kBg);

    f.gauge->SetLength(300 * 60);  // past the end: all 47 bands, the last ending at 559
    img = f.Draw();
    EXPECT_EQ(Px(img, 557, 10), RGB(48, 65, 235));
    EXPECT_EQ(CountColour(img, wxRect(0, 10, 558, 1), RGB(49, 66, 235)), 0);   // never the end colour
}

TEST(DiscTimeGauge, LabelsStayInsideAndMarksNeedTheirTick)
{
    // 545 wide: s = 10, tick 55 would be at 550, beyond the edge: no red mark.
    GaugeFixture f(545);
    wxImage img = f.Draw();
    EXPECT_EQ(CountColour(img, wxRect(0, 0, 545, 40), RGB(255, 0, 0)), 0);
    EXPECT_GT(CountColour(img, wxRect(470, 0, 1, 37), RGB(255, 255, 0)), 5);
    // The last label ("100 min" at x 500) is pulled left to end inside the edge.
    EXPECT_EQ(CountDark(img, wxRect(544, 0, 1, 22)), 0);
    EXPECT_GT(CountDark(img, wxRect(500, 0, 44, 22)), 5);
}
