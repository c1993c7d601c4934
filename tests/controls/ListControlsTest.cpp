// Log list box and icon combo box: coloured lines (also when selected), icons and text
// positions of the drive list, the inverted text of a selected item.
#include <gtest/gtest.h>

#include <wx/settings.h>

#include "ControlsTestUtil.h"
#include "controls/ColorRef.h"
#include "controls/ControlResources.h"
#include "controls/IconComboBox.h"
#include "controls/LogListBox.h"

namespace {

int CountNear(const wxImage& img, const wxRect& r, COLORREF c, int tol = 40)
{
    int n = 0;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x)
            if (std::abs((int)img.GetRed(x, y) - (int)GetRValue(c)) < tol &&
                std::abs((int)img.GetGreen(x, y) - (int)GetGValue(c)) < tol &&
                std::abs((int)img.GetBlue(x, y) - (int)GetBValue(c)) < tol)
                ++n;
    return n;
}

wxBitmap Solid16(const wxColour& c)
{
    wxImage img(16, 16);
    img.SetRGB(wxRect(0, 0, 16, 16), c.Red(), c.Green(), c.Blue());
    return wxBitmap(img);
}

} // namespace

TEST(LogListBox, LinesKeepTheirColours)
{
    HostDialog host(wxSize(400, 200));
    auto* log = new CLogListBox(host.dlg, 1070, wxPoint(10, 10), wxSize(380, 120));
    EXPECT_EQ(log->AddLine("12:00:01  Start", RGB(0, 130, 0)), 0);
    EXPECT_EQ(log->AddLine("12:00:02  Failing prepare to burn disc", RGB(255, 0, 0)), 1);
    EXPECT_EQ(log->AddLine("12:00:03  done", RGB(0, 0, 255)), 2);
    EXPECT_EQ(log->GetCount(), 3);
    EXPECT_EQ(log->GetLineColor(1), RGB(255, 0, 0));
    EXPECT_EQ(log->GetText(2), "12:00:03  done");
    host.Show();

    const int h = log->MeasureItem();
    wxImage shown = GrabScreen(log->GetScreenRect());
    const int w = shown.GetWidth();
    EXPECT_GT(CountNear(shown, wxRect(0, 0, w, h + 2), RGB(0, 130, 0)), 10);
    EXPECT_GT(CountNear(shown, wxRect(0, h, w, h + 2), RGB(255, 0, 0)), 10);

    // Selected, the red line is still red, on the highlight.
    log->SetSelection(1);
    wxImage sel = RenderInto(wxSize(300, h), [&](wxDC& dc) { log->DrawItem(dc, wxRect(0, 0, 300, h), 1, true); });
    const COLORREF hl = WxToColorRef(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT));
    EXPECT_GT(CountColour(sel, wxRect(0, 0, 300, h), hl), 300 * h / 2);
    EXPECT_GT(CountNear(sel, wxRect(0, 0, 300, h), RGB(255, 0, 0), 60), 10);

    // The oldest line goes, the others move up.
    EXPECT_EQ(log->DeleteString(0), 2);
    EXPECT_EQ(log->GetLineColor(0), RGB(255, 0, 0));
    EXPECT_EQ(log->DeleteString(5), -1);
    for (int i = 0; i < 40; ++i)
        log->AddLine(wxString::Format("line %d", i), 0);
    log->SetCurSel(log->GetCount() - 1);
    PumpFor(50);
    EXPECT_TRUE(log->IsRowVisible(log->GetCount() - 1));
}

// A line wider than the log wraps at blanks into rows of the log's width and is as tall as its
// rows, also after the lines above it went and after the log became narrower; a word wider than
// the log is broken where the row is full. The newest line stays in view.
TEST(LogListBox, LongLinesWrapToTheWidth)
{
    HostDialog host(wxSize(400, 300));
    auto* log = new CLogListBox(host.dlg, 1070, wxPoint(10, 10), wxSize(380, 120));
    host.Show();
    const wxString longLine = "12:00:02  Another OmbrelDVD window is making a disc in the temporary folder "
                              "/home/ann/ombrel_dvd: wait until it has finished, or choose another folder";
    const wxString longWord = "12:00:03  /" + wxString('x', 200);
    log->AddLine("12:00:01  Start", RGB(0, 130, 0));
    log->AddLine(longLine, RGB(255, 0, 0));
    log->AddLine(longWord, 0);
    const int row = log->MeasureItem();

    auto check = [&](int index, const wxString& text) {
        SCOPED_TRACE(text.Left(20).utf8_string());
        const std::vector<wxString> rows = log->WrappedRows(index);
        wxString joined;
        for (const wxString& r : rows) {
            EXPECT_LE(log->GetTextExtent(r).x, log->GetClientSize().x) << r;
            EXPECT_FALSE(r.StartsWith(" ")) << r;
            joined += joined.empty() || r.empty() ? r : " " + r;
        }
        EXPECT_EQ(log->GetItemRect(index).height, row * (int)rows.size());
        return std::make_pair(rows.size(), joined);
    };
    EXPECT_EQ(check(0, "start").first, 1u);
    const auto [wrapped, joined] = check(1, longLine);
    EXPECT_GT(wrapped, 1u);
    EXPECT_EQ(joined, longLine);
    std::vector<wxString> pieces = log->WrappedRows(2);
    EXPECT_GT(pieces.size(), 1u);
    wxString whole;
    for (const wxString& piece : pieces)
        whole += piece;
    // The time stays on its row; the word is split where the rows are full, nothing of it lost.
    EXPECT_EQ(pieces.front(), "12:00:03");
    EXPECT_EQ(whole, "12:00:03/" + wxString('x', 200));

    // The short line above goes: the long ones keep their own heights at their new places.
    log->DeleteString(0);
    check(0, longLine);
    check(1, longWord);
    // Narrower: more rows.
    log->SetSize(wxSize(200, 120));
    PumpFor(50);
    EXPECT_GT(check(0, longLine).first, wrapped);

    // Drawn: red shows on the second row of the wrapped line.
    wxImage shown = GrabScreen(log->GetScreenRect());
    EXPECT_GT(CountNear(shown, wxRect(0, row, shown.GetWidth(), row), RGB(255, 0, 0)), 10);

    for (int i = 0; i < 10; ++i)
        log->AddLine(longLine, RGB(255, 0, 0));
    log->SetCurSel(log->GetCount() - 1);
    PumpFor(50);
    EXPECT_TRUE(log->IsRowVisible(log->GetCount() - 1));
    EXPECT_GE(log->GetVisibleRowsEnd(), (size_t)log->GetCount());
}

