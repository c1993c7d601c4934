#include "engine/movies/LibraryLog.h"

#include <atomic>
#include <cstdarg>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

#include "engine/Utilities.h"

namespace {

// A damaged movie makes a decoder complain for every picture; the first complaints tell what
// is wrong.
constexpr int kMaxLinesPerRead = 20;
std::atomic<int> s_lines{0};

void TraceLogCallback(void* avcl, int level, const char* fmt, va_list args)
{
    if (level > AV_LOG_WARNING)
        return;
    // The prefix state spans the pieces of one message, which come from one thread.
    thread_local int printPrefix = 1;
    thread_local std::string pending;
    char piece[1024];
    av_log_format_line2(avcl, level, fmt, args, piece, sizeof piece, &printPrefix);
    pending += piece;
    if (pending.empty() || pending.back() != '\n')
        return;
    pending.pop_back();
    const int count = s_lines.fetch_add(1);
    if (count < kMaxLinesPerRead)
        AppendLog("FFmpeg: " + pending);
    else if (count == kMaxLinesPerRead)
        AppendLog("FFmpeg: (further messages left out)");
    pending.clear();
}

} // namespace

void RouteLibraryLogToTraceLog()
{
    s_lines.store(0);
    av_log_set_callback(&TraceLogCallback);
}
