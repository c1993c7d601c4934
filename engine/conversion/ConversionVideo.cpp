#include "engine/conversion/ConversionVideo.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

#include "engine/conversion/ConversionEncoderPool.h"
#include "engine/conversion/ConversionFormat.h"
#include "engine/conversion/ConversionTrace.h"

namespace {

constexpr int kGopFrames = 15;
// Frames per stretch encoded on its own: whole GOPs; longer stretches cost memory, shorter
// ones restart the encoder's rate control more often.
constexpr int kSegmentFrames = 3 * kGopFrames;
constexpr int kMaxEncoders = 12;
// Frames before a stretch that its encoder codes first, unkept, so that its rate control meets
// the stretch's start the way one encoder for the whole title would; fewer show at the joins,
// more cost time (each is a picture encoded twice).
constexpr int kWarmUpFrames = 8;
// What the pictures waiting for an encoder may take (bytes), whatever the number of encoders:
// the decoding waits once they fill it. A source that decodes faster than the encoders take
// pictures (PAL DV, several times) keeps it full; 128 pictures serve twelve encoders, for the
// newest stretch is fed as fast as the others take theirs.
constexpr std::size_t kWaitingPicturesBudget = 80u << 20;
// One waiting picture: a 720x576 YUV 4:2:0 frame with the libraries' row padding.
constexpr std::size_t kWaitingPictureBytes = 736 * (kDvdHeight + 16) * 3 / 2;
// What the decoders of the titles converted at once may take beside them (bytes): the frame
// threads and reference pictures of a 1080p H.264 and a 720p HEVC decoder with four threads
// each, and some to spare. More decoders at once, or bigger pictures, get fewer threads or
// wait for the room; a decoder alone has what it needs.
constexpr std::size_t kDecoderPicturesBudget = 64u << 20;

// At the coarsest step of the quantiser scale (31) the default matrices still code a 720x576
// picture under heavy grain at about 2.2 Mbit/s, above the lowest rate a disc may need. Below
// this rate (bits a second) a title is coded with both matrices twice as coarse, which doubles
// the scale's reach (the rate control keeps its linear scale, so it stays as steady) and
// measured no worse: SSIM +0.004 at 2 Mbit/s, +0.001 to +0.004 at 3 Mbit/s on a PAL DV and a
// PAL MPEG-2 source. Above it the default matrices keep the finest steps for easy pictures.
constexpr int64_t kCoarseMatricesBelowRate = 3000000;

// MPEG-2's default intra matrix, in raster order; the non-intra default is 16 throughout.
constexpr uint8_t kDefaultIntraMatrix[64] = {
    8,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37, 19, 22, 26, 27, 29, 34, 34, 38,
    22, 22, 26, 27, 29, 34, 37, 40, 22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32, 35, 40, 48, 58,
    26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83};
constexpr uint16_t kDefaultNonIntraWeight = 16;

// Both matrices at twice the default weights; the intra DC weight stays 8, as MPEG-2 wants.
// The context frees them.
bool SetCoarseMatrices(AVCodecContext* c)
{
    c->intra_matrix = (uint16_t*)av_malloc(64 * sizeof(uint16_t));
    c->inter_matrix = (uint16_t*)av_malloc(64 * sizeof(uint16_t));
    if (!c->intra_matrix || !c->inter_matrix)
        return false;
    for (int i = 0; i < 64; ++i) {
        c->intra_matrix[i] = i == 0 ? kDefaultIntraMatrix[0] : 2 * kDefaultIntraMatrix[i];
        c->inter_matrix[i] = 2 * kDefaultNonIntraWeight;
    }
    return true;
}

AvCodecContextPtr NewVideoEncoder(const DvdVideoSettings& settings, int threads, const StretchEncoderStart& start,
                                  std::string& error)
{
    const int64_t firstFrame = start.firstFrame;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG2VIDEO);
    if (!codec) {
        error = "no MPEG-2 video encoder";
        return nullptr;
    }
    AvCodecContextPtr encoder(avcodec_alloc_context3(codec));
    AVCodecContext* c = encoder.get();
    if (!c) {
        error = "out of memory";
        return nullptr;
    }
    c->width = kDvdWidth;
    c->height = kDvdHeight;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = AVRational{1, kDvdFps};
    c->framerate = AVRational{kDvdFps, 1};
    // 720x576 pixels shown at 4:3 or 16:9.
    c->sample_aspect_ratio = settings.fit.wide ? AVRational{64, 45} : AVRational{16, 15};
    c->bit_rate = settings.bitRate;
    c->rc_max_rate = kDvdVideoMaxRate;
    c->rc_min_rate = 0;
    c->rc_buffer_size = kDvdVbvBufferBits;
    c->gop_size = kGopFrames;
    c->max_b_frames = 0;
    // Without B-pictures every GOP needs nothing before it, so each stretch stands alone; its
    // time code counts on from the stretches before, as if one encoder had made the stream.
    char timecode[32];
    std::snprintf(timecode, sizeof timecode, "%02d:%02d:%02d:%02d", (int)(firstFrame / (kDvdFps * 3600) % 24),
                  (int)(firstFrame / (kDvdFps * 60) % 60), (int)(firstFrame / kDvdFps % 60), (int)(firstFrame % kDvdFps));
    av_opt_set(c->priv_data, "gop_timecode", timecode, 0);
    if (settings.interlaced) {
        c->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
        c->field_order = settings.topFieldFirst ? AV_FIELD_TT : AV_FIELD_BB;
    }
    c->color_primaries = AVCOL_PRI_BT470BG;
    c->color_trc = AVCOL_TRC_GAMMA28;
    c->colorspace = AVCOL_SPC_BT470BG;
    c->color_range = AVCOL_RANGE_MPEG;
    if (settings.bitRate < kCoarseMatricesBelowRate && !SetCoarseMatrices(c)) {
        error = "out of memory";
        return nullptr;
    }
    c->thread_count = threads;
    c->thread_type = FF_THREAD_SLICE;
    if (!SetUpStretchEncoder(c, start)) {
        error = "out of memory";
        return nullptr;
    }
    int rc = avcodec_open2(c, codec, nullptr);
    if (rc < 0) {
        error = "cannot open the MPEG-2 video encoder: " + AvErrorText(rc);
        return nullptr;
    }
    return encoder;
}

