/*
 * Runs one round of colour picking over a grid of 19 by 12 cells, a preview band below it and the
 * rest of the screen. HandleMove keeps the current colour up to date; a release, or a loss of
 * attention after a move, sends it to the owner button through Report, and m_reported lets one
 * outcome through for each Start. The state of the round is a single static object outside the
 * class, so it outlives the popup. Drawing and hit tests mix outer coordinates with client ones,
 * which begin one pixel further in, behind the border.
 */
#include "controls/ColorPalettePopup.h"

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcscreen.h>
#include <wx/settings.h>

#include "controls/ColorRef.h"
#include "controls/LogFontUtil.h"
#include "controls/PaletteColorButton.h"
#include "controls/PixelDraw.h"
#include "controls/ScreenPixels.h"

namespace {

// Picking state shared by every colour button: one popup exists at a time.
struct PaletteState {
    // Not owned: the popup's constructor sets it and its destructor clears it.
    CColorPalettePopup* popup = nullptr;
    // The colour in the preview, and the one Report sends.
    COLORREF current = 0;
    COLORREF starting = 0;
    // Starts at a position no mouse can have, so nothing matches it before the first press.
    wxPoint press{INT32_MIN, INT32_MIN};
    // Tells a real pick from a press that has not moved yet; it decides what a release or a loss
    // of attention does.
    bool moved = false;
    int hovered = -1;   // kept from one opening to the next
};

PaletteState& State()
{
    static PaletteState state;
    return state;
}

constexpr int kGridHeight = 120;                 // outer rows of the cell grid
const wxRect kInfoArea(0, 120, 150, 25);         // preview and hex text (client)
// Client coordinates, like the other places here; drawing adds one for the border.
const wxRect kSwatch(5, 125, 35, 18);
const wxPoint kHexTextAt(80, 127);
const wxRect kMoreButton(167, 126, 16, 16);

wxColour LightGrey()
{
    return wxColour(192, 192, 192);
}

// The small owner-drawn button of the lower band that opens the colour dialog.
class MoreColorsButton : public wxWindow {
public:
    MoreColorsButton(wxWindow* parent, std::function<void()> onClick)
        : m_onClick(std::move(onClick))
    {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Create(parent, 100, wxPoint(kMoreButton.x + 1, kMoreButton.y + 1), kMoreButton.GetSize(),
               wxBORDER_NONE);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(this);
            Paint(dc);
        });
        Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent&) {
            m_down = true;
            // With the capture the release arrives here even when the mouse has left the button.
            if (!HasCapture())
                CaptureMouse();
            Refresh();
        });
        // The second of two quick presses arrives as a double click, not as a press, and has to
        // count as one too.
        Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent&) {
            m_down = true;
            if (!HasCapture())
                CaptureMouse();
            Refresh();
        });
        Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
            if (!m_down)
                return;
            m_down = false;
            if (HasCapture())
                ReleaseMouse();
            Refresh();
            // A release outside cancels the click. The call waits until this handler has finished
            // and uses its own copy of the function.
            if (wxRect(GetClientSize()).Contains(e.GetPosition()) && m_onClick)
                CallAfter([f = m_onClick] { f(); });
        });
        Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
            // Repaints so that the pressed look goes and returns as the pointer leaves and
            // re-enters the button.
            if (m_down)
                Refresh();
            e.Skip();
        });
        Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { m_down = false; });
    }
    ~MoreColorsButton() override
    {
        if (HasCapture())
            ReleaseMouse();
    }

    void Paint(wxDC& dc)
    {
        const wxRect r(GetClientSize());
        const int L = r.x, T = r.y, R = r.x + r.width, B = r.y + r.height;
        FillSolid(dc, L, T, r.width, r.height, LightGrey());
        const bool pressed =
            m_down && wxRect(GetClientSize()).Contains(ScreenToClient(wxGetMousePosition()));
        wxPoint s(3, 3);
        // Pressed, the light edges are right and bottom and the squares shift by one pixel, so the
        // button looks sunken.
        if (pressed) {
            LineTo(dc, R - 1, T, R - 1, B - 1, *wxWHITE);
            LineTo(dc, R - 1, B - 1, L, B - 1, *wxWHITE);
            LineTo(dc, L, B - 1, L, T, *wxBLACK);
            LineTo(dc, L, T, R - 1, T, *wxBLACK);
            s += wxPoint(1, 1);
        } else {
            LineTo(dc, R - 1, T, L, T, *wxWHITE);
            LineTo(dc, L, T, L, B - 1, *wxWHITE);
            LineTo(dc, L, B - 1, R - 1, B - 1, *wxBLACK);
            LineTo(dc, R - 1, B - 1, R - 1, T, *wxBLACK);
        }
        const wxColour dark = wxSystemSettings::GetColour(wxSYS_COLOUR_3DDKSHADOW);
        const wxColour squares[] = {wxColour(255, 0, 0), wxColour(0, 255, 0), wxColour(255, 255, 0)};
        // The squares start at 3, 5 and 7 on both axes (4, 6 and 8 when pressed), so each one
        // covers the lower right part of the one before.
        for (const wxColour& c : squares) {
            // Outline one pixel around the 5x5 square, then the square itself.
            LineTo(dc, s.x - 1, s.y - 1, s.x + 6, s.y - 1, dark);
            LineTo(dc, s.x - 1, s.y + 5, s.x + 6, s.y + 5, dark);
            LineTo(dc, s.x - 1, s.y - 1, s.x - 1, s.y + 6, dark);
            LineTo(dc, s.x + 5, s.y - 1, s.x + 5, s.y + 6, dark);
            FillSolid(dc, s.x, s.y, 5, 5, c);
            s += wxPoint(2, 2);
        }
    }

