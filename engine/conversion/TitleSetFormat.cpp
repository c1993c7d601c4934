#include "engine/conversion/TitleSetFormat.h"

#include <cmath>

#include "engine/conversion/ConversionGeometry.h"

namespace {

bool Near(double value, double want, double tolerance)
{
    return std::fabs(value - want) <= tolerance;
}

bool IsPalDvdSize(int width, int height)
{
    return (height == 576 && (width == 720 || width == 704 || width == 352)) || (height == 288 && width == 352);
}

// The sound formats a title set can declare; others are converted.
bool IsSetAudio(const TitleStreams& s)
{
    return s.audioStreams == 1 && s.sampleRate == 48000 && s.channels >= 1 && s.channels <= 6 &&
           (s.audioCodec == "ac3" || (s.audioCodec == "mp2" && s.channels <= 2));
}

// A title without a picture has no shape of its own: its copy shows black at the set's.
bool HasPicture(const TitleCandidate& t)
{
    return !t.unreadable && t.streams.hasVideo;
}

// The shape of a title with a picture: by its stream for one that can go in as it is, else
// the shape nearest its picture.
bool IsWideTitle(const TitleCandidate& t)
{
    bool wide = false;
    if (t.navPacks && !t.avi && IsPalDvdVideo(t.streams, &wide))
        return wide;
    return FitPictureOnDvdFrame(t.streams.displayAspect).wide;
}

bool VideoFits(const TitleCandidate& t, bool setWide)
{
    bool wide = false;
    return t.navPacks && !t.avi && IsPalDvdVideo(t.streams, &wide) && wide == setWide;
}

} // namespace

bool IsPalDvdVideo(const TitleStreams& s, bool* wide)
{
    if (!s.opened || !s.hasVideo || !s.mpeg2 || !IsPalDvdSize(s.width, s.height) || !Near(s.fps, 25.0, 0.01))
        return false;
    if (Near(s.displayAspect, 16.0 / 9.0, 0.02))
        *wide = true;
    else if (Near(s.displayAspect, 4.0 / 3.0, 0.02))
        *wide = false;
    else
        return false;
    return true;
}

TitleSetFormat ChooseTitleSetFormat(const std::vector<TitleCandidate>& titles)
{
    // The shape of most of the list's running time, 4:3 on a tie; by the number of titles
    // when none has a known length.
    TitleSetFormat set;
    double wideSeconds = 0, narrowSeconds = 0;
    int wideTitles = 0, narrowTitles = 0;
    for (const TitleCandidate& t : titles) {
        if (!HasPicture(t))
            continue;
        const double seconds = t.streams.seconds > 0 && std::isfinite(t.streams.seconds) ? t.streams.seconds : 0;
        if (IsWideTitle(t)) {
            wideSeconds += seconds;
            ++wideTitles;
        } else {
            narrowSeconds += seconds;
            ++narrowTitles;
        }
    }
    set.wide = wideSeconds + narrowSeconds > 0 ? wideSeconds > narrowSeconds : wideTitles > narrowTitles;

    // Keep the movies' own sound only when nothing is converted: a converted copy brings
    // the conversion's sound, and the set has one.
    bool first = true;
    for (const TitleCandidate& t : titles) {
        if (t.unreadable)
            continue;
        if (!VideoFits(t, set.wide) || !IsSetAudio(t.streams))
            return {set.wide, TitleSetAudio{}};
        if (first) {
            set.audio = {t.streams.audioCodec, t.streams.channels};
            first = false;
        } else if (t.streams.audioCodec != set.audio.codec || t.streams.channels != set.audio.channels) {
            return {set.wide, TitleSetAudio{}};
        }
    }
    return set;
}

bool GoesInUnconverted(const TitleCandidate& t, const TitleSetFormat& set)
{
    if (t.unreadable)
        return !t.avi;
    return VideoFits(t, set.wide) && IsSetAudio(t.streams) && t.streams.audioCodec == set.audio.codec &&
           t.streams.channels == set.audio.channels;
}

std::string TitleSetXml(const TitleSetFormat& set)
{
    std::string s = "<video format=\"pal\" aspect=\"";
    s += set.wide ? "16:9\" widescreen=\"nopanscan\"/>\n" : "4:3\"/>\n";
    s += "<audio format=\"" + set.audio.codec + "\" channels=\"" + std::to_string(set.audio.channels) +
         "\" samplerate=\"48khz\"/>\n";
    return s;
}
