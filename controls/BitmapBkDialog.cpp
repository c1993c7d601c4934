/*
 * Paints a panel's client area with an image or a brush and moves the top-level window when the
 * panel is dragged. The background kind, the display mode and the image's pixels together decide
 * the background style, and both paint handlers ask that style before they act.
 * UpdateBackgroundStyle therefore has to run after a change to any of the three once the window
 * exists. The drag begins on the first motion with the button down, not on the press, and ends on
 * motion without that button alone, on release or on loss of the capture.
 */
#include "controls/BitmapBkDialog.h"

#include <wx/dcclient.h>
#include <wx/toplevel.h>

wxBEGIN_EVENT_TABLE(CBitmapBkDialog, wxPanel)
    EVT_PAINT(CBitmapBkDialog::OnPaint)
    EVT_ERASE_BACKGROUND(CBitmapBkDialog::OnEraseBackground)
    EVT_LEFT_DOWN(CBitmapBkDialog::OnLeftDown)
    EVT_LEFT_UP(CBitmapBkDialog::OnLeftUp)
    EVT_MOTION(CBitmapBkDialog::OnMouseMove)
    EVT_MOUSE_CAPTURE_LOST(CBitmapBkDialog::OnCaptureLost)
wxEND_EVENT_TABLE()

CBitmapBkDialog::CBitmapBkDialog()
{
    Init();
}

CBitmapBkDialog::CBitmapBkDialog(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                 long style, const wxString& name)
{
    // The fields must be set before Create, which derives the background style from them.
    Init();
    Create(parent, id, pos, size, style, name);
}

bool CBitmapBkDialog::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                             long style, const wxString& name)
{
    if (!wxPanel::Create(parent, id, pos, size, style, name))
        return false;
    UpdateBackgroundStyle();
    return true;
}

CBitmapBkDialog::~CBitmapBkDialog()
{
    // A window must not be destroyed while it holds the mouse, as it would when closed in
    // mid-drag.
    if (HasCapture())
        ReleaseMouse();
}

void CBitmapBkDialog::Init()
{
    ResetBackground();
}

void CBitmapBkDialog::ResetBackground()
{
    // The image and the brush stay as they are; the kind alone takes them out of use.
    m_displayMode = kTile;
    m_backgroundKind = kBackDefault;
    // During construction there is no window yet, so Create sets the style later.
    if (GetHandle())
        UpdateBackgroundStyle();
}

bool CBitmapBkDialog::SetBitmap(int resourceId, int displayMode)
{
    m_displayMode = displayMode;
    m_backgroundKind = kBackImage;
    // The kind stays kBackImage even when loading fails; the style then depends on whether the
    // image has pixels.
    const bool ok = m_image.LoadFromResource(resourceId);
    if (GetHandle()) {
        UpdateBackgroundStyle();
        Refresh(true);
    }
    return ok;
}

// The panel paints its own background only when it has one to paint; otherwise the
// platform's default background applies.
void CBitmapBkDialog::UpdateBackgroundStyle()
{
    // Must match the cases in which OnEraseBkgnd returns true. A new display mode needs a change
    // in both places.
    const bool own = m_backgroundKind == kBackBrush ||
                     (m_backgroundKind == kBackImage && m_image.GetBits() &&
                      m_displayMode >= kTile && m_displayMode <= kCentre);
    SetBackgroundStyle(own ? wxBG_STYLE_PAINT : wxBG_STYLE_SYSTEM);
}

bool CBitmapBkDialog::OnEraseBkgnd(wxDC& dc, const wxSize& client)
{
    const int W = client.x, H = client.y;
    if (m_backgroundKind == kBackBrush) {
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(m_backgroundBrush.IsOk() ? m_backgroundBrush : *wxWHITE_BRUSH);
        dc.DrawRectangle(0, 0, W, H);
        return true;
    }
    if (m_backgroundKind != kBackImage || !m_image.GetBits())
        return false;
    const int iw = m_image.GetWidth();
    // A DIB's height is negative when its rows run top-down.
    const int ih = std::abs(m_image.GetHeight());
    switch (m_displayMode) {
    case kTile:
        // A zero step would keep the loops below from ending.
        if (iw <= 0 || ih <= 0)
            return true;
        // For a 250x100 client and a 100x100 image this draws at x = 0, 100 and 200; the last copy
        // runs past the edge.
        for (int y = 0; y < H; y += ih)
            for (int x = 0; x < W; x += iw)
                m_image.Draw(dc, x, y);
        return true;
    case kStretch:
        if (W > 0 && H > 0)
            m_image.Draw(dc, 0, 0, W, H);
        return true;
    case kCentre:
        dc.SetBackground(wxBrush(GetBackgroundColour()));
        dc.Clear();
        // An image larger than the client gets a negative origin: 300 wide in 200 gives -50,
        // cutting 50 pixels on each side.
        m_image.Draw(dc, (W - iw) / 2, (H - ih) / 2);
        return true;
    default:
        return false;
    }
}

void CBitmapBkDialog::OnEraseBackground(wxEraseEvent& event)
{
    // Returning without Skip marks the event as handled, so nothing is erased before OnPaint
    // draws.
    if (GetBackgroundStyle() == wxBG_STYLE_PAINT)
        return;
    event.Skip();
}

void CBitmapBkDialog::OnPaint(wxPaintEvent& event)
{
    // wxWidgets needs a wxPaintDC in each paint handler, even when nothing is drawn.
    wxPaintDC dc(this);
    if (GetBackgroundStyle() == wxBG_STYLE_PAINT && !OnEraseBkgnd(dc, GetClientSize())) {
        dc.SetBackground(wxBrush(GetBackgroundColour()));
        dc.Clear();
    }
}

void CBitmapBkDialog::OnLeftDown(wxMouseEvent& event)
{
    event.Skip();
}

void CBitmapBkDialog::OnMouseMove(wxMouseEvent& event)
{
    event.Skip();
    // Only the left button alone drags: no other button, no Shift, Control or Alt.
    const bool leftOnly = event.LeftIsDown() && !event.MiddleIsDown() && !event.RightIsDown() &&
                          !event.Aux1IsDown() && !event.Aux2IsDown() && !event.ShiftDown() &&
                          !event.ControlDown() && !event.AltDown() && !event.MetaDown();
    wxWindow* top = wxGetTopLevelParent(this);
    if (!top)
        return;
    if (!leftOnly) {
        // Also ends a drag when a modifier key goes down or the release never reached the panel.
        if (m_dragging) {
            m_dragging = false;
            if (HasCapture())
                ReleaseMouse();
        }
        return;
    }
    // Screen coordinates, because client coordinates would shift along with the moving window.
    const wxPoint mouse = wxGetMousePosition();
    if (!m_dragging) {
        m_dragging = true;
        m_dragStartMouse = mouse;
        m_dragStartWindow = top->GetPosition();
        if (!HasCapture())
            CaptureMouse();
        return;
    }
    // Measured from the start of the drag, so no error adds up: a window at (100, 100) with the
    // mouse 20 right and 10 up goes to (120, 90).
    top->Move(m_dragStartWindow + (mouse - m_dragStartMouse));
}

void CBitmapBkDialog::OnLeftUp(wxMouseEvent& event)
{
    event.Skip();
    if (m_dragging) {
        m_dragging = false;
        if (HasCapture())
            ReleaseMouse();
    }
}

void CBitmapBkDialog::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    // The capture is already gone here, so it must not be released again.
    m_dragging = false;
}
