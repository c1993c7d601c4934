#include "ui/MoviePropertiesModel.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/movies/MovieInfo.h"
#include "engine/Utilities.h"

int SecondsToSliderUnits(double seconds)
{
    const double units = std::trunc(seconds * 100.0);
    // A probe that found nothing sensible must not wrap the slider round.
    if (!(units > INT_MIN))
        return std::isnan(units) ? 0 : INT_MIN;
    if (units >= (double)INT_MAX)
        return INT_MAX;
    return (int)units;
}

double SliderUnitsToSeconds(int units)
{
    return units * 0.01;
}

MovieFacts MovieFactsOf(const CMovieInfo& movie)
{
    MovieFacts f;
    f.file = movie.m_strPath;
    f.resolution = movie.m_strResolution;
    f.frameRate = movie.m_strFrameRate;
    f.duration = FormatHMS((float)std::trunc(movie.m_dDuration));
    return f;
}

void CMovieMenuModel::Begin()
{
    m_begun = true;
    m_strTitle = m_pMovie->m_strTitle;
    m_nSliderMin = 0;
    m_nSliderMax = SecondsToSliderUnits(m_pMovie->m_dDuration);
    m_nSliderPos = SecondsToSliderUnits(m_pMovie->m_dThumbnailTime);
    // The page step is a tenth of the length in seconds, counted as slider units; at least
    // one, since the slider cannot page by nothing (movies under ten seconds).
    m_nPageSize = std::max(1, (int)std::trunc(std::fmax(0.0, std::fmin(m_pMovie->m_dDuration * 0.1, (double)INT_MAX))));
    m_dStartSeconds = m_pMovie->m_dThumbnailTime;
}

bool CMovieMenuModel::Commit(const std::string& title, double playerSeconds)
{
    if (!m_begun)
        return false;
    m_strTitle = title;
    m_pMovie->m_strTitle = title;
    m_pMovie->m_dThumbnailTime = playerSeconds;
    return true;
}
