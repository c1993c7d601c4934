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

#include <wx/image.h>
#include <wx/log.h>

// Picture handlers for screenshots, and log messages on stderr: a log message box would
// wait for a click that never comes.
inline void PrepareUiTest()
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxInitAllImageHandlers();
    if (!dynamic_cast<wxLogStderr*>(wxLog::GetActiveTarget()))
        delete wxLog::SetActiveTarget(new wxLogStderr);
}