// Stretches of whole GOPs are encoded at the same time, one encoder thread each.
// OMBREL_CONVERSION_ENCODERS sets the count; 1 encodes each title in one stretch, the way to
// compare against.
int EncoderCount()
{
    const int cores = (int)std::max(1u, std::thread::hardware_concurrency());
    if (const char* wanted = std::getenv("OMBREL_CONVERSION_ENCODERS"))
        return std::clamp(std::atoi(wanted), 1, kMaxEncoders);
    return std::clamp(cores * 3 / 4, 1, kMaxEncoders);
}

// Parts of a long title decoded at once: one decoder for every three encoders, so that the
// encoders left over keep the other titles going; OMBREL_CONVERSION_PARTS sets the count, and
// 1 decodes each title from its start to its end, the way to compare against.
constexpr int kMostPartsAtOnce = 4;

int PartsAtOnce(int encoders)
{
    if (const char* wanted = std::getenv("OMBREL_CONVERSION_PARTS"))
        return std::clamp(std::atoi(wanted), 1, kMostPartsAtOnce);
    return std::clamp(encoders / 3, 1, kMostPartsAtOnce);
}

// Pictures that may wait for that many encoders, over every title they take: two thirds of
// a stretch each, and no more than the budget allows.
std::size_t WaitingPictures(int encoders)
{
    return std::min<std::size_t>(std::max(encoders * kSegmentFrames * 2 / 3, 16),
                                 kWaitingPicturesBudget / kWaitingPictureBytes);
}

} // namespace

std::shared_ptr<CEncoderPool> NewConversionEncoders()
{
    const int encoders = EncoderCount();
    return std::make_shared<CEncoderPool>(encoders, WaitingPictures(encoders), kDecoderPicturesBudget,
                                          PartsAtOnce(encoders));
}

bool CConversionVideo::Open(const DvdVideoSettings& settings, std::shared_ptr<CEncoderPool> pool)
{
    // One stretch for a short title. This encoder only describes the stream.
    m_settings = settings;
    m_pool = pool ? std::move(pool) : NewConversionEncoders();
    m_encoders = m_pool->Threads();
    m_segmentFrames = m_encoders > 1 ? kSegmentFrames : INT64_MAX / 2;
    std::string error;
    m_description = NewVideoEncoder(m_settings, 1, StretchEncoderStart(), error);
    if (!m_description) {
        m_trace.Printf("error: %s", error.c_str());
        return false;
    }
    m_trace.Printf("video: MPEG-2 %dx%d %d fps, %s, %lld bit/s (max %lld), VBV %d bits, GOP %d;"
                   " %d encoder(s) at once on stretches of %d frames (0: the whole title), each after %d frames"
                   " of warm-up",
                   kDvdWidth, kDvdHeight, kDvdFps, m_settings.fit.wide ? "16:9" : "4:3", (long long)m_settings.bitRate,
                   (long long)kDvdVideoMaxRate, kDvdVbvBufferBits, kGopFrames, m_encoders,
                   m_encoders > 1 ? kSegmentFrames : 0, m_encoders > 1 ? kWarmUpFrames : 0);
    return true;
}

void CConversionVideo::PrepareForEncoder(AVFrame* picture) const
{
    // A decoded picture passed on unscaled brings its own extras: none go into the title.
    while (picture->nb_side_data > 0)
        av_frame_remove_side_data(picture, picture->side_data[0]->type);
    picture->sample_aspect_ratio = m_description->sample_aspect_ratio;
    picture->interlaced_frame = m_settings.interlaced;
    picture->top_field_first = m_settings.topFieldFirst;
}

int CConversionVideo::PartsAtOnce() const
{
    return m_encoders > 1 ? m_pool->PartsAtOnce() : 1;
}

std::unique_ptr<CSegmentedVideoEncoder> CConversionVideo::StartEncoders() const
{
    // A single encoder makes its stretch with slice threads of its own.
    const int threadsEach = m_encoders > 1 ? 1 : 0;
    const DvdVideoSettings settings = m_settings;
    return std::make_unique<CSegmentedVideoEncoder>(
        [settings, threadsEach](const StretchEncoderStart& start, std::string& error) {
            return NewVideoEncoder(settings, threadsEach, start, error);
        },
        m_pool, m_encoders, m_segmentFrames, kWarmUpFrames, m_settings.titleFrames);
}
