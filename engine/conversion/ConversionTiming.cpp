/*
 * Whole-number conversions between the container's microseconds, a stream's ticks and output
 * slots, with DecodingLag capping a measured delay by the length PictureTicks gives one picture.
 */
#include "engine/conversion/ConversionTiming.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/mathematics.h>
}

#include "engine/conversion/ConversionFormat.h"

namespace {
constexpr AVRational kSlot{1, kDvdFps};
}

int64_t StreamZero(int64_t startUs, int64_t streamStart, AVRational timeBase)
{
    // Compared in microseconds, since converting back can lose ticks: at 1/10000000 s, a start of
    // 14 ticks is stated as 1 us, which would return as 10.
    if (streamStart != AV_NOPTS_VALUE && av_rescale_q(streamStart, timeBase, AV_TIME_BASE_Q) == startUs)
        return streamStart;
    return av_rescale_q_rnd(startUs, AV_TIME_BASE_Q, timeBase, AV_ROUND_NEAR_INF);
}

// In ticks of 1/50 s, 1, 2 and 3 after zero give slots 1, 1 and 2; -1 gives -1.
int64_t OutputSlot(int64_t ts, int64_t zero, AVRational timeBase)
{
    // Rounding half away from zero: on the later slot for times after the start.
    return av_rescale_q_rnd(ts - zero, timeBase, kSlot, AV_ROUND_NEAR_INF);
}

int64_t PictureTicks(int64_t packetDuration, AVRational frameRate, AVRational timeBase)
{
    if (packetDuration > 0)
        return packetDuration;
    const AVRational frame = frameRate.num > 0 && frameRate.den > 0 ? av_inv_q(frameRate) : kSlot;
    // A tick of 1/10 s at 25 fps would round 0.4 to 0, hence the floor.
    return std::max<int64_t>(1, av_rescale_q_rnd(1, frame, timeBase, AV_ROUND_NEAR_INF));
}

int64_t DecodingLag(int64_t picturePts, int64_t pictureDts, int64_t firstDts, int reordered, int64_t pictureTicks)
{
    if (picturePts != AV_NOPTS_VALUE || pictureDts == AV_NOPTS_VALUE || firstDts == AV_NOPTS_VALUE)
        return 0;
    // With two reordered pictures of 1 tick, a difference of 3 gives 2; a negative one gives 0.
    return std::clamp<int64_t>(pictureDts - firstDts, 0, std::max(0, reordered) * pictureTicks);
}

int64_t FirstPictureDecodingLag(AVFormatContext* format, AVStream* stream, const AVCodecContext* decoder,
                                AVFrame* picture, int64_t firstDts)
{
    return DecodingLag(picture->pts, picture->pkt_dts, firstDts, decoder->has_b_frames,
                       PictureTicks(0, av_guess_frame_rate(format, stream, picture), stream->time_base));
}
