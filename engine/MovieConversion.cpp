#include "engine/MovieConversion.h"

// Placeholder until the FFmpeg conversion lands: nothing converted, reported as a failure.
bool ConvertToDvdMpeg(CProgressSink*, std::string, std::string&)
{
    return false;
}
