#include "controls/LogListBox.h"

#include <algorithm>

#include <wx/renderer.h>
#include <wx/settings.h>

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
    if (!wxVListBox::Create(parent, id, pos, size, style, name))
        return false;
    // The lines keep fixed colours (green, blue, red, black) that are readable on a light list
    // only; under a dark desktop theme the log stays light.
    wxColour back = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX);
    if (back.GetLuminance() < 0.5)
        back = *wxWHITE;
    SetBackgroundColour(back);
    return true;
}

CLogListBox::~CLogListBox() = default;

int CLogListBox::AddLine(const wxString& text, COLORREF color)
{
    m_lines.push_back(Line{text, color});
    SetItemCount(m_lines.size());
    RefreshRow(m_lines.size() - 1);
    return (int)m_lines.size() - 1;
}

wxString CLogListBox::GetText(int index) const
{
    return index >= 0 && index < GetCount() ? m_lines[index].text : wxString();
}

COLORREF CLogListBox::GetLineColor(int index) const
{
    return index >= 0 && index < GetCount() ? m_lines[index].color : 0;
}

int CLogListBox::DeleteString(int index)
{
    if (index < 0 || index >= GetCount())
        return -1;
    m_lines.erase(m_lines.begin() + index);
    if (m_current == index)
        m_current = -1;
    else if (m_current > index)
        --m_current;
    const int sel = GetSelection();
    SetItemCount(m_lines.size());
    if (sel != wxNOT_FOUND && sel != index)
        SetSelection(sel > index ? sel - 1 : sel);
    Refresh();
    return GetCount();
}

void CLogListBox::ResetContent()
{
    m_lines.clear();
    m_current = -1;
    SetItemCount(0);
    Refresh();
}

void CLogListBox::SetCurSel(int index)
{
    if (index < 0 || index >= GetCount()) {
        m_current = -1;
        return;
    }
    m_current = index;
    // Bring the line into view, at the bottom when it lies below the visible ones.
    const int rows = std::max(1, GetClientSize().y / std::max(1, MeasureItem()));
    const int first = (int)GetVisibleRowsBegin();
    if (index < first)
        ScrollToRow(index);
    else if (index >= first + rows)
        ScrollToRow(std::max(0, index - rows + 1));
    Refresh();
}

int CLogListBox::MeasureItem() const
{
    // About the height of a menu check mark, never less than a line of the list's font.
    return std::max(13, GetCharHeight() + 2);
}

wxCoord CLogListBox::OnMeasureItem(size_t) const
{
    return MeasureItem();
}

void CLogListBox::OnDrawBackground(wxDC& dc, const wxRect& rect, size_t n) const
{
    if (IsSelected(n)) {
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT)));
        dc.DrawRectangle(rect);
    }
    if (IsCurrent(n) && HasFocus())
        wxRendererNative::Get().DrawFocusRect(const_cast<CLogListBox*>(this), dc, rect, 0);
}

void CLogListBox::OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const
{
    DrawItem(dc, rect, (int)n, IsSelected(n));
}

void CLogListBox::DrawItem(wxDC& dc, const wxRect& rect, int index, bool selected) const
{
    if (index < 0 || index >= GetCount()) {
        wxRendererNative::Get().DrawFocusRect(const_cast<CLogListBox*>(this), dc, rect, 0);
        return;
    }
    if (selected) {
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT)));
        dc.DrawRectangle(rect);
    }
    // The line keeps its own colour, also on the highlight.
    const wxColour oldFg = dc.GetTextForeground();
    const int oldMode = dc.GetBackgroundMode();
    dc.SetFont(GetFont());
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(ColorRefToWx(m_lines[index].color));
    wxString text = m_lines[index].text;
    text.Replace("\n", " ");
    wxDCClipper clip(dc, rect);
    dc.DrawLabel(text, rect, wxALIGN_LEFT | wxALIGN_CENTRE_VERTICAL);
    dc.SetTextForeground(oldFg);
    dc.SetBackgroundMode(oldMode);
}