private:
    std::function<void()> m_onClick;
    bool m_down = false;
};

} // namespace

// Emulates the popup losing activation: a press on any other window of the program, or the
// program losing the focus, while the popup does not hold the mouse.
class CColorPalettePopup::Deactivator : public wxEventFilter {
public:
    // The filter sees the events of the whole program, so it must be removed before the popup it
    // points to is gone.
    explicit Deactivator(CColorPalettePopup* popup) : m_popup(popup) { wxEvtHandler::AddFilter(this); }
    ~Deactivator() override { wxEvtHandler::RemoveFilter(this); }

    int FilterEvent(wxEvent& event) override
    {
        const wxEventType t = event.GetEventType();
        if (t == wxEVT_ACTIVATE_APP) {
            if (!static_cast<wxActivateEvent&>(event).GetActive())
                Later();
            return Event_Skip;
        }
        if (t != wxEVT_LEFT_DOWN && t != wxEVT_RIGHT_DOWN && t != wxEVT_MIDDLE_DOWN)
            return Event_Skip;
        // While the popup holds the mouse, a press belongs to the picking, wherever it happens.
        if (m_popup->HoldsCapture())
            return Event_Skip;
        wxWindow* w = wxDynamicCast(event.GetEventObject(), wxWindow);
        // Walking up the parents also finds children such as the more-colours button. A press on
        // the owner button is left to that button.
        for (wxWindow* p = w; p; p = p->GetParent())
            if (p == m_popup || p == m_popup->GetOwner())
                return Event_Skip;
        Later();
        // The press is only watched, not consumed, so the window under it still gets it.
        return Event_Skip;
    }

private:
    void Later()
    {
        CPaletteColorButton* owner = m_popup->GetOwner();
        // Runs later through the owner, because closing the popup would destroy this filter while
        // it is still handling the event. The popup is looked up again then, as it may have closed
        // meanwhile.
        owner->CallAfter([owner] {
            if (CColorPalettePopup* p = owner->GetPopup())
                p->HandleDeactivate();
        });
    }
    CColorPalettePopup* m_popup;
};

