// Text layout shared by the labels: word wrapping at the label's width and the static text
// alignments of the label's style.
#pragma once

#include <wx/dc.h>
#include <wx/string.h>

// Lines of text wrapped at width (words kept whole where they fit; explicit newlines kept).
wxArrayString WrapLabelText(wxDC& dc, const wxString& text, int width);

// Draws the text into rect by the style's horizontal alignment (left, centre, right) and,
// with wxALIGN_CENTRE_VERTICAL, as one line centred vertically.
void DrawLabelText(wxDC& dc, const wxString& text, const wxRect& rect, long style);
