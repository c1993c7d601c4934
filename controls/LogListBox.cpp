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
    // The lines wrap to the width: a new width gives them new heights.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        const int width = GetClientSize().x;
        if (width != m_wrapWidth) {
            m_wrapWidth = width;
            RefreshAll();
        }
        e.Skip();
    });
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
    RefreshAll(); // the lines below moved up, with their heights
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
    // Bring the line into view, at the bottom when it lies below the visible ones: the first
    // line shown is then the earliest from which the lines down to this one fit.
    const int first = (int)GetVisibleRowsBegin();
    if (index < first) {
        ScrollToRow(index);
    } else {
        const int height = GetClientSize().y;
        int top = index, used = OnMeasureItem(index);
        while (top > 0 && used + OnMeasureItem(top - 1) <= height)
            used += OnMeasureItem(--top);
        if (top > first)
            ScrollToRow(top);
    }
    Refresh();
}

int CLogListBox::MeasureItem() const
{
    // About the height of a menu check mark, never less than a line of the list's font.
    return std::max(13, GetCharHeight() + 2);
}

namespace {
// Room kept free at the row's left and right, in pixels.
constexpr int kRowMargin = 2;
} // namespace

std::vector<wxString> CLogListBox::WrappedRows(int index) const
{
    if (index < 0 || index >= GetCount())
        return {};
    const Line& line = m_lines[index];
    const int width = GetClientSize().x - 2 * kRowMargin;
    // Measured and drawn over and over: wrapped once for each width.
    if (line.rowsWidth == width)
        return line.rows;
    line.rows = WrapText(line.text, width);
    line.rowsWidth = width;
    return line.rows;
}

std::vector<wxString> CLogListBox::WrapText(wxString text, int width) const
{
    text.Replace("\n", " ");
    auto fits = [&](const wxString& row) { return GetTextExtent(row).x <= width; };
    if (width <= 0 || fits(text))
        return {text};
    std::vector<wxString> rows;
    wxString row;
    std::size_t pos = 0;
    while (pos < text.length()) {
        // The next word with the blanks before it.
        std::size_t end = pos;
        while (end < text.length() && text[end] == ' ')
            ++end;
        while (end < text.length() && text[end] != ' ')
            ++end;
        const wxString word = text.Mid(pos, end - pos);
        if (fits(row + word)) {
            row += word;
            pos = end;
            continue;
        }
        if (!row.empty()) {
            rows.push_back(row);
            row.clear();
            // A new row starts with the word, not with the blanks before it.
            while (pos < text.length() && text[pos] == ' ')
                ++pos;
            continue;
        }
        // A word wider than the row: as many characters as fit (one at least).
        std::size_t take = 1;
        while (pos + take < end && fits(text.Mid(pos, take + 1)))
            ++take;
        rows.push_back(text.Mid(pos, take));
        pos += take;
    }
    if (!row.empty() || rows.empty())
        rows.push_back(row);
    return rows;
}

wxCoord CLogListBox::OnMeasureItem(size_t n) const
{
    return MeasureItem() * (wxCoord)std::max<std::size_t>(1, WrappedRows((int)n).size());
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
    wxDCClipper clip(dc, rect);
    const int rowHeight = MeasureItem();
    wxRect row(rect.x, rect.y, rect.width, rowHeight);
    for (const wxString& text : WrappedRows(index)) {
        dc.DrawLabel(text, row, wxALIGN_LEFT | wxALIGN_CENTRE_VERTICAL);
        row.y += rowHeight;
    }
    dc.SetTextForeground(oldFg);
    dc.SetBackgroundMode(oldMode);
}