CColorPalettePopup::CColorPalettePopup(CPaletteColorButton* owner)
    : wxPopupTransientWindow(owner, wxBORDER_NONE), m_owner(owner)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetSize(CPaletteColorButton::kPopupWidth, CPaletteColorButton::kPopupHeight);
    State().popup = this;
    // Only holds until Start puts in the button's colour.
    State().current = WxToColorRef(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));

    LOGFONT lf = MakeLogFont("SimSun", -12, FW_NORMAL);
    lf.lfCharSet = 134;
    lf.lfOutPrecision = 3;
    lf.lfClipPrecision = 2;
    lf.lfQuality = 1;
    lf.lfPitchAndFamily = 2;
    m_font = FontFromLogFont(lf);

    // A child window, so wxWidgets deletes it together with the popup.
    m_more = new MoreColorsButton(this, [owner] { owner->OnMoreColors(); });

    Bind(wxEVT_PAINT, &CColorPalettePopup::OnPaint, this);
    Bind(wxEVT_MOTION, &CColorPalettePopup::OnMouse, this);
    Bind(wxEVT_LEFT_DOWN, &CColorPalettePopup::OnMouse, this);
    Bind(wxEVT_LEFT_DCLICK, &CColorPalettePopup::OnMouse, this);
    Bind(wxEVT_LEFT_UP, &CColorPalettePopup::OnMouse, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CColorPalettePopup::OnCaptureLost, this);
    m_deactivator = new Deactivator(this);
}

CColorPalettePopup::~CColorPalettePopup()
{
    // Goes first, since it keeps a pointer to this popup.
    delete m_deactivator;
    if (HasCapture())
        ReleaseMouse();
    // Leaves the entry alone when another popup has registered itself since.
    if (State().popup == this)
        State().popup = nullptr;
}

CColorPalettePopup* CColorPalettePopup::Current()
{
    return State().popup;
}

void CColorPalettePopup::Start(COLORREF color)
{
    State().current = color;
    State().starting = color;
    // Opens the way for one new report. The moved flag is not cleared here but by PressAt and
    // HandleDown.
    m_reported = false;
    Refresh();
}

void CColorPalettePopup::PressAt(const wxPoint& screenPoint)
{
    // A screen position, which HandleMove compares with the mouse, so motion reported at the very
    // point of the opening press is not taken as a move.
    State().press = screenPoint;
    State().moved = false;
    RefreshRect(wxRect(kSwatch.x + 1, kSwatch.y + 1, kSwatch.width, kSwatch.height));
}

COLORREF CColorPalettePopup::GetCurrentColor() const
{
    return State().current;
}

COLORREF CColorPalettePopup::GetStartingColor() const
{
    return State().starting;
}

int CColorPalettePopup::GetHoveredCell() const
{
    return State().hovered;
}

bool CColorPalettePopup::HasMoved() const
{
    return State().moved;
}

bool CColorPalettePopup::HoldsCapture() const
{
    return HasCapture();
}

void CColorPalettePopup::TakeCapture()
{
    // wxWidgets stacks captures, so taking it twice would need two releases.
    if (!HasCapture())
        CaptureMouse();
}

void CColorPalettePopup::ReleaseCapture()
{
    if (HasCapture())
        ReleaseMouse();
}

COLORREF CColorPalettePopup::ReadScreenPixel(const wxPoint& screen)
{
    return ReadScreenColor(screen);
}

void CColorPalettePopup::CursorMessage(bool overClient)
{
    m_owner->UpdatePickCursor(overClient);
    const wxCursor& eye = m_owner->GetEyedropper();
    // Over the lower band, and whenever the eyedropper is not usable, the standard arrow shows
    // instead.
    m_showingEyedropper = !overClient && eye.IsOk();
    SetCursor(m_showingEyedropper ? eye : *wxSTANDARD_CURSOR);
}

void CColorPalettePopup::RefreshInfo()
{
    RefreshRect(wxRect(kInfoArea.x + 1, kInfoArea.y + 1, kInfoArea.width, kInfoArea.height), false);
}

void CColorPalettePopup::RefreshCell(int cell)
{
    if (cell < 0)
        return;
    // Cell 40 is column 2 (40 % 19) in row 2 (40 / 19), so the area starts at (21, 21), border
    // included.
    const int c = cell % 19, r = cell / 19;
    RefreshRect(wxRect(10 * c + 1, 10 * r + 1, 10, 10), false);
}

