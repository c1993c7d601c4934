// Small helpers of the window tests.
#pragma once

#include <ostream>

#include <wx/colour.h>

// Readable colours in test failures.
inline void PrintTo(const wxColour& c, std::ostream* os)
{
    if (!c.IsOk())
        *os << "(no colour)";
    else
        *os << c.GetAsString(wxC2S_HTML_SYNTAX).utf8_string();
}
