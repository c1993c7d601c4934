// The column header of a report list in a skin's colours. The desktop draws a list's header in
// its theme whatever colours the list was given, so a skinned light list would get a dark
// header under a dark theme; while a skin paints the list, its header is painted here: a flat
// face, a thin divider after each column and the headings, all in the skin's colours.
#pragma once

class wxColour;
class wxListCtrl;
class wxWindow;

// The header window of the list, or null (no report view, or not created yet).
wxWindow* FindListHeader(wxListCtrl* list);

// The header is painted with this face and text from now on (also a header that the list
// creates later, once the list has been given these colours again).
void PaintListHeaderInColours(wxListCtrl* list, const wxColour& face, const wxColour& text);
// The header draws itself in the desktop's theme again.
void PaintListHeaderPlain(wxListCtrl* list);
