#include "engine/authoring/HeldReports.h"

namespace {
// The conversion's frame counts, of which a held title keeps only the latest.
bool IsFrameCount(const std::string& text)
{
    return text.compare(0, 11, "Converting ") == 0;
}
} // namespace

void CHeldReports::Report(const std::string& text, int percent, int mode, int colour)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_held) {
            // The first count stays, then only the latest.
            const std::size_t n = m_reports.size();
            if (n >= 2 && IsFrameCount(m_reports[n - 1].text) && IsFrameCount(m_reports[n - 2].text) &&
                IsFrameCount(text))
                m_reports.pop_back();
            m_reports.push_back({text, percent, mode, colour});
            return;
        }
    }
    m_sink.Report(text, percent, mode, colour);
}

void CHeldReports::Release()
{
    // Reports that come while the held ones are passed on join them at the end, so that
    // their order stays.
    for (;;) {
        Held report;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_reports.empty()) {
                m_held = false;
                return;
            }
            report = std::move(m_reports.front());
            m_reports.pop_front();
        }
        m_sink.Report(report.text, report.percent, report.mode, report.colour);
    }
}
