#include "controls/ImageButton.h"

#include <wx/dcclient.h>
#include <wx/settings.h>

#include "controls/ColorRef.h"

wxBEGIN_EVENT_TABLE(CImageButton, wxControl)
    EVT_PAINT(CImageButton::OnPaint)
wxEND_EVENT_TABLE()

CImageButton::CImageButton() { Init(); }
CImageButton::CImageButton(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                           const wxSize& size, long style, const wxString& name)
{
    Init();
    Create(parent, id, label, pos, size, style, name);
}
bool CImageButton::Create(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                          const wxSize& size, long style, const wxString& name)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!wxControl::Create(parent, id, pos, size, style | wxBORDER_NONE, wxDefaultValidator, name))
        return false;
    SetLabel(label);
    return true;
}
CImageButton::~CImageButton() = default;
void CImageButton::Init() { SetDefaultColors(false); }
int CImageButton::SetIcons(int, int, int, int, int, int) { return 0; }
int CImageButton::SetIcons(const wxBitmap& in, const wxBitmap& out) { m_icons[0] = in; m_icons[1] = out; Refresh(); return 0; }
int CImageButton::SetIcons(const wxBitmap& in, int) { return SetIcons(in, wxNullBitmap); }
int CImageButton::SetAlign(int align, bool) { if (align < 0 || align > 3) return kBadAlign; m_align = align; return 0; }
int CImageButton::SetPressedStyle(int, bool) { return 0; }
int CImageButton::SetDefaultColors(bool)
{
    COLORREF face = WxToColorRef(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    COLORREF text = WxToColorRef(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT));
    for (int i = 0; i < 6; i += 2) { m_colors[i] = face; m_colors[i + 1] = text; }
    return 0;
}
void CImageButton::SetTransparent(bool) { m_transparent = true; }
void CImageButton::SetTooltip(const wxString& text, bool activate) { m_tipText = text; m_tipActive = activate; SetToolTip(text); }
void CImageButton::SetTooltip(const wxString* text, bool activate) { if (text) SetTooltip(*text, activate); }
int CImageButton::SetUrl(const wxString& url) { m_url = url; return 0; }
void CImageButton::SetDefaultStyle(bool isDefault) { m_default = isDefault; }
void CImageButton::SetDefault() { m_default = true; }
void CImageButton::DrawItem(wxDC& dc)
{
    wxRect r(GetClientSize());
    DrawBackground(dc, r);
    dc.SetFont(GetFont());
    dc.DrawLabel(GetLabel(), m_icons[0], r, wxALIGN_CENTRE);
}
wxBitmap CImageButton::MakeGrayIcon(const wxBitmap& icon) { return icon; }
wxBitmap CImageButton::MakeDarkIcon(const wxBitmap& icon) { return icon; }
COLORREF CImageButton::Darken(COLORREF color, double) { return color; }
wxRect CImageButton::PlaceImage(const wxRect& item, wxRect&, int, int, bool, bool) const { return item; }
void CImageButton::DrawBackground(wxDC& dc, const wxRect& rect)
{
    if (m_transparent) return;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(ColorRefToWx(m_colors[2])));
    dc.DrawRectangle(rect);
}
void CImageButton::DrawBorder(wxDC&, const wxRect&) {}
void CImageButton::DrawIconPart(wxDC&, bool, const wxRect&, wxRect&, bool, bool) {}
void CImageButton::DrawCaption(wxDC&, const wxString&, const wxRect&, wxRect&, bool, bool) {}
wxSize CImageButton::DoGetBestSize() const { return wxSize(48, 48); }
void CImageButton::DoEnable(bool enable) { wxControl::DoEnable(enable); }
void CImageButton::OnPaint(wxPaintEvent&) { wxPaintDC dc(this); DrawItem(dc); }
