// Where the engine and the job report progress: the burn dialog while it is open.
#pragma once

#include <atomic>
#include <string>

enum ReportMode {
    kReportLogStatusBar = 1, // log line, status line and progress bar
    kReportStatusBar = 2,    // status line and progress bar
    kReportStatusLog = 3,    // status line and log line
    kReportLogStatus = 4,    // log line and status line
};

enum ReportColour {
    kReportGreen = 1,
    kReportBlue = 2,
    kReportRed = 3,
};

class CProgressSink {
public:
    virtual ~CProgressSink() = default;
    // text is shown as it stands; percent is 0 to 100 (more shows a full bar). A call from a
    // worker thread returns once the user-interface thread has carried it out.
    virtual void Report(const std::string& text, int percent, int mode, int colour) = 0;
};

// Set while the burn dialog is open; reporters call it only while it is set.
extern std::atomic<CProgressSink*> g_burnDlg;

inline void ReportProgress(const std::string& text, int percent, int mode, int colour)
{
    if (CProgressSink* sink = g_burnDlg.load())
        sink->Report(text, percent, mode, colour);
}

// A sink that reports as ReportProgress does: to the burn dialog while it is published, at
// the moment of each report, and nowhere otherwise.
CProgressSink& PublishedSink();

// count / total * 100 in double precision, truncated toward zero.
inline int PercentOf(double count, double total)
{
    return (int)(count / total * 100.0);
}
