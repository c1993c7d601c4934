/*
 * Draws one line of text inside a sunken edge, painting background, edge and text itself. A label
 * change only stores the text and asks for a repaint. The paint handler then shortens the text to
 * the present width, so GetLabel still returns the full text after a narrow showing.
 */
#include "ui/EdgeText.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/settings.h>

namespace {
constexpr int kPadding = 4;
}

CEdgeText::CEdgeText(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos, const wxSize& size,
                     long align)
    : wxControl(parent, id, pos, size, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE), m_align(align)
{
    // wxAutoBufferedPaintDC requires this style; it also keeps the system from erasing the
    // background before OnPaint.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    wxControl::SetLabel(label);
    Bind(wxEVT_PAINT, &CEdgeText::OnPaint, this);
}

void CEdgeText::SetLabel(const wxString& label)
{
    if (label == GetLabel())
        return;
    wxControl::SetLabel(label);
    Refresh();
}

wxString CEdgeText::GetShownText() const
{
    wxClientDC dc(const_cast<CEdgeText*>(this));
    dc.SetFont(GetFont());
    // A control narrower than 8 pixels would give a negative width, hence the lower bound of 0;
    // one 100 pixels wide leaves 92 for the text.
    return wxControl::Ellipsize(GetLabel(), dc, wxELLIPSIZE_END, std::max(0, GetClientSize().x - 2 * kPadding));
}

wxSize CEdgeText::DoGetBestSize() const
{
    wxClientDC dc(const_cast<CEdgeText*>(this));
    dc.SetFont(GetFont());
    wxSize text = dc.GetTextExtent(GetLabel());
    return wxSize(text.x + 2 * kPadding, text.y + 4);
}

void CEdgeText::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();

    // Sunken edge: shadow above and left, highlight below and right.
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
    dc.DrawLine(0, 0, size.x - 1, 0);
    dc.DrawLine(0, 0, 0, size.y - 1);
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT)));
    dc.DrawLine(0, size.y - 1, size.x, size.y - 1);
    dc.DrawLine(size.x - 1, 0, size.x - 1, size.y - 1);

    dc.SetFont(GetFont());
    dc.SetTextForeground(IsEnabled() ? GetForegroundColour() : wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
    const wxString text = GetShownText();
    const wxSize extent = dc.GetTextExtent(text);
    // wxALIGN_LEFT is 0 and cannot be tested as a bit, so left is the starting value. In a
    // 200-pixel control a 60-pixel text starts at 4, centred at 70, right-aligned at 136.
    int x = kPadding;
    if (m_align & wxALIGN_CENTRE_HORIZONTAL)
        x = (size.x - extent.x) / 2;
    else if (m_align & wxALIGN_RIGHT)
        x = size.x - kPadding - extent.x;
    dc.DrawText(text, x, (size.y - extent.y) / 2);
}
