// One movie of the movie list: its file, menu title, probed facts and thumbnail moment.
#pragma once

#include <string>

class CMovieInfo {
public:
    CMovieInfo();
    virtual ~CMovieInfo();

    // Stores the rate and replaces the frame-rate text ("NTSC(..fps)", "PAL(..fps)" or "..fps").
    void SetFrameRate(float rate);

    std::string m_strPath;
    std::string m_strTitle;
    std::string m_strFrameRate;
    std::string m_strResolution;
    float m_fFrameRate = 0.0f;
    double m_dDuration = 0.0;
    double m_dThumbnailTime = 0.5;
    int m_nImageIndex = -1;
    std::string m_strChapters = "0,15:00,30:00,45:00,1:00:00";
    std::string m_strPostCommand = "call vmgm menu 1;";
};