void CColorPalettePopup::HandleMove(const wxPoint& q)
{
    PaletteState& st = State();
    if (q == st.press) {
        CursorMessage(false);
        return;
    }
    st.moved = true;
    const wxRect outer = GetScreenRect();
    if (!outer.Contains(q)) {
        // Eyedropper: any pixel of the screen.
        st.current = ReadScreenPixel(q);
        RefreshInfo();
        CursorMessage(false);
        return;
    }
    const int x = q.x - outer.x, y = q.y - outer.y;   // from the outer corner, border included
    int cell = -1;
    if (y < kGridHeight) {
        cell = CPaletteColorButton::CellAt(x, y);
        CursorMessage(false);
    } else {
        // Over the band the preview returns to the button's colour, so a release there reports
        // that colour unchanged.
        st.current = st.starting;
        RefreshInfo();
        if (m_more && m_more->GetScreenRect().Contains(q)) {
            // Let the more-colours button take its own click.
            ReleaseCapture();
            CursorMessage(false);
        } else {
            CursorMessage(true);
        }
    }
    // Repaints only when the mouse changes cells: the old cell loses its mark and the new one gets
    // it. Cell -1 stands for none and leaves the current colour alone.
    if (cell != st.hovered) {
        RefreshCell(st.hovered);
        if (cell != -1) {
            st.current = CPaletteColorButton::CellColor(cell);
            RefreshCell(cell);
        }
        RefreshInfo();
        st.hovered = cell;
    }
}

void CColorPalettePopup::HandleDown(const wxPoint& clientPoint)
{
    State().press = clientPoint;
    State().moved = false;
    RefreshRect(wxRect(kSwatch.x + 1, kSwatch.y + 1, kSwatch.width, kSwatch.height), false);
}

void CColorPalettePopup::HandleUp(const wxPoint& clientPoint)
{
    // A release counts after a move, or at the point of the last press. The press that opened the
    // popup was stored in screen coordinates, so its release without a move normally doesn't
    // match, and the popup stays open for another click.
    if (State().moved || clientPoint == State().press)
        Report();
}

void CColorPalettePopup::HandleDeactivate()
{
    if (m_reported)
        return;
    // A click elsewhere after a move still accepts the current colour.
    if (State().moved) {
        Report();
        return;
    }
    // Nothing was picked: the popup closes and the colour stays.
    m_reported = true;
    // The flag is already set, so a second loss of attention while closing ends at the first test.
    m_owner->ClosePalette();
}

void CColorPalettePopup::Report()
{
    if (m_reported)
        return;
    m_reported = true;
    // Owner and colour are copied because the popup may be gone, and the shared state changed,
    // when the call runs.
    const COLORREF chosen = State().current;
    CPaletteColorButton* owner = m_owner;
    owner->CallAfter([owner, chosen] { owner->OnPaletteChosen(chosen); });
}

void CColorPalettePopup::OnMouse(wxMouseEvent& event)
{
    const wxPoint local = event.GetPosition();          // outer coordinates
    const wxPoint client = local - wxPoint(1, 1);       // inside the border
    const wxEventType t = event.GetEventType();
    // Motion goes on in screen coordinates, since with the capture it also comes from outside the
    // popup; presses and releases use client ones.
    if (t == wxEVT_MOTION)
        HandleMove(ClientToScreen(local));
    else if (t == wxEVT_LEFT_DOWN || t == wxEVT_LEFT_DCLICK)
        HandleDown(client);
    else if (t == wxEVT_LEFT_UP)
        HandleUp(client);
}

// Handled although there is nothing to do, because wxWidgets requires a window that captures the
// mouse to handle this event. The picking state stays as it is.
void CColorPalettePopup::OnCaptureLost(wxMouseCaptureLostEvent&)
{
}

void CColorPalettePopup::OnMoreClicked(wxCommandEvent&)
{
    m_owner->OnMoreColors();
}

void CColorPalettePopup::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    PaintAll(dc);
}

