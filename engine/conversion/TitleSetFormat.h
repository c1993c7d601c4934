// All titles of the disc share one title set, and so one picture shape and one sound format:
// the set's format is chosen from the titles, and a title that does not match it is converted.
#pragma once

#include <string>
#include <vector>

#include "engine/movies/TitleStreams.h"

// Sound of the title set, always at 48 kHz. The default is what the conversion writes.
struct TitleSetAudio {
    std::string codec = "ac3"; // libavcodec's name: "ac3" or "mp2"
    int channels = 2;
};

struct TitleSetFormat {
    bool wide = false; // 16:9, else 4:3; PAL 720x576 at 25 fps either way
    TitleSetAudio audio;
};

// What the authoring run knows of one title before anything is converted.
struct TitleCandidate {
    bool unreadable = false; // the file cannot be opened: it goes in as it is and the tool fails
    bool navPacks = false;   // both DVD navigation packets at the file's start
    bool avi = false;        // an AVI file is always converted
    TitleStreams streams;
};

// MPEG-2 at a PAL DVD size and 25 fps with a 4:3 or 16:9 display aspect; *wide says which.
bool IsPalDvdVideo(const TitleStreams& streams, bool* wide);

// 16:9 when 16:9 titles take more of the list's running time than 4:3 ones, else 4:3 (a
// title that can go in unconverted counts by its stream, one that is converted by the shape
// nearest its picture; a title without a picture does not count); the titles of the other
// shape are converted onto the set's frame at their own shape. The sound is that of the
// unconverted titles when every title can go in unconverted with one common sound, else the
// conversion's AC-3 stereo.
TitleSetFormat ChooseTitleSetFormat(const std::vector<TitleCandidate>& titles);

// True when the title goes onto a set of that format as it is.
bool GoesInUnconverted(const TitleCandidate& title, const TitleSetFormat& set);

// The title set's attributes for dvd.xml: "<video .../>\n<audio .../>\n".
std::string TitleSetXml(const TitleSetFormat& set);
