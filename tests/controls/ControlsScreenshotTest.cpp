// Every control in one dialog, saved as pictures for a person to look at: the dialog at rest
// with one button hovered, and with the palette popup open.
#include <gtest/gtest.h>

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/imagpng.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include "ControlsTestUtil.h"
#include "controls/BitmapBkDialog.h"
#include "controls/ColorLabel.h"
#include "controls/ColorPalettePopup.h"
#include "controls/ControlResources.h"
#include "controls/DiscTimeGauge.h"
#include "controls/FlashLabel.h"
#include "controls/IconComboBox.h"
#include "controls/ImageButton.h"
#include "controls/LinkStatic.h"
#include "controls/LogListBox.h"
#include "controls/PaletteColorButton.h"
#include "support/TestEnv.h"

namespace {

// Pictures drawn for the test: a banner, round icons, drive icons.
wxBitmap Banner()
{
    wxImage img(602, 65);
    // The channels stay in range without clamping: red runs from 200 to 136 and green from 215 to
    // 183 down the 65 rows, while blue falls from 255 to 236 and jumps back every 60 columns.
    for (int y = 0; y < 65; ++y)
        for (int x = 0; x < 602; ++x)
            img.SetRGB(x, y, 200 - y, 215 - y / 2, 255 - (x % 60) / 3);
    return wxBitmap(img);
}

wxBitmap RoundIcon(int size, const wxColour& c)
{
    wxImage img(size, size);
    img.SetAlpha();
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // The added half measures from the pixel's centre, which keeps the circle symmetric:
            // with size 16, dx runs from -7.5 to 7.5. The radius is one pixel short of half the
            // size, here 7.
            const double dx = x - size / 2.0 + 0.5, dy = y - size / 2.0 + 0.5;
            const bool in = dx * dx + dy * dy <= (size / 2.0 - 1) * (size / 2.0 - 1);
            // Lighter towards the top left.
            const int shade = (int)(60 * (1.0 - (x + y) / (2.0 * size)));
            // The clamp matters for bright colours: red 220 with the full shade of 60 makes 280,
            // which would wrap round in a byte channel.
            img.SetRGB(x, y, std::min(255, c.Red() + shade), std::min(255, c.Green() + shade),
                       std::min(255, c.Blue() + shade));
            img.SetAlpha(x, y, in ? 255 : 0);
        }
    return wxBitmap(img);
}

} // namespace

