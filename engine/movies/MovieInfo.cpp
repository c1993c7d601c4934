/*
 * Keeps a movie's numeric frame rate and its display text in step.
 */
#include "engine/movies/MovieInfo.h"

#include <cmath>
#include <cstdio>

CMovieInfo::CMovieInfo() = default;
CMovieInfo::~CMovieInfo() = default;

void CMovieInfo::SetFrameRate(float rate)
{
    m_fFrameRate = rate;
    const double r = rate; // the single-precision rate, widened
    char text[64];
    // A float is never exactly 29.97, hence the tolerance; 23.976 matches neither standard and
    // gives "23.98fps".
    if (std::fabs(r - 29.97) < 0.01)
        std::snprintf(text, sizeof text, "NTSC(%0.2ffps)", r);
    else if (std::fabs(r - 25.0) < 0.01)
        std::snprintf(text, sizeof text, "PAL(%0.2ffps)", r);
    else
        std::snprintf(text, sizeof text, "%0.2ffps", r);
    m_strFrameRate = text;
}
