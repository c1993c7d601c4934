// Bitmap-background panel: tiled, stretched and centred backgrounds, the default background
// when the picture is missing, and dragging the top-level window by the client area.
#include <gtest/gtest.h>

#include "ControlsTestUtil.h"
#include "controls/BitmapBkDialog.h"
#include "controls/ControlResources.h"

namespace {

// Picture 149: 30x20, left half red, right half blue, its top row white.
wxBitmap Picture149()
{
    wxImage img(30, 20);
    img.SetRGB(wxRect(0, 0, 15, 20), 255, 0, 0);
    img.SetRGB(wxRect(15, 0, 15, 20), 0, 0, 255);
    img.SetRGB(wxRect(0, 0, 30, 1), 255, 255, 255);
    return wxBitmap(img);
}

struct ResourceScope {
    ResourceImageProvider old;
    ResourceScope()
    {
        old = SetResourceImageProvider([](int id, const wxSize&) { return id == 149 ? Picture149() : wxNullBitmap; });
    }
    ~ResourceScope() { SetResourceImageProvider(old); }
};

} // namespace

TEST(BitmapBkDialog, TilesStretchesAndCentresThePicture)
{
    ResourceScope res;
    HostDialog host(wxSize(200, 100));
    auto* panel = new CBitmapBkDialog(host.dlg, wxID_ANY, wxPoint(0, 0), wxSize(70, 45));
    EXPECT_EQ(panel->GetBackgroundKind(), CBitmapBkDialog::kBackDefault);
    ASSERT_TRUE(panel->SetBitmap(149, CBitmapBkDialog::kTile));
    EXPECT_EQ(panel->GetImage().GetPalette(), nullptr);
    const wxSize client(70, 45);
    auto draw = [&] {
        return RenderInto(client, [&](wxDC& dc) { EXPECT_TRUE(panel->OnEraseBkgnd(dc, client)); });
    };

    wxImage tiled = draw();
    EXPECT_EQ(Px(tiled, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(Px(tiled, 5, 5), RGB(255, 0, 0));
    EXPECT_EQ(Px(tiled, 20, 5), RGB(0, 0, 255));
    EXPECT_EQ(Px(tiled, 35, 5), RGB(255, 0, 0));    // second copy from x 30
    EXPECT_EQ(Px(tiled, 65, 5), RGB(255, 0, 0));    // third copy, cut by the edge
    EXPECT_EQ(Px(tiled, 5, 20), RGB(255, 255, 255)); // second row of copies from y 20
    EXPECT_EQ(Px(tiled, 5, 44), RGB(255, 0, 0));

    panel->SetBitmap(149, CBitmapBkDialog::kStretch);
    wxImage stretched = draw();
    EXPECT_EQ(Px(stretched, 30, 10), RGB(255, 0, 0));
    EXPECT_EQ(Px(stretched, 40, 10), RGB(0, 0, 255));
    EXPECT_EQ(Px(stretched, 69, 44), RGB(0, 0, 255));
    EXPECT_EQ(Px(stretched, 5, 1), RGB(255, 255, 255));

    panel->SetBitmap(149, CBitmapBkDialog::kCentre);
    wxImage centred = draw();
    EXPECT_EQ(Px(centred, 20, 12), RGB(255, 255, 255));   // the copy at (20, 12)
    EXPECT_EQ(Px(centred, 20, 13), RGB(255, 0, 0));
    EXPECT_EQ(Px(centred, 49, 31), RGB(0, 0, 255));
    EXPECT_NE(Px(centred, 10, 5), RGB(10, 200, 10));       // the rest erased first
    EXPECT_NE(Px(centred, 10, 5), RGB(255, 0, 0));

    // A client area smaller than the picture cuts it equally on both sides.
    wxImage small = RenderInto(wxSize(10, 10), [&](wxDC& dc) { panel->OnEraseBkgnd(dc, wxSize(10, 10)); });
    EXPECT_EQ(Px(small, 4, 5), RGB(255, 0, 0));
    EXPECT_EQ(Px(small, 5, 5), RGB(0, 0, 255));
    // Zero size draws nothing and still counts as painted.
    panel->SetBitmap(149, CBitmapBkDialog::kTile);
    RenderInto(wxSize(1, 1), [&](wxDC& dc) { EXPECT_TRUE(panel->OnEraseBkgnd(dc, wxSize(0, 0))); });
}

TEST(BitmapBkDialog, AMissingPictureLeavesTheDefaultBackground)
{
    ResourceScope res;
    HostDialog host(wxSize(200, 100));
    auto* panel = new CBitmapBkDialog(host.dlg, wxID_ANY, wxPoint(0, 0), wxSize(70, 45));
    EXPECT_FALSE(panel->SetBitmap(150, CBitmapBkDialog::kTile));
    EXPECT_EQ(panel->GetBackgroundKind(), CBitmapBkDialog::kBackImage);
    wxImage img = RenderInto(wxSize(70, 45), [&](wxDC& dc) { EXPECT_FALSE(panel->OnEraseBkgnd(dc, wxSize(70, 45))); });
    EXPECT_EQ(Px(img, 5, 5), RGB(10, 200, 10));
    panel->ResetBackground();
    EXPECT_EQ(panel->GetBackgroundKind(), CBitmapBkDialog::kBackDefault);
}

TEST(BitmapBkDialog, DraggingTheClientAreaMovesTheTopLevelWindow)
{
    ResourceScope res;
    HostDialog host(wxSize(300, 200), wxPoint(100, 100));
    auto* panel = new CBitmapBkDialog(host.dlg, wxID_ANY, wxPoint(20, 20), wxSize(200, 100));
    panel->SetBitmap(149, CBitmapBkDialog::kTile);
    host.Show();
    // The panel is painted on the screen with its picture.
    wxImage shown = GrabScreen(panel->GetScreenRect());
    EXPECT_EQ(Px(shown, 5, 5), RGB(255, 0, 0));
    EXPECT_EQ(Px(shown, 40, 25), RGB(255, 0, 0));

    wxUIActionSimulator sim;
    const wxPoint start = host.dlg->GetPosition();
    const wxRect r = panel->GetScreenRect();
    MoveMouse(sim, wxPoint(r.x + 50, r.y + 50));
    sim.MouseDown();
    PumpFor(50);
    for (int i = 1; i <= 6; ++i)
        MoveMouse(sim, wxPoint(r.x + 50 + 10 * i, r.y + 50 + 5 * i), 40);
    sim.MouseUp();
    PumpFor(200);
    const wxPoint moved = host.dlg->GetPosition();
    EXPECT_GT(moved.x - start.x, 30);
    EXPECT_GT(moved.y - start.y, 15);

    // With Shift held, pressing and moving does not drag.
    const wxRect r2 = panel->GetScreenRect();
    MoveMouse(sim, wxPoint(r2.x + 50, r2.y + 50));
    sim.KeyDown(WXK_SHIFT);
    sim.MouseDown();
    PumpFor(50);
    for (int i = 1; i <= 4; ++i)
        MoveMouse(sim, wxPoint(r2.x + 50 + 10 * i, r2.y + 50), 40);
    sim.MouseUp();
    sim.KeyUp(WXK_SHIFT);
    PumpFor(150);
    EXPECT_EQ(host.dlg->GetPosition(), moved);
}
