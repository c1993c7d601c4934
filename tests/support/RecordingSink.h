// One progress report as a test sink records it, and a sink that records them.
#pragma once

#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "engine/ProgressSink.h"

struct Report {
    std::string text;
    int percent;
    int mode;
    int colour;
    bool onMainThread;
    bool operator==(const Report& o) const
    {
        return text == o.text && percent == o.percent && mode == o.mode && colour == o.colour &&
               onMainThread == o.onMainThread;
    }
};

inline std::ostream& operator<<(std::ostream& os, const Report& r)
{
    return os << "{\"" << r.text << "\", " << r.percent << ", " << r.mode << ", " << r.colour
              << (r.onMainThread ? ", main}" : ", worker}");
}

// No event loop runs in this program: a report is recorded on the thread that makes it.
class RecordingSink : public CProgressSink {
public:
    explicit RecordingSink(std::thread::id main) : m_main(main) {}
    void Report(const std::string& text, int percent, int mode, int colour) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reports.push_back({text, percent, mode, colour, std::this_thread::get_id() == m_main});
    }
    std::vector<::Report> Reports()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_reports;
    }

private:
    std::thread::id m_main;
    std::mutex m_mutex;
    std::vector<::Report> m_reports;
};
