#include "engine/conversion/ConversionParts.h"

#include <algorithm>

extern "C" {
#include <libavutil/frame.h>
}

#include "engine/conversion/ConversionEncoderPool.h"
#include "engine/conversion/ConversionFormat.h"
#include "engine/conversion/ConversionTrace.h"
#include "engine/conversion/ConversionVideo.h"

namespace {
// An index may time a key picture by when it is decoded: shown after the pictures it
// reorders, up to this many frames later.
constexpr int64_t kKeyPictureShownLate = 8;
// A reading that began after the part's first frame starts again this much earlier, a few
// times, then from the movie's start.
constexpr int64_t kEarlierBy = 2 * kDvdFps;
constexpr int kEarlierTries = 3;
// The slots handed over at once (a still picture's), so that the encoders are fed steadily.
constexpr int64_t kMostSlotsAtOnce = kDvdFps;
}

std::vector<ConversionPart> PlanConversionParts(const std::vector<int64_t>& keySlots, int64_t titleFrames,
                                                int64_t segmentFrames, int64_t warmUpFrames, int64_t leastFrames)
{
    std::vector<ConversionPart> parts;
    int64_t begin = 0;
    if (segmentFrames > 0)
        for (int64_t key : keySlots) {
            const int64_t after = key + warmUpFrames + kKeyPictureShownLate;
            const int64_t boundary = (after + segmentFrames - 1) / segmentFrames * segmentFrames;
            if (boundary - begin < leastFrames)
                continue;
            if (titleFrames - boundary < leastFrames)
                break;
            parts.push_back({begin, boundary});
            begin = boundary;
        }
    parts.push_back({begin, INT64_MAX});
    return parts;
}

// Pictures on their way to the part's scalers at most: each holds a decoded picture (3 MiB
// at 1080p), and a title has several parts at once.
constexpr std::size_t kPicturesToScale = 4;

CConversionPartDecoder::CConversionPartDecoder(CConversionTrace& trace, const CConversionVideo& video,
                                               CSegmentedVideoEncoder& encoder, const ConversionPictureFit& fit,
                                               int decoderShare, int scalers, std::shared_ptr<CEncoderPool> memory)
    : m_trace(trace), m_video(video), m_encoder(encoder), m_memory(std::move(memory)),
      m_source(trace, decoderShare, m_memory), m_fit(fit),
      m_scalers(std::max(1, scalers))
{
}

CConversionPartDecoder::~CConversionPartDecoder()
{
    if (m_pipeline)
        m_pipeline->Abort();
    if (m_dispatcher.joinable())
        m_dispatcher.join();
}

void CConversionPartDecoder::DispatchThread()
{
    CConversionPipeline::Item item;
    const AVFrame* picture = nullptr;
    std::string error;
    bool ok = true;
    while (ok && m_pipeline->Pop(item, &picture, error)) {
        if (!item.picture)
            continue;
        AvFramePtr frame = CloneFrame(picture);
        item.picture.reset();
        if (!frame) {
            error = "out of memory";
            ok = false;
            break;
        }
        m_video.PrepareForEncoder(frame.get());
        // The frames before the part only warm up the encoder of its first stretch.
        ok = item.firstSlot < m_part.begin ? m_encoder.Prime(*m_feed, frame.get(), item.firstSlot, item.slots)
                                           : m_encoder.Add(*m_feed, frame.get(), item.firstSlot, item.slots);
    }
    if (!error.empty())
        m_trace.Printf("error: %s", error.c_str());
    if (!ok || !error.empty()) {
        m_dispatchFailed.store(true);
        m_pipeline->Abort();
    }
}

bool CConversionPartDecoder::EndPart()
{
    m_pipeline->Close();
    m_dispatcher.join();
    const bool ok = !m_dispatchFailed.load() && !m_pipeline->Aborted();
    m_pipeline.reset();
    m_current.reset();
    m_encoder.CloseFeed(*m_feed);
    return ok;
}

bool CConversionPartDecoder::Open(const std::string& path, DvdFrameShape frame)
{
    return m_source.OpenPictures(path, frame);
}