TEST(IconComboBox, ItemsDrawTheirIconAndTextAt18Pixels)
{
    ResourceImageProvider old = SetResourceImageProvider([](int id, const wxSize&) {
        return id == 192 ? Solid16(wxColour(200, 0, 0)) : id == 193 ? Solid16(wxColour(0, 0, 200)) : wxNullBitmap;
    });
    HostDialog host(wxSize(400, 200));
    auto* combo = new CIconComboBox(host.dlg, 1014, wxPoint(10, 10), wxSize(300, -1));
    EXPECT_EQ(combo->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(combo->LoadIcons(), 0);
    EXPECT_EQ(combo->GetImageList().GetImageCount(), 2);
    IconComboItem drive{0, "WWWWWW"};
    IconComboItem image{1, "Image Recorder"};
    IconComboItem none{-1, "WWWWWW"};
    EXPECT_EQ(combo->AddItem(&drive), 0);
    EXPECT_EQ(combo->AddItem(&image), 1);
    EXPECT_EQ(combo->AddItem(&none), 2);
    EXPECT_EQ(combo->GetItem(1), &image);
    combo->SelectFirst();
    EXPECT_EQ(combo->GetSelection(), 0);

    const wxRect cell(0, 0, 200, 20);
    const COLORREF window = WxToColorRef(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    wxImage a = RenderInto(cell.GetSize(), [&](wxDC& dc) { combo->DrawItem(dc, cell, 0, false, false); });
    EXPECT_EQ(Px(a, 0, 0), RGB(200, 0, 0));
    EXPECT_EQ(Px(a, 15, 15), RGB(200, 0, 0));
    EXPECT_EQ(Px(a, 16, 10), window);
    wxImage b = RenderInto(cell.GetSize(), [&](wxDC& dc) { combo->DrawItem(dc, cell, 1, false, false); });
    EXPECT_EQ(Px(b, 8, 8), RGB(0, 0, 200));

    // No icon: the text still starts 18 pixels in.
    wxImage c = RenderInto(cell.GetSize(), [&](wxDC& dc) { combo->DrawItem(dc, cell, 2, false, false); });
    EXPECT_EQ(CountColour(c, wxRect(0, 0, 18, 20), window), 18 * 20);
    const COLORREF text = WxToColorRef(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
    EXPECT_GT(CountNear(c, wxRect(18, 0, 100, 20), text, 60), 10);

    // Selected: inverted text on the highlight.
    wxImage d = RenderInto(cell.GetSize(), [&](wxDC& dc) { combo->DrawItem(dc, cell, 2, true, false); });
    const COLORREF hl = WxToColorRef(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT));
    EXPECT_EQ(Px(d, 2, 2), hl);
    const COLORREF inverted = RGB(255 - GetRValue(text), 255 - GetGValue(text), 255 - GetBValue(text));
    EXPECT_GT(CountNear(d, wxRect(18, 0, 100, 20), inverted, 60), 10);

    // Colours given to the box (as a skin gives them) are the items' face and text together;
    // taken away, the desktop's pair is back.
    combo->SetBackgroundColour(wxColour(250, 240, 220));
    combo->SetForegroundColour(wxColour(60, 40, 20));
    wxImage skinned = RenderInto(cell.GetSize(), [&](wxDC& dc) { combo->DrawItem(dc, cell, 2, false, false); });
    EXPECT_EQ(Px(skinned, 2, 2), RGB(250, 240, 220));
    EXPECT_GT(CountNear(skinned, wxRect(18, 0, 100, 20), RGB(60, 40, 20), 60), 10);
    combo->SetBackgroundColour(wxNullColour);
    combo->SetForegroundColour(wxNullColour);
    wxImage plain = RenderInto(cell.GetSize(), [&](wxDC& dc) { combo->DrawItem(dc, cell, 2, false, false); });
    EXPECT_EQ(Px(plain, 2, 2), window);
    SetResourceImageProvider(old);
}
