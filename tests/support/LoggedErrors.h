// Counts the errors logged while it exists: wxWidgets would show each in a message box of its
// own, which the program never wants.
#pragma once

#include <wx/log.h>

struct LoggedErrors : wxLog {
    int count = 0;
    wxLog* old;
    LoggedErrors() { old = wxLog::SetActiveTarget(this); }
    ~LoggedErrors() override { wxLog::SetActiveTarget(old); }
    void DoLogRecord(wxLogLevel level, const wxString&, const wxLogRecordInfo&) override
    {
        if (level <= wxLOG_Error)
            ++count;
    }
};
