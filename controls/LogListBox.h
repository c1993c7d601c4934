// A list box whose lines each carry their own text colour (an event log). A selected line
// keeps its colour on the highlight background.
#pragma once

#include <vector>

#include <wx/dc.h>
#include <wx/vlbox.h>

#include "engine/menu/WinTypes.h"

class CLogListBox : public wxVListBox {
public:
    CLogListBox();
    CLogListBox(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxBORDER_SUNKEN | wxVSCROLL,
                const wxString& name = "CLogListBox");
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxBORDER_SUNKEN | wxVSCROLL,
                const wxString& name = "CLogListBox");
    ~CLogListBox() override;

    // Appends a line in the colour; its index.
    int AddLine(const wxString& text, COLORREF color);

    int GetCount() const { return (int)m_lines.size(); }
    wxString GetText(int index) const;
    COLORREF GetLineColor(int index) const;
    // Removes one line; the number of lines left, or -1 for a bad index.
    int DeleteString(int index);
    void ResetContent();
    // Makes the line the current one and brings it into view.
    void SetCurSel(int index);
    int GetCurSel() const { return m_current; }

    // The height of one row of text; a line takes as many rows as it wraps into.
    int MeasureItem() const;
    // The rows the line is drawn in: its text broken at blanks so that every row fits the
    // list's width (a word wider than that is broken where the row is full). One row while
    // the list has no width yet.
    std::vector<wxString> WrappedRows(int index) const;

    // Paints one line into dc (as the list does when it draws it).
    void DrawItem(wxDC& dc, const wxRect& rect, int index, bool selected) const;

protected:
    void OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const override;
    void OnDrawBackground(wxDC& dc, const wxRect& rect, size_t n) const override;
    wxCoord OnMeasureItem(size_t n) const override;

private:
    // text broken into rows of width pixels at most.
    std::vector<wxString> WrapText(wxString text, int width) const;
    struct Line {
        wxString text;
        COLORREF color;
        // The rows it was wrapped into, and the row width they were wrapped for (-1: none yet).
        mutable std::vector<wxString> rows;
        mutable int rowsWidth = -1;
    };
    std::vector<Line> m_lines;
    int m_current = -1;
    int m_wrapWidth = -1; // the client width the lines' heights were measured for
};
