/*
 * Keeps a colour, paints it as a button face and drives the palette popup, which the button
 * creates, places and deletes. A left press opens the popup and passes the press on to it; the
 * result comes back through OnPaletteChosen or OnMoreColors, and both close the popup before they
 * act on it. SetColor is the path that tells the parent, while SetColorSilent changes only the
 * look. The geometry and colour helpers are static and need no button, and one dialog runner is
 * shared by all buttons.
 */
#include "controls/PaletteColorButton.h"

#include <wx/colordlg.h>
#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/settings.h>

#include "controls/ColorPalettePopup.h"
#include "controls/ColorRef.h"
#include "controls/PixelDraw.h"

namespace {

// The eyedropper, 16 rows of AND and XOR mask words, leftmost pixel in the top bit.
constexpr unsigned short kEyeAnd[16] = {0xFFF1, 0xFFE0, 0xFFC0, 0xFF00, 0xFF81, 0xFF03, 0xFE07, 0xFC17,
                                        0xF83F, 0xF07F, 0xE0FF, 0xC1FF, 0x83FF, 0x87FF, 0x0FFF, 0x3FFF};
constexpr unsigned short kEyeXor[16] = {0x0000, 0x000C, 0x0008, 0x0010, 0x0000, 0x0040, 0x00E0, 0x01C0,
                                        0x0380, 0x0700, 0x0E00, 0x1C00, 0x3800, 0x3000, 0x4000, 0x0000};

constexpr unsigned char kGreyRamp[12] = {255, 232, 209, 186, 163, 140, 117, 94, 71, 48, 23, 0};

// Held in a function so that it is constructed on first use, whatever the order of static
// construction. An empty runner means the system dialog is used.
CPaletteColorButton::ColorDialogRunner& DialogRunner()
{
    static CPaletteColorButton::ColorDialogRunner runner;
    return runner;
}

// Writes color only on OK; after a cancel the caller's value is untouched.
bool RunSystemColorDialog(wxWindow* parent, COLORREF& color)
{
    wxColourData data;
    data.SetChooseFull(true);
    wxColourDialog dlg(parent, &data);
    if (dlg.ShowModal() != wxID_OK)
        return false;
    color = WxToColorRef(dlg.GetColourData().GetColour());
    return true;
}

} // namespace

// A double click goes to the same handler as a press, so the second of two quick clicks is not
// lost.
wxBEGIN_EVENT_TABLE(CPaletteColorButton, wxControl)
    EVT_PAINT(CPaletteColorButton::OnPaint)
    EVT_LEFT_DOWN(CPaletteColorButton::OnLeftDown)
    EVT_LEFT_DCLICK(CPaletteColorButton::OnLeftDown)
    EVT_KEY_UP(CPaletteColorButton::OnKeyUp)
    EVT_SET_CURSOR(CPaletteColorButton::OnSetCursor)
wxEND_EVENT_TABLE()

CPaletteColorButton::CPaletteColorButton()
{
    Init();
}

CPaletteColorButton::CPaletteColorButton(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                         const wxSize& size, long style, const wxString& name)
{
    Init();
    Create(parent, id, pos, size, style, name);
}

void CPaletteColorButton::Init()
{
    int cx = wxSystemSettings::GetMetric(wxSYS_CURSOR_X);
    int cy = wxSystemSettings::GetMetric(wxSYS_CURSOR_Y);
    if (cx <= 0 || cy <= 0)
        cx = cy = 32;   // the platform does not say: the classic cursor size
    m_eyedropper = MakeEyedropper(cx, cy);
}

bool CPaletteColorButton::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                 const wxSize& size, long style, const wxString& name)
{
    // While the popup is open the face is drawn flat and the parent shows around the swatch.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!wxControl::Create(parent, id, pos, size, style | wxBORDER_NONE,
                           wxDefaultValidator, name))
        return false;
    if (size == wxDefaultSize)
        SetInitialSize(size);
    return true;
}

CPaletteColorButton::~CPaletteColorButton()
{
    // The popup is held by a plain pointer and belongs to this button, so it must go with it.
    ClosePalette();
}

wxSize CPaletteColorButton::DoGetBestSize() const
{
    return wxSize(40, 22);
}

