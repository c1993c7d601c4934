// Colour label and flash label: fonts from point sizes, text colour drawn over the parent's
// background, flash ticks.
#include <gtest/gtest.h>

#include <cmath>

#include <wx/dcclient.h>
#include <wx/panel.h>

#include "ControlsTestUtil.h"
#include "controls/ColorLabel.h"
#include "controls/ColorRef.h"
#include "controls/FlashLabel.h"
#include <wx/settings.h>

TEST(ColorLabel, PointSizesBecomeHeightsAtTheScreenResolution)
{
    HostDialog host;
    auto* label = new CColorLabel(host.dlg, 1075, "Title", wxPoint(10, 10), wxSize(200, 30));
    EXPECT_TRUE(label->IsTransparentMode());
    const int dpi = wxClientDC(label).GetPPI().y;
    ASSERT_GT(dpi, 0);
    for (int points : {8, 10}) {
        // Bold is set only for the 10 point pass, so the two passes cover both weights.
        label->SetLabelFont(points, points == 10, false, "Verdana");
        // A point is 1/72 inch, and the negative sign marks a LOGFONT height as character height,
        // not cell height. At 96 dpi, 8 points give 10.67, rounded to -11, and 10 points give
        // 13.33, rounded to -13.
        EXPECT_EQ(label->GetLabelLogFont().lfHeight, -(int)std::lround(points * dpi / 72.0));
        // Without bold the weight stays 0, which leaves the choice to the font mapper, and is not
        // the 400 of a normal face.
        EXPECT_EQ(label->GetLabelLogFont().lfWeight, points == 10 ? 700 : 0);
        EXPECT_STREQ(label->GetLabelLogFont().lfFaceName, "Verdana");
        EXPECT_EQ(label->GetFont().GetWeight() == wxFONTWEIGHT_BOLD, points == 10);
    }
    // The literal heights hold only at 96 dpi; at other resolutions the loop above is the whole
    // check.
    if (dpi == 96) {
        EXPECT_EQ(label->PointsToHeight(8), -11);
        EXPECT_EQ(label->PointsToHeight(10), -13);
    }
}

TEST(ColorLabel, TextIsDrawnInItsColourOverTheParentsBackground)
{
    HostDialog host(wxSize(300, 120));
    auto* panel = new wxPanel(host.dlg, wxID_ANY, wxPoint(0, 0), wxSize(300, 120));
    panel->SetBackgroundColour(wxColour(30, 120, 200));
    // The label's parent is the coloured panel, not the dialog, so the blue expected below can
    // only come from the direct parent.
    auto* label = new CColorLabel(panel, 1076, "WWWW MMMM", wxPoint(10, 10), wxSize(200, 40));
    label->SetLabelFont(14, true, false, "DejaVu Sans");
    label->SetLabelTextColor(RGB(250, 250, 0));
    host.Show();
    wxImage img = GrabScreen(label->GetScreenRect());
    const wxRect all(0, 0, img.GetWidth(), img.GetHeight());
    // Only exact matches count, and smoothed glyph edges are blends of both colours, so the
    // threshold is low.
    EXPECT_GT(CountColour(img, all, RGB(250, 250, 0)), 20);
    EXPECT_GT(CountColour(img, all, RGB(30, 120, 200)), all.width * all.height / 2);
    EXPECT_EQ(Px(img, img.GetWidth() - 2, img.GetHeight() - 2), RGB(30, 120, 200));
}

TEST(FlashLabel, SetTextChainsAndTicksChangeNothingWithoutAFlashMode)
{
    HostDialog host;
    auto* label = new CFlashLabel(host.dlg, 1021, "", wxPoint(10, 10), wxSize(250, 20));
    EXPECT_EQ(&label->SetText("Checking files..."), label);
    EXPECT_EQ(label->GetLabel(), "Checking files...");
    label->SetText("Loading files... (1 of 3)").SetText("Loading files... (2 of 3)");
    EXPECT_EQ(label->GetLabel(), "Loading files... (2 of 3)");

    wxImage before = RenderInto(label->GetClientSize(), [&](wxDC& dc) { label->Render(dc); });
    // The tick is called directly, so no timer has to run; two calls take the phase to 1 and back
    // to 0.
    label->OnTimer(1);
    EXPECT_EQ(label->GetFlashPhase(), 1);
    EXPECT_EQ(label->GetLabel(), "Loading files... (2 of 3)");
    wxImage after = RenderInto(label->GetClientSize(), [&](wxDC& dc) { label->Render(dc); });
    // wxImage holds three bytes per pixel, so this compares the whole picture.
    EXPECT_EQ(memcmp(before.GetData(), after.GetData(), before.GetWidth() * before.GetHeight() * 3), 0);
    label->OnTimer(1);
    EXPECT_EQ(label->GetFlashPhase(), 0);

    // The label paints the button face behind its text.
    const COLORREF face = WxToColorRef(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    EXPECT_EQ(Px(before, before.GetWidth() - 1, 0), face);
}
