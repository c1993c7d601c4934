/*
 * Opens a media file with libavformat and gathers its duration, main video stream and audio
 * streams into one value. When opening or analysing fails, the value goes back before opened is
 * set.
 */
#include "engine/TitleStreams.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "engine/ConversionGeometry.h"

TitleStreams ProbeTitleStreams(const std::string& path)
{
    TitleStreams t;
    AVFormatContext* in = nullptr;
    // "file:" keeps libavformat from reading any part of the name as a protocol.
    if (avformat_open_input(&in, ("file:" + path).c_str(), nullptr, nullptr) < 0)
        return t;
    if (avformat_find_stream_info(in, nullptr) < 0) {
        avformat_close_input(&in);
        return t;
    }
    t.opened = true;
    // The duration counts microseconds (AV_TIME_BASE): 90,000,000 gives 90.0 seconds. An unknown
    // one leaves seconds untouched.
    if (in->duration != AV_NOPTS_VALUE && in->duration > 0)
        t.seconds = in->duration / (double)AV_TIME_BASE;

    const int video = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // Cover art also appears as a video stream; a song with just a cover picture must not count as
    // having video.
    if (video >= 0 && !(in->streams[video]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
        AVStream* st = in->streams[video];
        const AVRational sar = av_guess_sample_aspect_ratio(in, st, nullptr);
        const AVRational fps = av_guess_frame_rate(in, st, nullptr);
        t.hasVideo = true;
        t.mpeg2 = st->codecpar->codec_id == AV_CODEC_ID_MPEG2VIDEO;
        t.width = st->codecpar->width;
        t.height = st->codecpar->height;
        t.fps = fps.num > 0 && fps.den > 0 ? av_q2d(fps) : 0.0;
        t.displayAspect = ConversionDisplayAspect(t.width, t.height, sar.num, sar.den);
    }
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVCodecParameters* par = in->streams[i]->codecpar;
        if (par->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        // The count goes up for each audio stream, but only the first, which finds it at 0,
        // supplies codec, channels and rate.
        if (t.audioStreams++ == 0) {
            t.audioCodec = avcodec_get_name(par->codec_id);
            t.channels = par->ch_layout.nb_channels;
            t.sampleRate = par->sample_rate;
        }
    }
    avformat_close_input(&in);
    return t;
}
