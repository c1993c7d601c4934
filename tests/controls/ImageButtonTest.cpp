// Image button: icon copies, alignment rules, hover and press frames drawn on the screen, and
// the clicks the parent receives.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/settings.h>

#include "ControlsTestUtil.h"
#include "controls/ColorRef.h"
#include "controls/ImageButton.h"

namespace {

wxBitmap SolidIcon(int w, int h, const wxColour& c)
{
    wxImage img(w, h);
    img.SetRGB(wxRect(0, 0, w, h), c.Red(), c.Green(), c.Blue());
    return wxBitmap(img);
}

COLORREF Sys(wxSystemColour c)
{
    return WxToColorRef(wxSystemSettings::GetColour(c));
}

} // namespace

TEST(ImageButton, DarkenAndGreyCopiesConvertEachPixel)
{
    EXPECT_EQ(CImageButton::Darken(RGB(255, 128, 1), 0.25), RGB(191, 96, 0));
    EXPECT_EQ(CImageButton::Darken(RGB(12, 34, 56), 0.0), RGB(12, 34, 56));
    EXPECT_EQ(CImageButton::Darken(RGB(12, 34, 56), 1.5), RGB(12, 34, 56));
    EXPECT_EQ(CImageButton::Darken(RGB(12, 34, 56), 1.0), RGB(0, 0, 0));

    struct Case {
        COLORREF in, grey;
    } cases[] = {
        {RGB(255, 255, 255), RGB(255, 255, 255)},
        {RGB(254, 254, 254), RGB(253, 253, 253)},   // the weighted sum lies just under 254
        {RGB(10, 200, 30), RGB(123, 123, 123)},
    };
    for (const Case& c : cases) {
        wxBitmap icon = SolidIcon(4, 4, ColorRefToWx(c.in));
        wxImage grey = CImageButton::MakeGrayIcon(icon).ConvertToImage();
        EXPECT_EQ(Px(grey, 2, 1), c.grey) << std::hex << c.in;
    }
    wxImage dark = CImageButton::MakeDarkIcon(SolidIcon(3, 3, wxColour(255, 128, 1))).ConvertToImage();
    EXPECT_EQ(Px(dark, 1, 1), RGB(191, 96, 0));
}

TEST(ImageButton, SettersRejectValuesOutOfRange)
{
    HostDialog host;
    auto* b = new CImageButton(host.dlg, 1000, "Add", wxPoint(10, 10), wxSize(80, 60));
    EXPECT_EQ(b->SetAlign(3, false), 0);
    EXPECT_EQ(b->SetAlign(4, false), CImageButton::kBadAlign);
    EXPECT_EQ(b->GetAlign(), 3);
    EXPECT_EQ(b->SetPressedStyle(2, false), CImageButton::kBadPressedStyle);
    EXPECT_EQ(b->GetPressedOffset(), wxPoint(1, 1));
    EXPECT_EQ(b->SetPressedStyle(1, false), 0);
    EXPECT_EQ(b->GetPressedOffset(), wxPoint(0, 2));

    // The tooltip keeps the rectangle of its first setting and takes each new text.
    b->SetTooltip("first", true);
    b->SetSize(120, 70);
    b->SetTooltip("second", true);
    EXPECT_EQ(b->GetTooltipText(), "second");
    EXPECT_EQ(b->GetTooltipRect(), wxRect(0, 0, 80, 60));
    b->SetTooltip(nullptr, false);
    EXPECT_EQ(b->GetTooltipText(), "second");
    EXPECT_TRUE(b->IsTooltipActive());

    // Addresses longer than the field are cut.
    EXPECT_EQ(b->SetUrl(wxString('a', 400)), 0);
    EXPECT_EQ(b->GetUrl().length(), 259u);
}

TEST(ImageButton, ImagePlacementFollowsTheAlignment)
{
    HostDialog host;
    auto* b = new CImageButton(host.dlg, 1000, "", wxPoint(0, 0), wxSize(100, 60));
    const wxRect item(0, 0, 100, 60);
    struct Case {
        int align;
        bool caption;
        wxRect image;
        wxRect caption_after;
    } cases[] = {
        {0, true, wxRect(3, 22, 16, 16), wxRect(19, 0, 81, 60)},
        {0, false, wxRect(42, 22, 16, 16), item},
        {1, true, wxRect(42, 3, 16, 16), wxRect(0, 16, 100, 44)},
        {1, false, wxRect(42, 22, 16, 16), item},
        {2, true, wxRect(81, 22, 16, 16), wxRect(3, 0, 78, 60)},
        {2, false, wxRect(42, 0, 16, 16), item},   // stays at the top edge
        {3, true, wxRect(0, 0, 16, 16), item},
    };
    for (const Case& c : cases) {
        b->SetAlign(c.align, false);
        wxRect caption = item;
        EXPECT_EQ(b->PlaceImage(item, caption, 16, 16, c.caption, false), c.image) << "align " << c.align;
        EXPECT_EQ(caption, c.caption_after) << "align " << c.align;
    }
    b->SetAlign(1, false);
    b->SetPressedStyle(1, false);
    wxRect caption = item;
    EXPECT_EQ(b->PlaceImage(item, caption, 16, 16, false, true), wxRect(42, 24, 16, 16));
}