wxCursor CPaletteColorButton::MakeEyedropper(int cw, int ch)
{
    // The picture is 16 by 16 and is not scaled: a smaller cursor could not hold it. A larger one
    // keeps it in the top left corner, the rest transparent.
    if (cw < 16 || ch < 16 || cw >= 100 || ch >= 100)
        return wxCursor();
    const unsigned char mr = 1, mg = 2, mb = 3;   // mask colour, not in the picture
    wxImage img(cw, ch);
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x)
            img.SetRGB(x, y, mr, mg, mb);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool andBit = (kEyeAnd[y] >> (15 - x)) & 1;
            const bool xorBit = (kEyeXor[y] >> (15 - x)) & 1;
            // AND 1 with XOR 0 leaves the screen showing, AND 0 with XOR 1 is white, and the other
            // two combinations are drawn black.
            if (andBit && !xorBit)
                continue;   // transparent
            const unsigned char v = (!andBit && xorBit) ? 255 : 0;
            img.SetRGB(x, y, v, v, v);
        }
    img.SetMaskColour(mr, mg, mb);
    // The hot spot is the bottom left pixel of the 16-pixel picture, not of the whole cursor
    // image.
    img.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, 0);
    img.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, 15);
    wxCursor cursor(img);
    return cursor.IsOk() ? cursor : wxCursor();
}

// Column 0 is the grey ramp; the other 18 columns are three blocks of six, in two bands of six
// rows. Red is fixed within a block, green grows by column and blue by row, in steps of 51. Cell
// 140 is column 7, row 7: k = 6, band = 1, i = 1, which gives red 51 * 4 = 204, green 0, blue 51.
COLORREF CPaletteColorButton::CellColor(int cell)
{
    if (cell < 0 || cell >= 19 * 12)
        return 0;
    const int c = cell % 19, r = cell / 19;
    if (c == 0)
        return RGB(kGreyRamp[r], kGreyRamp[r], kGreyRamp[r]);
    const int k = c - 1, band = r / 6, i = r % 6;
    return RGB(51 * (3 * band + k / 6), 51 * (k % 6), 51 * i);
}

wxString CPaletteColorButton::HexText(COLORREF c)
{
    return wxString::Format("#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
}

// Cells repeat every 10 pixels, with the grid lines on the multiples of 10. The point (25, 13) is
// column 2, row 1, so cell 2 + 19 = 21.
int CPaletteColorButton::CellAt(int x, int y)
{
    if (x < 0 || y < 0 || y >= 120 || x % 10 == 0 || y % 10 == 0 || x / 10 > 18)
        return -1;
    return x / 10 + 19 * (y / 10);
}

// The popup starts on the button's last pixel row. On a 1920 by 1080 screen, a 40 by 22 button at
// (1800, 1000) first gives (1800, 1021); left is limited to 1920 - 191 = 1729, and top, being
// beyond 930, becomes 871.
wxPoint CPaletteColorButton::PopupPosition(const wxRect& b, const wxSize& screen)
{
    int left = b.x;
    int top = b.y + b.height - 1;
    if (left > screen.x - kPopupWidth)
        left = screen.x - kPopupWidth;
    else if (left < 0)
        left = 0;
    if (top > screen.y - kPopupHeight)
        top -= kPopupHeight;
    return wxPoint(left, top);
}

// Returns the runner that was set before, so that a caller can put it back afterwards.
CPaletteColorButton::ColorDialogRunner CPaletteColorButton::SetColorDialogRunner(ColorDialogRunner runner)
{
    ColorDialogRunner old = std::move(DialogRunner());
    DialogRunner() = std::move(runner);
    return old;
}

// The event is queued, so the parent's handler runs after this returns and reads whatever colour
// is current by then. It is sent even when the colour is the same; callers that care compare
// first.
void CPaletteColorButton::SetColor(COLORREF color)
{
    m_color = color;
    wxCommandEvent ev(wxEVT_BUTTON, GetId());
    ev.SetEventObject(this);
    wxPostEvent(GetEventHandler(), ev);
    Refresh();
}

void CPaletteColorButton::SetColorSilent(COLORREF color)
{
    m_color = color;
    Refresh();
}

bool CPaletteColorButton::OpenPalette()
{
    // One popup for the whole program: another button's popup closes without a report.
    if (CColorPalettePopup* other = CColorPalettePopup::Current())
        if (other != m_popup)
            other->GetOwner()->ClosePalette();
    // A popup that is already open is kept where it is and only started again with the present
    // colour.
    if (!m_popup) {
        m_popup = new CColorPalettePopup(this);
        m_popup->Move(PopupPosition(GetScreenRect(), wxGetDisplaySize()));
    }
    m_popup->Start(m_color);
    m_popup->Show();
    m_popup->Raise();
    m_popup->TakeCapture();
    m_popup->CursorMessage(false);
    m_popupOpen = true;
    Refresh();
    return true;
}

void CPaletteColorButton::ClosePalette()
{
    if (m_popup) {
        CColorPalettePopup* popup = m_popup;
        // Cleared before the teardown, so that a call arriving here meanwhile finds no popup and
        // cannot delete it twice. The capture is given back while the popup window still exists.
        m_popup = nullptr;
        popup->ReleaseCapture();
        popup->Hide();
        delete popup;
    }
    m_popupOpen = false;
    // A button that was constructed but never created has no window to set a cursor on or repaint.
    if (GetHandle()) {
        SetCursor(wxNullCursor);
        Refresh();
    }
}

// The popup is deleted by the time this returns, so code running in the popup must not touch its
// members after the call. Choosing the colour already set sends no event.
void CPaletteColorButton::OnPaletteChosen(COLORREF color)
{
    ClosePalette();
    if (color != m_color)
        SetColor(color);
    else
        Refresh();
}

void CPaletteColorButton::OnMoreColors()
{
    ClosePalette();
    // The dialog works on a copy, so a cancel leaves the button's colour alone. The popup is
    // closed by now and no longer holds the mouse, which the modal dialog needs.
    COLORREF color = m_color;
    const bool ok = DialogRunner() ? DialogRunner()(this, color) : RunSystemColorDialog(this, color);
    if (ok)
        SetColor(color);   // a confirmed colour is always reported, even when unchanged
}

void CPaletteColorButton::UpdatePickCursor(bool overClient)
{
    const bool eye = m_popupOpen && m_eyedropper.IsOk() && !overClient;
    SetCursor(eye ? m_eyedropper : *wxSTANDARD_CURSOR);
}

void CPaletteColorButton::OnSetCursor(wxSetCursorEvent& event)
{
    event.SetCursor(*wxSTANDARD_CURSOR);
}

void CPaletteColorButton::OnLeftDown(wxMouseEvent& event)
{
    if (!IsEnabled())
        return;
    SetFocus();
    // Passed in screen coordinates because the popup is a window with its own origin.
    const wxPoint screen = ClientToScreen(event.GetPosition());
    if (OpenPalette() && m_popup)
        m_popup->PressAt(screen);
    Refresh();
}

void CPaletteColorButton::OnKeyUp(wxKeyEvent& event)
{
    // The space bar clicks the button without opening the popup.
    if (event.GetKeyCode() == WXK_SPACE && !event.HasAnyModifiers()) {
        // Unlike the event from SetColor, this one is handled at once, before the key handler
        // returns, and the colour has not changed.
        wxCommandEvent ev(wxEVT_BUTTON, GetId());
        ev.SetEventObject(this);
        ProcessWindowEvent(ev);
        return;
    }
    event.Skip();
}

void CPaletteColorButton::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    PaintFace(dc, GetClientSize());
}

