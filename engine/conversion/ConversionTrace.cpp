#include "engine/conversion/ConversionTrace.h"
#include "engine/movies/LibraryLog.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <ctime>
#include <map>
#include <vector>

#include <unistd.h>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace {
constexpr int kMaxLibraryLines = 1000;
// The library log has one process-wide callback; it reaches the traces of the conversions
// under way through this list (the oldest first; their messages cannot tell them apart).
std::mutex s_routedMutex;
std::vector<CConversionTrace*> s_routedTraces;
// Traces open at each path: a conversion that starts while another of the job runs adds its
// lines to the same file instead of starting it anew.
std::mutex s_openMutex;
std::map<std::string, int> s_openPaths;
}

std::string AvErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, text, sizeof text);
    return text;
}

CConversionTrace::CConversionTrace(const std::string& path) : m_path(path)
{
    std::lock_guard<std::mutex> lock(s_openMutex);
    // Every trace at the path appends, the first after emptying it: a stream opened "w" would
    // write at its own offset, over the lines the others added meanwhile.
    m_file = std::fopen(path.c_str(), "a");
    if (m_file && s_openPaths[path] == 0) {
        // A trace that cannot be emptied keeps what it held; the new lines follow it.
        [[maybe_unused]] const int emptied = ftruncate(fileno(m_file), 0);
    }
    ++s_openPaths[path];
}

CConversionTrace::~CConversionTrace()
{
    StopLibraryLog();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
    std::lock_guard<std::mutex> open(s_openMutex);
    if (--s_openPaths[m_path] <= 0)
        s_openPaths.erase(m_path);
}

void CConversionTrace::WriteRaw(const char* text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_file)
        return;
    std::fputs(text, m_file);
    std::fflush(m_file);
}

void CConversionTrace::Line(const std::string& text)
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d  ", local.tm_hour, local.tm_min, local.tm_sec);
    WriteRaw((stamp + text + "\n").c_str());
    static const std::string kError = "error: ";
    if (text.compare(0, kError.size(), kError) == 0) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_firstError.empty())
            m_firstError = text.substr(kError.size());
    }
}

std::string CConversionTrace::FirstError()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_firstError;
}

void CConversionTrace::Printf(const char* format, ...)
{
    char buffer[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    Line(buffer);
}

void CConversionTrace::LibraryLogCallback(void* avcl, int level, const char* fmt, va_list args)
{
    if (level > AV_LOG_INFO)
        return;
    // The prefix state spans the pieces of one message, which come from one thread.
    thread_local int printPrefix = 1;
    char line[1024];
    av_log_format_line2(avcl, level, fmt, args, line, sizeof line, &printPrefix);
    std::lock_guard<std::mutex> routed(s_routedMutex);
    if (CConversionTrace* trace = s_routedTraces.empty() ? nullptr : s_routedTraces.front()) {
        // A badly damaged movie makes the decoders complain for every picture: keep the
        // first complaints, which tell what is wrong, and a note that more were left out.
        int count = trace->m_libraryLines.fetch_add(1);
        if (count < kMaxLibraryLines)
            trace->WriteRaw(line);
        else if (count == kMaxLibraryLines)
            trace->WriteRaw("(further library messages left out)\n");
    }
}

void CConversionTrace::StartLibraryLog()
{
    if (m_routed)
        return;
    std::lock_guard<std::mutex> routed(s_routedMutex);
    s_routedTraces.push_back(this);
    av_log_set_callback(&CConversionTrace::LibraryLogCallback);
    m_routed = true;
}

void CConversionTrace::StopLibraryLog()
{
    if (!m_routed)
        return;
    std::lock_guard<std::mutex> routed(s_routedMutex);
    s_routedTraces.erase(std::remove(s_routedTraces.begin(), s_routedTraces.end(), this), s_routedTraces.end());
    if (s_routedTraces.empty())
        RouteLibraryLogToTraceLog();
    m_routed = false;
}
