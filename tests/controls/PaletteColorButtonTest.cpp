// Palette colour button: the cells and geometry of its popup, the eyedropper, and the colour
// that a real drag or click commits (from a cell, from the screen, from the lower band).
#include <gtest/gtest.h>

#include <wx/panel.h>

#include "ControlsTestUtil.h"
#include "controls/ColorPalettePopup.h"
#include "controls/ColorRef.h"
#include "controls/PaletteColorButton.h"

TEST(PaletteColorButton, CellsHoldTheGreyRampAndTheColourCube)
{
    const int grey[12] = {255, 232, 209, 186, 163, 140, 117, 94, 71, 48, 23, 0};
    for (int r = 0; r < 12; ++r)
        EXPECT_EQ(CPaletteColorButton::CellColor(19 * r), RGB(grey[r], grey[r], grey[r])) << r;
    struct Case {
        int c, r;
        COLORREF color;
    } cases[] = {
        {1, 0, RGB(0, 0, 0)},     {1, 5, RGB(0, 0, 255)},     {6, 5, RGB(0, 255, 255)},
        {7, 0, RGB(51, 0, 0)},    {18, 11, RGB(255, 255, 255)}, {1, 6, RGB(153, 0, 0)},
    };
    for (const Case& k : cases)
        EXPECT_EQ(CPaletteColorButton::CellColor(k.c + 19 * k.r), k.color) << k.c << "," << k.r;
    EXPECT_EQ(CPaletteColorButton::HexText(RGB(255, 0, 128)), "#FF0080");
}

TEST(PaletteColorButton, HitTestAndPopupPlacement)
{
    // Measured from the popup's outer corner: multiples of 10 are grid lines.
    EXPECT_EQ(CPaletteColorButton::CellAt(10, 15), -1);
    EXPECT_EQ(CPaletteColorButton::CellAt(11, 15), 1 + 19);
    EXPECT_EQ(CPaletteColorButton::CellAt(5, 10), -1);
    EXPECT_EQ(CPaletteColorButton::CellAt(189, 119), 18 + 19 * 11);
    EXPECT_EQ(CPaletteColorButton::CellAt(50, 125), -1);   // the lower band

    const wxSize screen(1280, 1024);
    EXPECT_EQ(CPaletteColorButton::PopupPosition(wxRect(100, 100, 40, 22), screen), wxPoint(100, 121));
    EXPECT_EQ(CPaletteColorButton::PopupPosition(wxRect(1250, 100, 40, 22), screen), wxPoint(1280 - 191, 121));
    EXPECT_EQ(CPaletteColorButton::PopupPosition(wxRect(-5, 100, 40, 22), screen), wxPoint(0, 121));
    EXPECT_EQ(CPaletteColorButton::PopupPosition(wxRect(100, 990, 40, 22), screen), wxPoint(100, 1011 - 150));

    EXPECT_FALSE(CPaletteColorButton::MakeEyedropper(15, 15).IsOk());
    EXPECT_FALSE(CPaletteColorButton::MakeEyedropper(100, 100).IsOk());
    EXPECT_TRUE(CPaletteColorButton::MakeEyedropper(32, 32).IsOk());
}

namespace {

// A dialog with one colour button and a solid patch to pick from the screen.
struct PaletteFixture {
    HostDialog host{wxSize(500, 420), wxPoint(40, 40)};
    CPaletteColorButton* button;
    wxPanel* patch;
    int notified = 0;
    wxUIActionSimulator sim;

    PaletteFixture()
    {
        button = new CPaletteColorButton(host.dlg, 1047, wxPoint(20, 20), wxSize(40, 22));
        patch = new wxPanel(host.dlg, wxID_ANY, wxPoint(300, 250), wxSize(120, 100));
        patch->SetBackgroundColour(wxColour(13, 140, 77));
        host.dlg->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
            if (e.GetId() == 1047)
                ++notified;
        });
        button->SetColorSilent(RGB(255, 0, 255));
        host.Show();
    }
    ~PaletteFixture()
    {
        sim.MouseUp();
        PumpFor(30);
        button->ClosePalette();
    }
    wxPoint ButtonCentre() const
    {
        const wxRect r = button->GetScreenRect();
        return wxPoint(r.x + 15, r.y + 11);
    }
    // Screen point of a cell's centre in the open popup.
    wxPoint CellCentre(int c, int r) const
    {
        const wxPoint p = button->GetPopup()->GetScreenPosition();
        return wxPoint(p.x + 10 * c + 5, p.y + 10 * r + 5);
    }
    void Press()
    {
        MoveMouse(sim, ButtonCentre());
        sim.MouseDown();
        PumpFor(150);
    }
    void Release()
    {
        sim.MouseUp();
        PumpFor(150);
    }
};

} // namespace

