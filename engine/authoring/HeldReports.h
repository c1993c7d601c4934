// The reports of a title converted while the one before it is still being converted: held
// back until that one is done, so that the progress bar counts one title after the other.
#pragma once

#include <deque>
#include <mutex>
#include <string>

#include "engine/ProgressSink.h"

class CHeldReports : public CProgressSink {
public:
    // held: whether the reports wait for Release at first.
    CHeldReports(CProgressSink& sink, bool held) : m_sink(sink), m_held(held) {}

    // Passes the report on, or keeps it while held (of a run of frame counts, the first and
    // the latest).
    void Report(const std::string& text, int percent, int mode, int colour) override;
    // Passes on what was held, in order, and from then on every report as it comes. Called
    // on a worker thread, as the conversion's own reports come from one.
    void Release();

private:
    struct Held {
        std::string text;
        int percent, mode, colour;
    };
    CProgressSink& m_sink;
    std::mutex m_mutex;
    bool m_held;
    std::deque<Held> m_reports;
};