// Later fills cover earlier ones, so the order matters: frame, swatch, sunken edge, then the
// arrow's box over the swatch's lower right corner. At 40 by 22 the swatch is 34 by 16 pixels at
// (3, 3).
void CPaletteColorButton::PaintFace(wxDC& dc, const wxSize& size) const
{
    const int W = size.x, H = size.y;
    const wxColour dark = wxSystemSettings::GetColour(wxSYS_COLOUR_3DDKSHADOW);
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    if (!m_popupOpen) {
        // Raised frame on the edge, a face-coloured ring inside it.
        FillSolid(dc, 0, 0, W - 1, 1, *wxWHITE);
        FillSolid(dc, 0, 0, 1, H - 1, *wxWHITE);
        FillSolid(dc, W - 1, 0, 1, H, dark);
        FillSolid(dc, 0, H - 1, W, 1, dark);
        FillSolid(dc, 1, 1, W - 2, 1, face);
        FillSolid(dc, 1, H - 2, W - 2, 1, face);
        FillSolid(dc, 1, 1, 1, H - 2, face);
        FillSolid(dc, W - 2, 1, 1, H - 2, face);
    }
    FillSolid(dc, 3, 3, W - 6, H - 6, ColorRefToWx(m_color));
    LineTo(dc, W - 4, 2, 2, 2, dark);
    LineTo(dc, 2, 2, 2, H - 3, dark);
    // The light edge steps up and around the arrow's box instead of running straight into the
    // corner.
    LineTo(dc, 2, H - 3, W - 9, H - 3, *wxWHITE);
    LineTo(dc, W - 9, H - 3, W - 9, H - 7, *wxWHITE);
    LineTo(dc, W - 9, H - 7, W - 3, H - 7, *wxWHITE);
    LineTo(dc, W - 3, 2, W - 3, H - 6, *wxWHITE);
    FillSolid(dc, W - 8, H - 6, 6, 4, face);
    // Since the end points are left out, the three rows are 5, 3 and 1 pixels wide: an arrow
    // pointing down.
    LineTo(dc, W - 7, H - 5, W - 2, H - 5, *wxBLACK);
    LineTo(dc, W - 6, H - 4, W - 3, H - 4, *wxBLACK);
    LineTo(dc, W - 5, H - 3, W - 4, H - 3, *wxBLACK);
}
