#include "controls/PaletteColorButton.h"

#include <wx/dcclient.h>

#include "controls/ColorPalettePopup.h"
#include "controls/ColorRef.h"

wxBEGIN_EVENT_TABLE(CPaletteColorButton, wxControl)
    EVT_PAINT(CPaletteColorButton::OnPaint)
wxEND_EVENT_TABLE()

CPaletteColorButton::CPaletteColorButton() { Init(); }
CPaletteColorButton::CPaletteColorButton(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                         const wxSize& size, long style, const wxString& name)
{
    Init();
    Create(parent, id, pos, size, style, name);
}
bool CPaletteColorButton::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                 const wxSize& size, long style, const wxString& name)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    return wxControl::Create(parent, id, pos, size, style | wxBORDER_NONE, wxDefaultValidator, name);
}
CPaletteColorButton::~CPaletteColorButton() = default;
void CPaletteColorButton::Init() {}
void CPaletteColorButton::SetColor(COLORREF color)
{
    m_color = color;
    wxCommandEvent ev(wxEVT_BUTTON, GetId());
    ev.SetEventObject(this);
    wxPostEvent(this, ev);
    Refresh();
}
void CPaletteColorButton::SetColorSilent(COLORREF color) { m_color = color; Refresh(); }
bool CPaletteColorButton::OpenPalette() { return false; }
void CPaletteColorButton::ClosePalette() {}
void CPaletteColorButton::OnPaletteChosen(COLORREF color) { if (color != m_color) SetColor(color); }
void CPaletteColorButton::OnMoreColors() {}
void CPaletteColorButton::UpdatePickCursor(bool) {}
void CPaletteColorButton::PaintFace(wxDC& dc, const wxSize& size) const
{
    dc.SetBrush(wxBrush(ColorRefToWx(m_color)));
    dc.DrawRectangle(0, 0, size.x, size.y);
}
COLORREF CPaletteColorButton::CellColor(int) { return 0; }
wxString CPaletteColorButton::HexText(COLORREF c)
{
    return wxString::Format("#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
}
int CPaletteColorButton::CellAt(int, int) { return -1; }
wxPoint CPaletteColorButton::PopupPosition(const wxRect& b, const wxSize&) { return b.GetBottomLeft(); }
wxCursor CPaletteColorButton::MakeEyedropper(int, int) { return wxCursor(); }
CPaletteColorButton::ColorDialogRunner CPaletteColorButton::SetColorDialogRunner(ColorDialogRunner) { return {}; }
wxSize CPaletteColorButton::DoGetBestSize() const { return wxSize(40, 22); }
void CPaletteColorButton::OnPaint(wxPaintEvent&) { wxPaintDC dc(this); PaintFace(dc, GetClientSize()); }
void CPaletteColorButton::OnLeftDown(wxMouseEvent&) {}
void CPaletteColorButton::OnKeyUp(wxKeyEvent&) {}
void CPaletteColorButton::OnSetCursor(wxSetCursorEvent&) {}
