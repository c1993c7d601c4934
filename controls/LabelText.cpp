/*
 * Breaks label text into lines that fit a width, measured with whatever font the caller has
 * selected into the DC, and draws them downward from the top of a rectangle, or skips wrapping and
 * draws a single vertically centred line.
 */
#include "controls/LabelText.h"

#include <wx/tokenzr.h>

wxArrayString WrapLabelText(wxDC& dc, const wxString& text, int width)
{
    wxArrayString lines;
    wxStringTokenizer paragraphs(text, "\n", wxTOKEN_RET_EMPTY_ALL);
    while (paragraphs.HasMoreTokens()) {
        wxString para = paragraphs.GetNextToken();
        para.Replace("\r", "");
        if (width <= 0) {
            lines.Add(para);
            continue;
        }
        wxString line;
        size_t i = 0;
        while (i < para.length()) {
            // Next word with the blanks in front of it.
            size_t j = i;
            while (j < para.length() && para[j] == ' ')
                ++j;
            while (j < para.length() && para[j] != ' ')
                ++j;
            wxString word = para.Mid(i, j - i);
            wxString candidate = line + word;
            // The check for an empty line lets a word wider than the label stand alone and
            // overflow. With 10-pixel characters and width 50, "aa bb cc" gives "aa bb" (50, not
            // over the width) and then "cc", its leading blank trimmed.
            if (!line.empty() && dc.GetTextExtent(candidate).x > width) {
                lines.Add(line);
                line = word;
                line.Trim(false);
            } else {
                line = candidate;
            }
            i = j;
        }
        lines.Add(line);
    }
    return lines;
}

void DrawLabelText(wxDC& dc, const wxString& text, const wxRect& rect, long style)
{
    const int hAlign = (style & wxALIGN_CENTRE_HORIZONTAL) ? wxALIGN_CENTRE_HORIZONTAL
                       : (style & wxALIGN_RIGHT)           ? wxALIGN_RIGHT
                                                           : wxALIGN_LEFT;
    if (style & wxALIGN_CENTRE_VERTICAL) {
        wxString one = text;
        one.Replace("\n", " ");
        dc.DrawLabel(one, rect, hAlign | wxALIGN_CENTRE_VERTICAL);
        return;
    }
    const int lineHeight = dc.GetCharHeight();
    int y = rect.y;
    for (const wxString& line : WrapLabelText(dc, text, rect.width)) {
        const int w = dc.GetTextExtent(line).x;
        int x = rect.x;
        // A line wider than the rectangle overhangs both sides: width 100 and text 120 put x at
        // rect.x - 10.
        if (hAlign == wxALIGN_CENTRE_HORIZONTAL)
            x = rect.x + (rect.width - w) / 2;
        else if (hAlign == wxALIGN_RIGHT)
            x = rect.x + rect.width - w;
        dc.DrawText(line, x, y);
        y += lineHeight;
    }
}