TEST(ControlsScreenshot, AllControlsInOneDialog)
{
    // The provider picks a picture by id alone and ignores the wanted size; other ids get an empty
    // bitmap. The earlier provider is kept and put back at the end, because the setting outlives
    // this test.
    ResourceImageProvider old = SetResourceImageProvider([](int id, const wxSize& size) -> wxBitmap {
        if (id == 149)
            return Banner();
        if (id == 192)
            return RoundIcon(16, wxColour(60, 60, 60));
        if (id == 193)
            return RoundIcon(16, wxColour(30, 120, 200));
        return wxNullBitmap;
    });
    // Saving PNG needs this handler, and the check avoids registering it twice. wxImage takes
    // ownership of it.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    HostDialog host(wxSize(640, 470), wxPoint(20, 20));
    wxDialog* d = host.dlg;

    // The panel is wider than the 602-pixel banner, so tiling shows the start of a second copy in
    // the last 18 columns. The two labels are children of this panel and take their positions from
    // its corner.
    auto* banner = new CBitmapBkDialog(d, wxID_ANY, wxPoint(10, 10), wxSize(620, 65));
    banner->SetBitmap(149, CBitmapBkDialog::kTile);
    auto* title = new CColorLabel(banner, 1075, "Menu designer", wxPoint(12, 10), wxSize(300, 22));
    title->SetLabelTextColor(RGB(0, 0, 0));
    title->SetLabelFont(10, true, false, "Verdana");
    auto* sub = new CColorLabel(banner, 1076, "Choose the style, background and texts of the menu",
                                wxPoint(12, 36), wxSize(400, 18));
    sub->SetLabelTextColor(RGB(0, 0, 0));
    sub->SetLabelFont(8, false, false, "Verdana");

    const char* names[] = {"Add", "Menu", "Burn", "Setting", "Skin"};
    const wxColour colours[] = {wxColour(40, 160, 60), wxColour(220, 140, 20), wxColour(200, 40, 40),
                                wxColour(90, 90, 200), wxColour(150, 60, 170)};
    CImageButton* buttons[5];
    for (int i = 0; i < 5; ++i) {
        // A step of 72 with a width of 68 leaves gaps of 4. The fifth button ends at 366, before
        // the small ones that start at 380.
        buttons[i] = new CImageButton(d, 1000 + i, names[i], wxPoint(10 + 72 * i, 85), wxSize(68, 70));
        buttons[i]->SetTransparent(false);
        buttons[i]->SetIcons(RoundIcon(48, colours[i]), wxNullBitmap);
        buttons[i]->SetAlign(1, false);
        buttons[i]->SetTooltip(names[i], true);
    }
    for (int i = 0; i < 4; ++i) {
        auto* small = new CImageButton(d, 1015 + i, "", wxPoint(380 + 26 * i, 100), wxSize(24, 24));
        small->SetTransparent(false);
        small->SetIcons(RoundIcon(16, colours[i]), CImageButton::kGrayCopy);
    }
    auto* off = new CImageButton(d, 1020, "Disabled", wxPoint(500, 95), wxSize(120, 40));
    off->Disable();

    new wxStaticText(d, wxID_ANY, "Shadow colour:", wxPoint(10, 170));
    auto* colour1 = new CPaletteColorButton(d, 1040, wxPoint(120, 166), wxSize(40, 22));
    colour1->SetColorSilent(RGB(0, 102, 204));
    auto* colour2 = new CPaletteColorButton(d, 1043, wxPoint(170, 166), wxSize(40, 22));
    colour2->SetColorSilent(RGB(255, 204, 0));

    new wxStaticText(d, wxID_ANY, "HomePage:", wxPoint(240, 170));
    auto* home = new CLinkStatic(d, 1091, "HomePage", wxPoint(320, 170));
    home->SetUnderline(CLinkStatic::kUnderlineAlways);
    auto* support = new CLinkStatic(d, 1092, "Technology support", wxPoint(420, 170));
    support->SetVisited(true);

    auto* status = new CFlashLabel(d, 1021, "", wxPoint(10, 200), wxSize(300, 18));
    status->SetText("Loading files... (2 of 3)");

    auto* gauge = new CDiscTimeGauge(d, 1096, wxPoint(10, 225), wxSize(620, 34));
    gauge->SetLength(75 * 60);

    auto* log = new CLogListBox(d, 1070, wxPoint(10, 270), wxSize(400, 120));
    log->AddLine("12:00:01  Preparing the menu pictures", RGB(0, 0, 0));
    log->AddLine("12:00:05  Menu MPEGs made", RGB(0, 130, 0));
    log->AddLine("12:00:09  Converting movie.avi", RGB(0, 0, 255));
    log->AddLine("12:00:12  Failing prepare to burn disc - no media loaded", RGB(255, 0, 0));

    auto* combo = new CIconComboBox(d, 1014, wxPoint(420, 270), wxSize(210, -1));
    combo->LoadIcons();
    IconComboItem drive{0, "0:0:0 Virtual DVD-RW"};
    IconComboItem image{1, "Image Recorder"};
    IconComboItem folder{1, "/home/user/ombrel_dvd"};
    combo->AddItem(&drive);
    combo->AddItem(&image);
    combo->AddItem(&folder);
    combo->SelectFirst();
    auto* drawn = new wxPanel(d, wxID_ANY, wxPoint(420, 310), wxSize(210, 60));
    // The rows are drawn when paint events arrive, not here. A panel of their own lets the picture
    // show three items without the list being open: three rows of 20 fill its 60 pixels, and only
    // the second passes true for the first flag.
    drawn->Bind(wxEVT_PAINT, [&](wxPaintEvent&) {
        wxPaintDC dc(drawn);
        combo->DrawItem(dc, wxRect(0, 0, 210, 20), 0, false, false);
        combo->DrawItem(dc, wxRect(0, 20, 210, 20), 1, true, false);
        combo->DrawItem(dc, wxRect(0, 40, 210, 20), 2, false, false);
    });

    host.Show();
    wxUIActionSimulator sim;
    // Screen positions are read only after Show, which also lets the dialog be painted. The 200 ms
    // below give the hover state time to arrive before it is checked and photographed.
    const wxRect hovered = buttons[2]->GetScreenRect();
    MoveMouse(sim, wxPoint(hovered.x + 30, hovered.y + 30), 200);
    EXPECT_TRUE(buttons[2]->IsHovering());

    const std::string dir = TestOutputDir("controls");
    ASSERT_TRUE(SaveWindowScreenshot(d, dir + "all-controls.png"));

    // With the palette popup open over the dialog, hovering a cell.
    const wxRect c1 = colour1->GetScreenRect();
    MoveMouse(sim, wxPoint(c1.x + 10, c1.y + 10));
    sim.MouseClick();
    PumpFor(150);
    ASSERT_TRUE(colour1->IsPaletteOpen());
    const wxPoint p = colour1->GetPopup()->GetScreenPosition();
    // Cells are 10 pixels apart, and the added 5 aims at the middle of one: column 9 and row 4
    // give (95, 45) inside the popup. With 19 cells to a row this is cell 9 + 19 * 4 = 85, the one
    // expected after the click.
    MoveMouse(sim, wxPoint(p.x + 10 * 9 + 5, p.y + 10 * 4 + 5), 200);
    // The grab has to come before the next click, which closes the popup. It copies the screen, so
    // whatever lies over the dialog is in the picture.
    wxImage withPopup = GrabScreen(d->GetScreenRect());
    EXPECT_TRUE(withPopup.SaveFile(dir + "palette-popup.png", wxBITMAP_TYPE_PNG));
    sim.MouseClick();
    PumpFor(150);
    EXPECT_FALSE(colour1->IsPaletteOpen());
    EXPECT_EQ(colour1->GetColor(), CPaletteColorButton::CellColor(9 + 19 * 4));
    SetResourceImageProvider(old);
}