TEST(PaletteColorButton, DraggingOntoACellTakesItsColour)
{
    PaletteFixture f;
    f.Press();
    ASSERT_TRUE(f.button->IsPaletteOpen());
    CColorPalettePopup* popup = f.button->GetPopup();
    EXPECT_EQ(popup->GetScreenPosition(), wxPoint(f.button->GetScreenRect().x, f.button->GetScreenRect().GetBottom()));
    MoveMouse(f.sim, f.CellCentre(7, 2));
    MoveMouse(f.sim, f.CellCentre(7, 3));
    EXPECT_EQ(popup->GetCurrentColor(), CPaletteColorButton::CellColor(7 + 19 * 3));
    EXPECT_EQ(popup->GetHoveredCell(), 7 + 19 * 3);
    EXPECT_TRUE(popup->IsShowingEyedropper());

    // The popup shows the hovered colour in its preview, read back from the screen.
    PumpFor(100);
    const wxPoint at = popup->GetScreenPosition();
    wxImage shown = GrabScreen(wxRect(at, wxSize(191, 150)));
    EXPECT_EQ(Px(shown, 20, 134), CPaletteColorButton::CellColor(7 + 19 * 3));
    EXPECT_EQ(Px(shown, 1 + 10 * 2 + 4, 1 + 10 * 4 + 4), CPaletteColorButton::CellColor(2 + 19 * 4));
    EXPECT_EQ(Px(shown, 1 + 9, 1 + 4), RGB(0, 0, 0));   // a grid line

    f.Release();
    EXPECT_FALSE(f.button->IsPaletteOpen());
    EXPECT_EQ(f.button->GetColor(), RGB(51, 0, 153));
    EXPECT_EQ(f.notified, 1);
    // The closed button shows the colour in its swatch.
    PumpFor(100);
    wxImage face = GrabScreen(f.button->GetScreenRect());
    EXPECT_EQ(Px(face, 10, 10), RGB(51, 0, 153));
}

TEST(PaletteColorButton, AClickOpensThePopupAndTheNextClickPicksFromTheScreen)
{
    PaletteFixture f;
    f.Press();
    f.Release();
    ASSERT_TRUE(f.button->IsPaletteOpen());   // a plain click leaves it open
    EXPECT_EQ(f.notified, 0);

    const wxRect patch = f.patch->GetScreenRect();
    MoveMouse(f.sim, wxPoint(patch.x + 50, patch.y + 40));
    EXPECT_EQ(f.button->GetPopup()->GetCurrentColor(), RGB(13, 140, 77));
    f.sim.MouseClick();
    PumpFor(150);
    EXPECT_FALSE(f.button->IsPaletteOpen());
    EXPECT_EQ(f.button->GetColor(), RGB(13, 140, 77));
    EXPECT_EQ(f.notified, 1);
}

TEST(PaletteColorButton, TheLowerBandAndTheSameColourChangeNothing)
{
    PaletteFixture f;
    f.Press();
    const wxPoint at = f.button->GetPopup()->GetScreenPosition();
    MoveMouse(f.sim, f.CellCentre(3, 3));
    MoveMouse(f.sim, wxPoint(at.x + 100, at.y + 135));
    EXPECT_EQ(f.button->GetPopup()->GetCurrentColor(), RGB(255, 0, 255));
    EXPECT_FALSE(f.button->GetPopup()->IsShowingEyedropper());
    f.Release();
    EXPECT_FALSE(f.button->IsPaletteOpen());
    EXPECT_EQ(f.button->GetColor(), RGB(255, 0, 255));
    EXPECT_EQ(f.notified, 0);

    // Picking the colour the button already has sends nothing either.
    f.button->SetColorSilent(CPaletteColorButton::CellColor(5 + 19 * 8));
    f.Press();
    MoveMouse(f.sim, f.CellCentre(5, 7));
    MoveMouse(f.sim, f.CellCentre(5, 8));
    f.Release();
    EXPECT_FALSE(f.button->IsPaletteOpen());
    EXPECT_EQ(f.notified, 0);

    // A reopened popup still marks the cell hovered last.
    f.Press();
    EXPECT_EQ(f.button->GetPopup()->GetHoveredCell(), 5 + 19 * 8);
    EXPECT_EQ(f.button->GetPopup()->GetStartingColor(), f.button->GetColor());
    f.Release();
    f.button->ClosePalette();
}

TEST(PaletteColorButton, MoreColoursAlwaysNotifiesAConfirmedColour)
{
    PaletteFixture f;
    int asked = 0;
    COLORREF answer = RGB(255, 0, 255);
    auto old = CPaletteColorButton::SetColorDialogRunner([&](wxWindow*, COLORREF& c) {
        ++asked;
        c = answer;
        return true;
    });
    f.Press();
    f.Release();
    ASSERT_TRUE(f.button->IsPaletteOpen());
    // Over the more-colours button the popup lets go of the mouse, so it takes its own click.
    const wxRect more = f.button->GetPopup()->GetMoreButton()->GetScreenRect();
    MoveMouse(f.sim, wxPoint(more.x + 8, more.y + 8), 100);
    EXPECT_FALSE(f.button->GetPopup()->HoldsCapture());
    f.sim.MouseClick();
    PumpFor(200);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(f.button->IsPaletteOpen());
    EXPECT_EQ(f.notified, 1);   // the same colour, still reported
    CPaletteColorButton::SetColorDialogRunner(old);
}

TEST(PaletteColorButton, FaceShowsSwatchArrowAndRaisedFrame)
{
    HostDialog host;
    auto* b = new CPaletteColorButton(host.dlg, 1040, wxPoint(10, 10), wxSize(40, 22));
    b->SetColorSilent(RGB(0, 0, 200));
    wxImage img = RenderInto(wxSize(40, 22), [&](wxDC& dc) { b->PaintFace(dc, wxSize(40, 22)); });
    EXPECT_EQ(Px(img, 10, 10), RGB(0, 0, 200));
    EXPECT_EQ(Px(img, 0, 0), RGB(255, 255, 255));
    // The drop arrow: rows of 5, 3 and 1 black pixels in the notch.
    EXPECT_EQ(CountColour(img, wxRect(33, 17, 5, 1), RGB(0, 0, 0)), 5);
    EXPECT_EQ(CountColour(img, wxRect(34, 18, 3, 1), RGB(0, 0, 0)), 3);
    EXPECT_EQ(Px(img, 35, 19), RGB(0, 0, 0));
    EXPECT_EQ(CountColour(img, wxRect(32, 16, 6, 4), RGB(0, 0, 0)), 9);
}
