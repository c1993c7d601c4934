#include "engine/conversion/ConversionDecoder.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <unordered_set>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
}

#include "engine/conversion/ConversionEncoderPool.h"
#include "engine/conversion/ConversionTrace.h"

namespace {

// Pictures a decoder of the codec keeps for reference, as an estimate before it has decoded
// anything: H.264 and HEVC streams mostly keep a few (up to 16), older codecs the two around
// their B-pictures, intra-only codecs none. A stream that keeps more is counted by its buffers.
int ReferencePictures(const AVCodecParameters* stream)
{
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(stream->codec_id);
    if (descriptor && (descriptor->props & AV_CODEC_PROP_INTRA_ONLY))
        return 0;
    switch (stream->codec_id) {
    case AV_CODEC_ID_H264:
    case AV_CODEC_ID_HEVC:
    case AV_CODEC_ID_VP9:
    case AV_CODEC_ID_AV1:
        return 4;
    default:
        return 2;
    }
}

std::size_t PictureBytes(const AVCodecParameters* stream)
{
    const AVPixelFormat format = stream->format >= 0 ? (AVPixelFormat)stream->format : AV_PIX_FMT_YUV420P;
    // The decoders' edges and alignment: a little more than the picture itself.
    const int size = av_image_get_buffer_size(format, FFALIGN(stream->width, 64) + 64, FFALIGN(stream->height, 64) + 64, 64);
    return size > 0 ? (std::size_t)size : 0;
}

} // namespace

// Counts the distinct buffers the decoder's pictures come in: its pools keep every buffer
// they once made until the decoder closes, so those are what it holds.
class CConversionDecoder::CCharge {
public:
    // estimate: what the pool has charged already.
    CCharge(std::shared_ptr<CEncoderPool> pool, std::size_t estimate) : m_pool(std::move(pool)), m_charged(estimate)
    {
    }
    ~CCharge() { m_pool->ChargeDecoders(-(std::ptrdiff_t)m_charged); }
    CCharge(const CCharge&) = delete;
    CCharge& operator=(const CCharge&) = delete;

    // The decoder's own get_buffer2: the library's, with each new buffer counted.
    static int GetBuffer(AVCodecContext* context, AVFrame* frame, int flags)
    {
        const int rc = avcodec_default_get_buffer2(context, frame, flags);
        if (rc >= 0 && context->opaque)
            static_cast<CCharge*>(context->opaque)->Count(frame);
        return rc;
    }

    std::size_t Charged() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_charged;
    }

private:
    void Count(const AVFrame* frame)
    {
        std::size_t grown = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (const AVBufferRef* buffer : frame->buf)
                if (buffer && m_seen.insert(buffer->data).second)
                    m_counted += buffer->size;
            if (m_counted > m_charged) {
                grown = m_counted - m_charged;
                m_charged = m_counted;
            }
        }
        if (grown)
            m_pool->ChargeDecoders((std::ptrdiff_t)grown);
    }

    std::shared_ptr<CEncoderPool> m_pool;
    mutable std::mutex m_mutex; // the decoder's threads take buffers at once
    std::unordered_set<const uint8_t*> m_seen;
    std::size_t m_counted = 0;
    std::size_t m_charged;
};

CConversionDecoder::CConversionDecoder() = default;

CConversionDecoder::~CConversionDecoder()
{
    Close();
}

void CConversionDecoder::Close()
{
    m_context.reset();
    m_charge.reset();
}

std::size_t CConversionDecoder::ChargedBytes() const
{
    return m_charge ? m_charge->Charged() : 0;
}

std::size_t EstimatedDecoderBytes(const AVCodecParameters* stream, int threads)
{
    const AVCodec* codec = avcodec_find_decoder(stream->codec_id);
    // Frame threads decode a picture each; slice threads share one.
    const bool frameThreads = codec && (codec->capabilities & AV_CODEC_CAP_FRAME_THREADS);
    const int inFlight = frameThreads ? std::max(1, threads) : 1;
    return PictureBytes(stream) * (std::size_t)(inFlight + ReferencePictures(stream) + 1);
}

int DecoderThreads(const AVCodecParameters* stream, int decoderShare)
{
    const bool huge = (int64_t)stream->width * stream->height > 1920 * 1088;
    const int most = std::max((huge ? 6 : 12) / std::max(1, decoderShare), 2);
    return std::clamp((int)std::thread::hardware_concurrency(), 1, most);
}

int DecodersThatFit(const AVCodecParameters* stream, int decoderShare, int most, std::size_t room)
{
    for (int n = most; n > 1; --n)
        if ((std::size_t)n * EstimatedDecoderBytes(stream, DecoderThreads(stream, decoderShare * n)) <= room)
            return n;
    return 1;
}

bool OpenConversionDecoder(AVFormatContext* in, int index, int decoderShare, const std::shared_ptr<CEncoderPool>& memory,
                           CConversionTrace& trace, CConversionDecoder& decoder, bool waitForRoom)
{
    decoder.Close();
    AVStream* st = in->streams[index];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) {
        trace.Printf("error: no decoder for stream %d (%s)", index, avcodec_get_name(st->codecpar->codec_id));
        return false;
    }
    decoder.m_context.reset(avcodec_alloc_context3(codec));
    AVCodecContext* c = decoder.m_context.get();
    if (!c || avcodec_parameters_to_context(c, st->codecpar) < 0) {
        trace.Printf("error: cannot set up the decoder of stream %d", index);
        return false;
    }
    c->pkt_timebase = st->time_base;
    const bool video = st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    if (!video) {
        c->thread_count = 0;
    } else {
        // Every frame thread holds pictures of its own: no more than the budget has room for.
        int threads = DecoderThreads(st->codecpar, decoderShare);
        if (memory) {
            std::size_t estimate = 0;
            threads = memory->AdmitDecoder(
                threads, [st](int n) { return EstimatedDecoderBytes(st->codecpar, n); }, waitForRoom, estimate);
            decoder.m_charge = std::make_unique<CConversionDecoder::CCharge>(memory, estimate);
            c->opaque = decoder.m_charge.get();
            c->get_buffer2 = &CConversionDecoder::CCharge::GetBuffer;
#if FF_API_THREAD_SAFE_CALLBACKS
            // It may be called from several frame threads at once (this library version asks).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
            c->thread_safe_callbacks = 1;
#pragma GCC diagnostic pop
#endif
            trace.Printf("video decoder: %d thread(s), %.1f MiB of pictures expected", threads, estimate / 1048576.0);
        }
        c->thread_count = threads;
    }
    c->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    int rc = avcodec_open2(c, codec, nullptr);
    if (rc < 0) {
        trace.Printf("error: cannot open the %s decoder: %s", codec->name, AvErrorText(rc).c_str());
        decoder.Close();
        return false;
    }
    return true;
}