void CColorPalettePopup::DrawMark(wxDC& dc, int cell)
{
    // A dotted frame that inverts what lies under it: the cell's colour or a black grid line.
    const int c = cell % 19, r = cell / 19;
    // A cell is 9 pixels of colour plus a grid line at its right and bottom, so the frame runs
    // over colour at the left and top and over the lines at x1 and y1.
    const int x0 = 10 * c, y0 = 10 * r, x1 = x0 + 9, y1 = y0 + 9;
    const wxColour cellColour = ColorRefToWx(CPaletteColorButton::CellColor(cell));
    auto under = [&](int x, int y) -> wxColour {
        if (x == x1 || y == y1)
            return x >= 189 ? *wxWHITE : *wxBLACK;
        return cellColour;
    };
    auto invert = [](const wxColour& k) { return wxColour(255 - k.Red(), 255 - k.Green(), 255 - k.Blue()); };
    // Counts on around all four sides, so the dots keep alternating at the corners. Each side has
    // 9 steps: in cell 0 the top gets dots at x = 0, 2, 4, 6 and 8, and the right side, starting
    // at step 9, at y = 1, 3, 5 and 7.
    int i = 0;
    auto dot = [&](int x, int y) {
        // The last column has no grid line at its right, so its dots at x = 189 are left out.
        if ((i++ & 1) == 0 && x < 189)
            FillSolid(dc, x + 1, y + 1, 1, 1, invert(under(x, y)));
    };
    for (int x = x0; x < x1; ++x)
        dot(x, y0);
    for (int y = y0; y < y1; ++y)
        dot(x1, y);
    for (int x = x1; x > x0; --x)
        dot(x, y1);
    for (int y = y1; y > y0; --y)
        dot(x0, y);
}

void CColorPalettePopup::PaintAll(wxDC& dc)
{
    const int W = CPaletteColorButton::kPopupWidth, H = CPaletteColorButton::kPopupHeight;
    // The one-pixel border, then everything in client coordinates one pixel in.
    FillSolid(dc, 0, 0, W, H, *wxBLACK);
    FillSolid(dc, 1, 1, W - 2, H - 2, *wxWHITE);
    // Keeps the drawing below from running over the black border.
    dc.SetClippingRegion(1, 1, W - 2, H - 2);
    auto fill = [&](int x, int y, int w, int h, const wxColour& c) { FillSolid(dc, x + 1, y + 1, w, h, c); };
    auto line = [&](int x1, int y1, int x2, int y2, const wxColour& c) {
        LineTo(dc, x1 + 1, y1 + 1, x2 + 1, y2 + 1, c);
    };

    // 18 lines part the 19 columns; the last column gets none at its right. The 12 horizontal
    // lines include one under the last row, at 119.
    for (int x = 9; x <= 179; x += 10)
        line(x, 0, x, 119, *wxBLACK);
    for (int y = 9; y <= 119; y += 10)
        line(0, y, 189, y, *wxBLACK);
    fill(0, 120, 191, 30, LightGrey());
    // The swatch's frame: (4, 124)-(41, 144).
    line(4, 124, 41, 124, *wxBLACK);
    line(4, 143, 41, 143, *wxBLACK);
    line(4, 124, 4, 144, *wxBLACK);
    line(40, 124, 40, 144, *wxBLACK);

    // 9 of each 10 pixels are filled, which leaves the grid lines standing.
    for (int c = 0; c < 19; ++c)
        for (int r = 0; r < 12; ++r)
            fill(10 * c, 10 * r, 9, 9, ColorRefToWx(CPaletteColorButton::CellColor(c + 19 * r)));
    // Comes after the cells, which would otherwise paint over the mark.
    if (State().hovered != -1)
        DrawMark(dc, State().hovered);

    // Fills x 5 to 39 and y 125 to 142, just inside the frame lines at 4, 40, 124 and 143.
    fill(kSwatch.x, kSwatch.y, kSwatch.width, kSwatch.height, ColorRefToWx(State().current));
    dc.SetFont(m_font);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(*wxBLACK);
    // Drawn straight into the DC, not through the helpers above, so the border pixel is added
    // here.
    dc.DrawText(CPaletteColorButton::HexText(State().current), kHexTextAt.x + 1, kHexTextAt.y + 1);
    dc.DestroyClippingRegion();
}