// The hover frame on the screen: none at rest, raised under the pointer, sunken while pressed.
TEST(ImageButton, FrameFollowsThePointerOnScreen)
{
    HostDialog host(wxSize(300, 200));
    host.dlg->SetBackgroundColour(wxColour(90, 60, 30));
    auto* b = new CImageButton(host.dlg, 1001, "", wxPoint(20, 20), wxSize(60, 50));
    auto* other = new wxButton(host.dlg, 1002, "other", wxPoint(150, 120), wxSize(100, 40));
    (void)other;
    b->SetTransparent(false);
    b->SetIcons(SolidIcon(16, 16, wxColour(200, 0, 0)), CImageButton::kGrayCopy);
    host.Show();

    wxUIActionSimulator sim;
    const wxRect r = b->GetScreenRect();
    MoveMouse(sim, wxPoint(r.x + 200, r.y + 130));
    ASSERT_FALSE(b->IsHovering());
    wxImage rest = GrabScreen(r);
    // At rest the parent shows (transparent mode) and the grey copy is drawn.
    EXPECT_EQ(Px(rest, 0, 0), RGB(90, 60, 30));
    EXPECT_EQ(Px(rest, 59, 49), RGB(90, 60, 30));
    const int g = (int)(0.587 * 0 + 0.114 * 0 + 0.299 * 200);
    EXPECT_EQ(Px(rest, 30, 25), RGB(g, g, g));

    MoveMouse(sim, wxPoint(r.x + 30, r.y + 25), 150);
    ASSERT_TRUE(b->IsHovering());
    wxImage hover = GrabScreen(r);
    EXPECT_EQ(Px(hover, 0, 0), Sys(wxSYS_COLOUR_BTNHIGHLIGHT));
    EXPECT_EQ(Px(hover, 5, 0), Sys(wxSYS_COLOUR_BTNHIGHLIGHT));
    EXPECT_EQ(Px(hover, 59, 10), Sys(wxSYS_COLOUR_BTNSHADOW));
    EXPECT_EQ(Px(hover, 10, 49), Sys(wxSYS_COLOUR_BTNSHADOW));
    EXPECT_EQ(Px(hover, 30, 25), RGB(200, 0, 0));   // the in-icon while hovered

    sim.MouseDown();
    PumpFor(150);
    wxImage pressed = GrabScreen(r);
    EXPECT_EQ(Px(pressed, 5, 0), Sys(wxSYS_COLOUR_BTNSHADOW));
    EXPECT_EQ(Px(pressed, 59, 10), Sys(wxSYS_COLOUR_BTNHIGHLIGHT));
    sim.MouseUp();
    PumpFor(100);

    MoveMouse(sim, wxPoint(r.x + 200, r.y + 130), 150);
    EXPECT_FALSE(b->IsHovering());
    wxImage after = GrabScreen(r);
    EXPECT_EQ(Px(after, 5, 0), RGB(90, 60, 30));
}

// Real clicks reach the parent as button events with the button's id; a quick second click
// counts as a click of its own; a press dragged off the button is no click.
TEST(ImageButton, ClicksReachTheParent)
{
    HostDialog host(wxSize(300, 200));
    auto* b = new CImageButton(host.dlg, 1003, "Burn", wxPoint(20, 20), wxSize(80, 50));
    int clicks = 0;
    host.dlg->Bind(wxEVT_BUTTON, [&](wxCommandEvent& e) {
        if (e.GetId() == 1003)
            ++clicks;
    });
    host.Show();
    wxUIActionSimulator sim;
    const wxRect r = b->GetScreenRect();
    MoveMouse(sim, wxPoint(r.x + 40, r.y + 25));
    sim.MouseClick();
    PumpFor(100);
    EXPECT_EQ(clicks, 1);
    sim.MouseDblClick();
    PumpFor(150);
    EXPECT_EQ(clicks, 3);

    sim.MouseDown();
    PumpFor(50);
    MoveMouse(sim, wxPoint(r.x + 200, r.y + 120));
    sim.MouseUp();
    PumpFor(100);
    EXPECT_EQ(clicks, 3);

    // The space bar clicks the focused button too.
    b->SetFocus();
    PumpFor(50);
    sim.Char(' ');
    PumpFor(100);
    EXPECT_EQ(clicks, 4);
}

