#include "controls/LogListBox.h"

#include "controls/ColorRef.h"

CLogListBox::CLogListBox() = default;
CLogListBox::CLogListBox(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                         long style, const wxString& name)
{
    Create(parent, id, pos, size, style, name);
}
bool CLogListBox::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                         long style, const wxString& name)
{
    return wxVListBox::Create(parent, id, pos, size, style, name);
}
CLogListBox::~CLogListBox() = default;
int CLogListBox::AddLine(const wxString& text, COLORREF color)
{
    m_lines.push_back({text, color});
    SetItemCount(m_lines.size());
    return (int)m_lines.size() - 1;
}
wxString CLogListBox::GetText(int index) const { return index >= 0 && index < GetCount() ? m_lines[index].text : wxString(); }
COLORREF CLogListBox::GetLineColor(int index) const { return index >= 0 && index < GetCount() ? m_lines[index].color : 0; }
int CLogListBox::DeleteString(int index)
{
    if (index < 0 || index >= GetCount()) return -1;
    m_lines.erase(m_lines.begin() + index);
    SetItemCount(m_lines.size());
    return GetCount();
}
void CLogListBox::ResetContent() { m_lines.clear(); SetItemCount(0); }
void CLogListBox::SetCurSel(int index) { m_current = index; if (index >= 0) ScrollToRow(index); }
int CLogListBox::MeasureItem() const { return 16; }
void CLogListBox::DrawItem(wxDC& dc, const wxRect& rect, int index, bool) const
{
    dc.SetTextForeground(ColorRefToWx(GetLineColor(index)));
    dc.DrawText(GetText(index), rect.x, rect.y);
}
void CLogListBox::OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const { DrawItem(dc, rect, (int)n, IsSelected(n)); }
void CLogListBox::OnDrawBackground(wxDC& dc, const wxRect& rect, size_t n) const { wxVListBox::OnDrawBackground(dc, rect, n); }
wxCoord CLogListBox::OnMeasureItem(size_t) const { return MeasureItem(); }
