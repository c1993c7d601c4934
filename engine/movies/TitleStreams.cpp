/*
 * Gathers the facts about a title's file from its container and stream headers. ProbeTitleStreams
 * opens the file through OpenInputFile, lets libavformat find the streams, asks NotAMovieReason
 * for a verdict, then records the best video stream and the first audio stream. The verdict does
 * not stop the probe: a picture or text file still gets its stream facts filled in, so callers
 * must look at notAMovie as well as opened.
 */
#include "engine/movies/TitleStreams.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cctype>
#include <cstring>

#include "engine/conversion/ConversionGeometry.h"
#include "engine/movies/FfmpegHolders.h"

namespace {

bool IsTextArt(AVCodecID codec)
{
    switch (codec) {
    case AV_CODEC_ID_ANSI:
    case AV_CODEC_ID_BINTEXT:
    case AV_CODEC_ID_XBIN:
    case AV_CODEC_ID_IDF: return true;
    default: return false;
    }
}

// The kind of still picture ("JPEG", "PNG", "GIF", ...), empty for anything else.
std::string StillPictureKind(const AVFormatContext* format)
{
    const std::string name = format->iformat->name;
    // libavformat's picture readers: "image2" by a file's extension, "<codec>_pipe" by its
    // contents, and the formats of pictures that may move a little (GIF, APNG, ICO, ...).
    const bool pipe = name.size() > 5 && name.compare(name.size() - 5, 5, "_pipe") == 0;
    // "image2pipe" has no underscore before "pipe", so the suffix test above misses it and it has
    // to be listed.
    static const char* const kPictureFormats[] = {"image2", "image2pipe", "gif", "apng", "ico", "webp",
                                                  "alias_pix", "brender_pix"};
    bool picture = pipe;
    for (const char* f : kPictureFormats)
        picture = picture || name == f;
    if (!picture)
        return {};
    std::string codec;
    for (unsigned i = 0; i < format->nb_streams && codec.empty(); ++i)
        if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            codec = avcodec_get_name(format->streams[i]->codecpar->codec_id);
    // Without a known video codec the format's name serves instead: "png_pipe" loses its
    // 5-character ending and is reported as "PNG".
    if (codec.empty() || codec == "none")
        codec = pipe ? name.substr(0, name.size() - 5) : name;
    if (codec == "mjpeg" || codec == "jpeg")
        codec = "jpeg";
    for (char& c : codec)
        c = (char)std::toupper((unsigned char)c);
    return codec;
}

} // namespace

std::string NotAMovieReason(const AVFormatContext* format)
{
    // With nothing to judge by, the answer is the same empty string as for a movie.
    if (!format || !format->iformat || !format->iformat->name)
        return {};
    const std::string picture = StillPictureKind(format);
    if (!picture.empty())
        return "it is a picture (" + picture + "), not a movie";
    const int video = av_find_best_stream(const_cast<AVFormatContext*>(format), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video >= 0 && IsTextArt(format->streams[video]->codecpar->codec_id))
        return "it is a text file, not a movie";
    return {};
}

TitleStreams ProbeTitleStreams(const std::string& path)
{
    TitleStreams t;
    AvInputPtr in;
    std::string why; // a file that is none now reads as nothing
    if (OpenInputFile(in, path, why) < 0)
        return t;
    // Failing here leaves opened false, so a file whose streams can't be read looks the same as
    // one that didn't open.
    if (avformat_find_stream_info(in.get(), nullptr) < 0)
        return t;
    t.opened = true;
    t.notAMovie = NotAMovieReason(in.get());
    // The container's duration counts in AV_TIME_BASE units, microseconds: 90500000 gives 90.5 s.
    // An unknown length stays 0.
    if (in->duration != AV_NOPTS_VALUE && in->duration > 0)
        t.seconds = in->duration / (double)AV_TIME_BASE;

    const int video = av_find_best_stream(in.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // Cover art in a sound file is listed as a video stream; skipping attached pictures keeps
    // hasVideo false for it.
    if (video >= 0 && !(in->streams[video]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
        AVStream* st = in->streams[video];
        const AVRational sar = av_guess_sample_aspect_ratio(in.get(), st, nullptr);
        const AVRational fps = av_guess_frame_rate(in.get(), st, nullptr);
        t.hasVideo = true;
        t.mpeg2 = st->codecpar->codec_id == AV_CODEC_ID_MPEG2VIDEO;
        t.width = st->codecpar->width;
        t.height = st->codecpar->height;
        // The rate is a fraction, 30000/1001 giving about 29.97; the check keeps an unknown rate
        // such as 0/1 or 0/0 at 0 and avoids dividing by zero.
        t.fps = fps.num > 0 && fps.den > 0 ? av_q2d(fps) : 0.0;
        t.displayAspect = ConversionDisplayAspect(t.width, t.height, sar.num, sar.den);
    }
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVCodecParameters* par = in->streams[i]->codecpar;
        if (par->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        // Every audio stream is counted, but the old count is 0 only for the first, so codec,
        // channels and sample rate are its alone.
        if (t.audioStreams++ == 0) {
            t.audioCodec = avcodec_get_name(par->codec_id);
            t.channels = par->ch_layout.nb_channels;
            t.sampleRate = par->sample_rate;
        }
    }
    return t;
}