TEST(ImageButton, DisablingMovesTheFocusOnAndEngravesTheCaption)
{
    HostDialog host(wxSize(300, 200));
    auto* first = new wxButton(host.dlg, 1, "first", wxPoint(200, 10));
    auto* b = new CImageButton(host.dlg, 1004, "Delete", wxPoint(20, 20), wxSize(80, 40));
    auto* next = new wxButton(host.dlg, 2, "next", wxPoint(200, 100));
    host.Show();
    // Tab goes on from the button as from any control.
    b->SetFocus();
    PumpFor(50);
    wxUIActionSimulator sim;
    sim.Char(WXK_TAB);
    PumpFor(100);
    EXPECT_EQ(wxWindow::FindFocus(), next);

    first->SetFocus();
    PumpFor(50);
    b->Disable();
    PumpFor(50);
    EXPECT_EQ(wxWindow::FindFocus(), next);

    wxImage img = RenderInto(b->GetClientSize(), [&](wxDC& dc) { b->DrawItem(dc); });
    EXPECT_GT(CountColour(img, wxRect(0, 0, 80, 40), Sys(wxSYS_COLOUR_BTNSHADOW)), 10);
    EXPECT_GT(CountColour(img, wxRect(0, 0, 80, 40), Sys(wxSYS_COLOUR_BTNHIGHLIGHT)), 10);
    EXPECT_EQ(CountColour(img, wxRect(0, 0, 80, 40), Sys(wxSYS_COLOUR_BTNTEXT)), 0);
}

// The keyboard focus shows as a dotted mark inside the button, in the caption's colour; Tab
// takes it to the next button, and the mark goes with it.
TEST(ImageButton, FocusMarkFollowsTheKeyboardFocus)
{
    HostDialog host(wxSize(300, 200));
    host.dlg->SetBackgroundColour(wxColour(90, 60, 30));
    auto* first = new CImageButton(host.dlg, 1005, "", wxPoint(20, 20), wxSize(60, 50));
    auto* second = new CImageButton(host.dlg, 1006, "", wxPoint(120, 20), wxSize(60, 50));
    for (CImageButton* b : {first, second}) {
        b->SetTransparent(false);
        b->SetIcons(SolidIcon(16, 16, wxColour(200, 0, 0)), wxNullBitmap);
    }
    host.Show();
    const COLORREF mark = Sys(wxSYS_COLOUR_BTNTEXT);
    ASSERT_NE(mark, RGB(90, 60, 30));
    // Pixels of the mark's colour on the ring two pixels inside the edge.
    auto ring = [&](CImageButton* b) {
        const wxImage img = GrabScreen(b->GetScreenRect());
        const wxRect r = wxRect(img.GetSize()).Deflate(2);
        return CountColour(img, wxRect(r.x, r.y, r.width, 1), mark) + CountColour(img, wxRect(r.x, r.GetBottom(), r.width, 1), mark) +
               CountColour(img, wxRect(r.x, r.y + 1, 1, r.height - 2), mark) +
               CountColour(img, wxRect(r.GetRight(), r.y + 1, 1, r.height - 2), mark);
    };
    wxUIActionSimulator sim;
    // Keys go to the window under the pointer where no window manager gives the focus.
    MoveMouse(sim, host.dlg->ClientToScreen(wxPoint(250, 150)));
    EXPECT_EQ(ring(first), 0);
    EXPECT_EQ(ring(second), 0);

    first->SetFocus();
    PumpFor(100);
    EXPECT_TRUE(first->IsFocused());
    const int perimeter = 2 * (56 + 46);
    EXPECT_GT(ring(first), perimeter / 3);
    EXPECT_LT(ring(first), perimeter * 2 / 3); // dotted, not a solid line
    EXPECT_EQ(ring(second), 0);

    sim.Char(WXK_TAB);
    PumpFor(150);
    ASSERT_EQ(wxWindow::FindFocus(), second);
    EXPECT_FALSE(first->IsFocused());
    EXPECT_TRUE(second->IsFocused());
    EXPECT_EQ(ring(first), 0);
    EXPECT_GT(ring(second), perimeter / 3);
}