bool CConversionPartDecoder::Run(const ConversionPart& part, const std::atomic<bool>& stop)
{
    m_part = part;
    m_feed = m_encoder.NewFeed();
    m_primeStart = std::max<int64_t>(0, part.begin - m_encoder.WarmUpFrames());
    m_dispatchFailed.store(false);
    m_pipeline = std::make_unique<CConversionPipeline>(m_fit, m_scalers, kPicturesToScale, m_memory->Frames());
    m_dispatcher = std::thread(&CConversionPartDecoder::DispatchThread, this);
    // The first part reads from the movie's start, as a title read whole does; a later one
    // from a key picture before its warm-up, earlier again when the reading lands late.
    bool ok = false;
    for (int attempt = 0; attempt <= kEarlierTries + 1; ++attempt) {
        const int64_t from = part.begin == 0 ? -1 : attempt > kEarlierTries ? 0 : m_primeStart - attempt * kEarlierBy;
        ok = ReadFrom(from, stop);
        if (!m_late)
            break;
        m_trace.Printf("the reading for the part from %.2f s began too late: again from earlier",
                       part.begin / (double)kDvdFps);
    }
    if (ok && !m_late && !m_reached && part.end != INT64_MAX) {
        m_trace.Printf("error: the movie's pictures end at %.2f s, before the part that ends at %.2f s",
                       m_source.PicturesEndSlot() / (double)kDvdFps, part.end / (double)kDvdFps);
        ok = false;
    }
    if (!ok || m_late)
        m_pipeline->Abort();
    if (part.end != INT64_MAX || !ok || m_late)
        ok = EndPart() && ok;
    return ok && !m_late;
}

bool CConversionPartDecoder::ReadFrom(int64_t slot, const std::atomic<bool>& stop)
{
    m_current.reset();
    m_late = m_reached = m_failed = false;
    m_nextSlot = m_primeStart;
    if (slot >= 0 && !m_source.SeekBefore(slot))
        return false;
    // The reading stops early at the part's end: that is no failure.
    const bool read = m_source.DecodeAll(*this, stop);
    if (m_failed || stop.load())
        return false;
    if (m_late || m_reached)
        return true;
    return read && m_source.Drain(*this) && !m_failed;
}

bool CConversionPartDecoder::OnVideoFrame(AVFrame* frame)
{
    // As for a title read whole: a picture shows from its slot until the next picture's.
    const int64_t slot = m_source.SlotOf(frame);
    const bool first = !m_current;
    // A picture without a time of its own is placed after the one before: read from a key
    // picture, the first one's place would be unknown.
    if (first && m_part.begin > 0 && frame->best_effort_timestamp == AV_NOPTS_VALUE) {
        m_trace.Line("error: the movie's pictures carry no times: it cannot be read in parts");
        m_failed = true;
        return false;
    }
    if (first && m_part.begin > 0 && slot > m_primeStart) {
        m_late = true;
        return false;
    }
    if (first)
        m_current = std::make_shared<CConversionPicture>(frame);
    if (!EmitUntil(slot))
        return false;
    ++m_source.VideoCounts().decoded;
    if (m_reached)
        return false;
    if (!first)
        m_current = std::make_shared<CConversionPicture>(frame);
    return true;
}

bool CConversionPartDecoder::EmitUntil(int64_t slot)
{
    slot = std::min(slot, m_part.end);
    while (m_nextSlot < slot) {
        if (!m_current)
            m_current = std::make_shared<CConversionPicture>(nullptr); // black
        // The warm-up frames and the part's own go in pieces of their own.
        const int64_t upTo = m_nextSlot < m_part.begin ? std::min(slot, m_part.begin)
                                                       : std::min(slot, m_nextSlot + kMostSlotsAtOnce);
        if (!m_pipeline->PushPicture(m_current, m_nextSlot, upTo - m_nextSlot)) {
            m_failed = true;
            return false;
        }
        m_nextSlot = upTo;
    }
    if (m_nextSlot >= m_part.end)
        m_reached = true;
    return true;
}

bool CConversionPartDecoder::Finish(int64_t endSlot)
{
    const bool ok = EmitUntil(endSlot);
    if (!ok)
        m_pipeline->Abort();
    return EndPart() && ok;
}
