// Pixel-exact drawing for the controls' own looks: solid rectangles and straight lines that,
// like the classic line calls, leave out their end point.
#pragma once

#include <wx/dc.h>

inline void FillSolid(wxDC& dc, int x, int y, int w, int h, const wxColour& c)
{
    if (w <= 0 || h <= 0)
        return;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(c));
    dc.DrawRectangle(x, y, w, h);
}

// A horizontal or vertical line from (x1, y1) towards (x2, y2), the end point excluded.
inline void LineTo(wxDC& dc, int x1, int y1, int x2, int y2, const wxColour& c)
{
    if (y1 == y2) {
        if (x2 > x1)
            FillSolid(dc, x1, y1, x2 - x1, 1, c);
        else if (x2 < x1)
            FillSolid(dc, x2 + 1, y1, x1 - x2, 1, c);
    } else if (x1 == x2) {
        if (y2 > y1)
            FillSolid(dc, x1, y1, 1, y2 - y1, c);
        else
            FillSolid(dc, x1, y2 + 1, 1, y1 - y2, c);
    }
}

// A dotted vertical line from (x, y1) to (x, y2), the end point excluded.
inline void DottedVLine(wxDC& dc, int x, int y1, int y2, const wxColour& c)
{
    for (int y = y1; y < y2; y += 4)
        FillSolid(dc, x, y, 1, y + 2 <= y2 ? 2 : y2 - y, c);
}
