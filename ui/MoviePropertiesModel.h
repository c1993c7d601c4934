// What the movie property pages show of a movie record and what they write back into it,
// without any window: the facts page's texts, the "Menu" page's title and slider, and OK.
#pragma once

#include <string>

class CMovieInfo;

// The slider counts hundredths of a second; seconds become slider units truncated toward
// zero.
int SecondsToSliderUnits(double seconds);
double SliderUnitsToSeconds(int units);

// The four texts of the "Properties" page.
struct MovieFacts {
    std::string file;
    std::string resolution;
    std::string frameRate;
    std::string duration; // whole seconds as hh:mm:ss, the fraction dropped
};
MovieFacts MovieFactsOf(const CMovieInfo& movie);

// The "Menu" page's values for one movie: the title edit and the thumbnail slider.
class CMovieMenuModel {
public:
    explicit CMovieMenuModel(CMovieInfo* movie) : m_pMovie(movie) {}

    // The page comes up: title and slider from the record.
    void Begin();
    bool HasBegun() const { return m_begun; }

    // While the movie plays, the slider shows where it is.
    void FollowPlayer(double playerSeconds) { m_nSliderPos = SecondsToSliderUnits(playerSeconds); }

    // OK of the sheet: the title and the moment the player shows go into the record. A page
    // that never came up writes nothing; false then.
    bool Commit(const std::string& title, double playerSeconds);

    CMovieInfo* Movie() const { return m_pMovie; }

    std::string m_strTitle;
    int m_nSliderMin = 0;
    int m_nSliderMax = 0;
    int m_nPageSize = 0;
    int m_nSliderPos = 0;
    double m_dStartSeconds = 0.0; // where the player is put when the page comes up

private:
    CMovieInfo* m_pMovie;
    bool m_begun = false;
};
