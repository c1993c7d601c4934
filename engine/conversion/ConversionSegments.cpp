#include "engine/conversion/ConversionSegments.h"

#include <algorithm>
#include <chrono>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/avutil.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
}

#include "engine/conversion/ConversionEncoderPool.h"
#include "engine/conversion/ConversionTrace.h"

namespace {

// A fresh encoder's rate control sizes its first pictures by guesses and settles within about
// this many; its later P pictures show the quantiser the title needs.
constexpr int64_t kSettlingPictures = 16;
// The estimates for a new stretch come from the settled pictures just before it. Its warm-up
// is coded at the quantiser of the latest settled I picture over kIntraFactor (the encoder
// codes an I picture at that factor times the quantiser of the P pictures before it, so that
// the stretch's own I picture comes out at that picture's level). Pictures are coded at whole
// quantiser steps, and one encode's I pictures fall on the two steps around their level in
// turn; one picture's level keeps that share, where a mean of several lies on one side of the
// rounding and puts nearly every stretch on the same step (DV grain at 6 Mbit/s: 70-85 % of
// the first pictures a step coarser, against about half in one encode; 0.007-0.011 SSIM lost
// at the joins). The stretches at the title's start go by the first stretch's pictures up to
// its first settled I picture: the P pictures that settle first follow an I picture and are
// coarser than those before the next one. Only a title with no settled I picture takes the
// mean quantiser of kEstimatePictures P pictures. The history's complexity is that of
// kEstimatePictures P pictures, and the I picture's balance the mean of kEstimateIntra I
// pictures'.
constexpr std::size_t kEstimateIntra = 5;
constexpr std::size_t kEstimatePictures = 15;
constexpr double kIntraFactor = 0.8; // FFmpeg's default i_qfactor, which the encoder keeps
// Where a long encode's rate control stands as it codes an I picture, in frames' shares spent
// beyond the time of the picture before, until stretches have settled: measured 0.3 to 0.8.
constexpr double kDefaultIntraBalance = 0.5;
// The stretches that start before the first one is done go by its pictures before this frame:
// up to its first settled I picture (GOPs of 15 frames, the first kSettlingPictures pictures
// unsettled: the one at frame 30).
constexpr int64_t kFirstEstimateFrames = 31;
// Settled pictures are kept this many frames back from where the next stretch's estimate
// ends: more than kEstimateIntra I pictures and kEstimatePictures P pictures take.
constexpr int64_t kSettledKeptFrames = 500; // 20 s
// A stretch spends a little more or less than it is asked: each new stretch is asked for the
// title's rate less what the stretches it lags behind spent beyond it and what the stretches
// after those were asked beyond it (not counting them corrects the same excess once per
// stretch in flight: +0.3 to +0.8 % over the rate), spread over this many frames or the frames
// left to the title's end if fewer (long against the stretches under way, so that the
// correction does not swing), and by no more than kMostRateCorrection of the rate either way.
constexpr int64_t kRateCorrectionFrames = 750; // 30 s
constexpr double kMostRateCorrection = 0.1;
// How often a title waiting for room in the budget looks again.
constexpr auto kRoomRecheck = std::chrono::milliseconds(20);
// The warm-up pictures' times start this many frames before zero, so that the time can be set
// where the stretch's accounting is to start, earlier or later than the warm-up's own frames.
constexpr int64_t kWarmUpTimeRoom = 1000;

// How far an encoder's spending may run from its share before it corrects (bits): about four
// frames at the usual rate, so that each stretch keeps close to its rate.
constexpr int kRateToleranceBits = 1000000;
// The encoder's primed history counts a picture of given complexity at about this part of it
// (measured: more starts a stretch too lean, less too rich).
constexpr double kPrimedComplexityScale = 0.3;
}

bool SetUpStretchEncoder(AVCodecContext* c, const StretchEncoderStart& start)
{
    c->bit_rate = std::llround(c->bit_rate * start.rateFactor);
    c->bit_rate_tolerance = kRateToleranceBits;
    if (start.fixedPictures > 0 && start.fixedLambda > 0) {
        c->rc_override = (RcOverride*)av_mallocz(sizeof(RcOverride)); // freed with the context
        if (!c->rc_override)
            return false;
        c->rc_override_count = 1;
        c->rc_override[0].start_frame = 0;
        c->rc_override[0].end_frame = start.fixedPictures - 1;
        c->rc_override[0].qscale = start.fixedLambda;
        c->rc_override[0].quality_factor = 1.0f;
    }
    // The rate control weighs each picture against its history: a stretch's starts with the
    // complexity the title's encoders have seen, per macroblock.
    if (start.pictureComplexity > 0) {
        const double macroblocks = ((c->width + 15) / 16) * ((c->height + 15) / 16);
        av_opt_set_double(c->priv_data, "rc_init_cplx", kPrimedComplexityScale * start.pictureComplexity / macroblocks,
                          0);
    }
    return true;
}

CSegmentedVideoEncoder::CSegmentedVideoEncoder(Opener open, std::shared_ptr<CEncoderPool> pool, int encoders,
                                               int64_t segmentFrames, int64_t warmUpFrames, int64_t titleFrames)
    : m_pool(std::move(pool)), m_open(std::move(open)), m_segmentFrames(std::max<int64_t>(1, segmentFrames)),
      m_warmUpFrames(std::max<int64_t>(0, warmUpFrames)), m_titleFrames(titleFrames), m_mutex(m_pool->m_mutex),
      m_lag(std::max(1, encoders))
{
    m_feeds.push_back(std::make_unique<Feed>());
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pool->Register(this);
}

CSegmentedVideoEncoder::~CSegmentedVideoEncoder()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_aborted = true;
    WakeAll();
    m_pool->m_workChanged.wait(lock, [this] { return m_running == 0; });
    m_pool->m_waiting -= m_waiting;
    m_waiting = 0;
    m_pool->Unregister(this);
}

CSegmentedVideoEncoder::Segment* CSegmentedVideoEncoder::Find(int64_t index) const
{
    if (m_segments.empty() || index < m_segments.front()->index || index > m_segments.back()->index)
        return nullptr;
    return m_segments[(std::size_t)(index - m_segments.front()->index)].get();
}

CSegmentedVideoEncoder::Segment& CSegmentedVideoEncoder::SegmentFor(Feed& feed, int64_t frame)
{
    if (feed.current && frame < feed.current->firstFrame + m_segmentFrames)
        return *feed.current;
    if (feed.current) {
        feed.current->inputClosed = true;
        feed.current->inputChanged.notify_all();
    }
    const int64_t index = frame / m_segmentFrames;
    // The stretches are kept in the title's order with none missing: those between the last
    // one and a later feed's wait for the feed before it.
    if (index >= m_segmentsMade) {
        for (; m_segmentsMade <= index; ++m_segmentsMade) {
            auto segment = std::make_unique<Segment>();
            segment->index = m_segmentsMade;
            segment->firstFrame = m_segmentsMade * m_segmentFrames;
            m_segments.push_back(std::move(segment));
        }
        const std::size_t stretches = (std::size_t)index + 1;
        if (m_rateFactors.size() < stretches) {
            m_rateFactors.resize(stretches, 1.0);
            m_bitsBeyond.resize(stretches, 0.0);
            m_finished.resize(stretches, 0);
        }
    }
    // A stretch is taken out only once its feed is done with it.
    Segment& segment = *Find(index);
    // The new stretch's encoder first sees the frames that came just before it.
    for (const Piece& piece : feed.recent)
        if (AvFramePtr ref = CloneFrame(piece.picture.get()))
            segment.warmUp.push_back({std::move(ref), piece.firstFrame, piece.frames});
    segment.warmUpGiven = true;
    feed.current = &segment;
    m_pool->m_workChanged.notify_all();
    return segment;
}

// Whether one more picture for the frame may wait: as the pool allows a title fed in order.
// A title fed in parts gives the stretches that are being encoded what the pool allows the
// title, and the first picture of each stretch whose start is chosen always, so that it can
// begin; the pictures of stretches further on wait within a quarter of the budget, less than
// any title is allowed, so that they never hold up the stretches the title's order waits for.
bool CSegmentedVideoEncoder::HasRoomFor(int64_t frame) const
{
    if (m_feeds.size() <= 1)
        return m_pool->HasRoomFor(this);
    const Segment* segment = Find(frame / m_segmentFrames);
    if (segment && segment->taken)
        return m_pool->HasRoomFor(this);
    if (segment && segment->decided && segment->input.empty())
        return true;
    return m_pool->m_waiting < m_pool->m_mostWaiting / 4;
}

CSegmentedVideoEncoder::Feed* CSegmentedVideoEncoder::NewFeed()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_feeds.push_back(std::make_unique<Feed>());
    return m_feeds.back().get();
}

bool CSegmentedVideoEncoder::Add(const AVFrame* picture, int64_t firstFrame, int64_t frames)
{
    return Add(*m_feeds.front(), picture, firstFrame, frames);
}

bool CSegmentedVideoEncoder::Add(Feed& feed, const AVFrame* picture, int64_t firstFrame, int64_t frames)
{
    while (frames > 0) {
        AvFramePtr ref = CloneFrame(picture);
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!ref) {
            if (m_error.empty())
                m_error = "out of memory";
            m_aborted = true;
            WakeAll();
            return false;
        }
        // The DVD frames that count in the budget go back to their pool on whichever thread
        // drops them last, which tells no one: the room is looked at again now and then.
        while (!m_aborted && !HasRoomFor(firstFrame))
            m_pool->m_roomChanged.wait_for(lock, kRoomRecheck);
        if (m_aborted)
            return false;
        Segment& segment = SegmentFor(feed, firstFrame);
        const int64_t count = std::min(frames, segment.firstFrame + m_segmentFrames - firstFrame);
        Remember(feed, ref.get(), firstFrame, count);
        segment.input.push_back({std::move(ref), firstFrame, count});
        ++m_waiting;
        ++m_pool->m_waiting;
        segment.inputChanged.notify_one();
        firstFrame += count;
        frames -= count;
    }
    return true;
}

bool CSegmentedVideoEncoder::Prime(Feed& feed, const AVFrame* picture, int64_t firstFrame, int64_t frames)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_aborted)
        return false;
    Remember(feed, picture, firstFrame, frames);
    return true;
}

void CSegmentedVideoEncoder::CloseFeed(Feed& feed)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (feed.current) {
        feed.current->inputClosed = true;
        feed.current->inputChanged.notify_all();
        feed.current = nullptr;
    }
    feed.recent.clear();
    m_pool->m_workChanged.notify_all();
}

// Keeps references to the last warmUpFrames frames added, for the next stretch's warm-up.
void CSegmentedVideoEncoder::Remember(Feed& feed, const AVFrame* picture, int64_t firstFrame, int64_t frames)
{
    if (m_warmUpFrames <= 0)
        return;
    const int64_t kept = std::min(frames, m_warmUpFrames);
    firstFrame += frames - kept;
    frames = kept;
    if (AvFramePtr ref = CloneFrame(picture))
        feed.recent.push_back({std::move(ref), firstFrame, frames});
    const int64_t end = firstFrame + frames;
    while (!feed.recent.empty() && feed.recent.front().firstFrame + feed.recent.front().frames <= end - m_warmUpFrames)
        feed.recent.pop_front();
}

void CSegmentedVideoEncoder::Close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = true;
    for (auto& segment : m_segments)
        segment->inputClosed = true;
    for (auto& feed : m_feeds)
        feed->current = nullptr;
    WakeAll();
}

bool CSegmentedVideoEncoder::Next(AvPacketPtr& packet, std::string& error)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (m_aborted) {
            error = m_error.empty() ? "stopped" : m_error;
            return false;
        }
        if (!m_segments.empty()) {
            Segment& front = *m_segments.front();
            if (!front.output.empty()) {
                packet = std::move(front.output.front());
                front.output.pop_front();
                return true;
            }
            if (front.done) {
                m_segments.pop_front();
                continue;
            }
        } else if (m_closed) {
            return false;
        }
        m_outputChanged.wait(lock);
    }
}

void CSegmentedVideoEncoder::Abort()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_aborted = true;
    WakeAll();
}

void CSegmentedVideoEncoder::WakeAll()
{
    m_pool->m_roomChanged.notify_all();
    m_pool->m_workChanged.notify_all();
    m_outputChanged.notify_all();
    for (auto& segment : m_segments)
        segment->inputChanged.notify_all();
}

bool CSegmentedVideoEncoder::TakeReady(Taken& taken)
{
    if (m_aborted)
        return false;
    // How each stretch starts is chosen in the title's order, as soon as what it starts from
    // is known; an encoder takes the first chosen one whose pictures have begun to come.
    for (auto& s : m_segments) {
        if (s->decided)
            continue;
        if (!ReadyToStart(*s))
            break;
        Decide(*s);
    }
    Segment* segment = nullptr;
    for (auto& s : m_segments)
        if (s->decided && !s->taken && s->warmUpGiven) {
            segment = s.get();
            break;
        }
    if (!segment)
        return false;
    taken = Taken();
    taken.segment = segment;
    taken.warmUp.swap(segment->warmUp);
    taken.warmUpStart = segment->warmUpStart;
    taken.start = segment->start;
    taken.balance = segment->balance;
    segment->taken = true;
    ++m_running;
    m_pool->m_workChanged.notify_all(); // the next stretch may be ready now
    return true;
}

void CSegmentedVideoEncoder::Decide(Segment& segment)
{
    // The frames before the stretch, back to warmUpFrames before its start.
    segment.warmUpStart = segment.firstFrame - std::min(segment.firstFrame, m_warmUpFrames);
    const int64_t warmUp = segment.firstFrame - segment.warmUpStart;

    // A fresh encoder guesses the size of its first pictures, spends several times their
    // share and then starves the next ones to make up for it, and it weighs each picture
    // against the few it has seen. So it starts with the complexity of the title's settled
    // pictures as its history, and the warm-up pictures are coded at the quantiser of the
    // settled stretches, which teaches the rate control their sizes; the stretch's I picture
    // then follows from that quantiser as within one long encode. Without a settled I
    // picture the P pictures serve; with none of those either the encoder finds its own way.
    StretchEncoderStart& start = segment.start;
    start = StretchEncoderStart();
    start.firstFrame = segment.warmUpStart;
    segment.balance = kDefaultIntraBalance;
    const int64_t estimateEnd = EstimateEnd(segment);
    if (warmUp > 0 && SettledBefore(estimateEnd, start, segment.balance) && start.fixedLambda > 0)
        start.fixedPictures = (int)warmUp;
    start.rateFactor = RateFactorFor(segment);
    m_rateFactors[(std::size_t)segment.index] = start.rateFactor;
    ++m_decided;
    segment.decided = true;
    // Later stretches' estimates end no earlier than this one's.
    for (auto* settled : {&m_settledP, &m_settledI})
        settled->erase(settled->begin(), settled->lower_bound(estimateEnd - kSettledKeptFrames));
}

void CSegmentedVideoEncoder::EndOfTaken()
{
    --m_running;
    m_pool->m_workChanged.notify_all();
}

void CSegmentedVideoEncoder::Encode(Taken& taken)
{
    std::string error;
    if (!EncodeSegment(taken, error)) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_error.empty() && !error.empty())
            m_error = error;
        m_aborted = true;
        WakeAll();
    }
    taken.warmUp.clear();
}

// The warm-up's quantiser and the complexity from the settled pictures before the frame;
// false when there are none.
bool CSegmentedVideoEncoder::SettledBefore(int64_t frame, StretchEncoderStart& start, double& balance) const
{
    auto last = [frame](const std::map<int64_t, Settled>& settled, std::size_t wanted, auto&& take) {
        std::size_t count = 0;
        for (auto it = settled.lower_bound(frame); it != settled.begin() && count < wanted; ++count)
            take((--it)->second);
        return count;
    };
    double lambdas = 0, complexity = 0;
    const std::size_t pictures =
        last(m_settledP, kEstimatePictures, [&](const Settled& p) {
            lambdas += p.lambda;
            complexity += p.bits * p.lambda / FF_QP2LAMBDA;
        });
    if (pictures == 0)
        return false;
    const auto latestIntra = m_settledI.lower_bound(frame);
    const bool intra = latestIntra != m_settledI.begin();
    start.fixedLambda =
        (int)std::lround(intra ? std::prev(latestIntra)->second.lambda / kIntraFactor : lambdas / pictures);
    start.pictureComplexity = complexity / pictures;
    double balances = 0;
    std::size_t counted = 0;
    for (auto it = m_settledI.lower_bound(frame); it != m_settledI.begin() && counted < kEstimateIntra;)
        if (const double b = (--it)->second.balance; !std::isnan(b))
            balances += b, ++counted;
    balance = counted ? balances / counted : kDefaultIntraBalance;
    return true;
}

bool CSegmentedVideoEncoder::Drain(Run& run, std::string& error)
{
    for (;;) {
        AvPacketPtr packet(av_packet_alloc());
        if (!packet) {
            error = "out of memory";
            return false;
        }
        int rc = avcodec_receive_packet(run.encoder.get(), packet.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return true;
        if (rc < 0) {
            error = "video encoding failed: " + AvErrorText(rc);
            return false;
        }
        const int64_t index = run.packets++;
        // Where the rate control stands as it codes this picture: the bits spent so far against
        // the time of the picture before, in frames' shares.
        const double share = run.encoder->bit_rate * av_q2d(run.encoder->time_base);
        const double balance = (run.spentBits - share * (double)run.lastPts) / share;
        run.spentBits += packet->size * 8.0;
        if (packet->pts != AV_NOPTS_VALUE)
            run.lastPts = packet->pts;
        // The warm-up pictures are not part of the stream.
        if (packet->pts != AV_NOPTS_VALUE && packet->pts < run.keptFrom) {
            ++run.warmUpPackets;
            run.warmUpBits += packet->size * 8.0;
            continue;
        }
        const int64_t shift = run.segment->firstFrame - run.keptFrom;
        if (packet->pts != AV_NOPTS_VALUE)
            packet->pts += shift;
        if (packet->dts != AV_NOPTS_VALUE)
            packet->dts += shift;
        // Settled pictures, for the stretches that start later.
        int type = 0, lambda = 0;
        std::size_t size = 0;
        if (const uint8_t* stats = av_packet_get_side_data(packet.get(), AV_PKT_DATA_QUALITY_STATS, &size);
            stats && size >= 5 && index >= kSettlingPictures && packet->pts != AV_NOPTS_VALUE) {
            type = stats[4];
            lambda = (int)(stats[0] | stats[1] << 8 | stats[2] << 16 | (uint32_t)stats[3] << 24);
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        run.segment->bitsOut += packet->size * 8.0;
        if (packet->pts != AV_NOPTS_VALUE && run.segment->index == 0)
            m_firstStretchOut = packet->pts;
        // The first picture of a stretch stands where it was put, not where the rate control
        // settles.
        const bool settledBalance = run.segment->picturesOut > 0;
        ++run.segment->picturesOut;
        if (type == AV_PICTURE_TYPE_P)
            m_settledP[packet->pts] = {lambda, packet->size * 8.0, 0};
        else if (type == AV_PICTURE_TYPE_I)
            m_settledI[packet->pts] = {lambda, packet->size * 8.0, settledBalance ? balance : NAN};
        run.segment->output.push_back(std::move(packet));
        m_outputChanged.notify_one();
        if (run.segment->index == 0)
            m_pool->m_workChanged.notify_all(); // the title's first stretches start from it
    }
}

bool CSegmentedVideoEncoder::TakePiece(Segment& segment, Piece& piece)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    segment.inputChanged.wait(lock, [&] { return m_aborted || !segment.input.empty() || segment.inputClosed; });
    if (m_aborted || segment.input.empty())
        return false;
    piece = std::move(segment.input.front());
    segment.input.pop_front();
    --m_waiting;
    --m_pool->m_waiting;
    m_pool->m_roomChanged.notify_all();
    return true;
}

bool CSegmentedVideoEncoder::Send(Run& run, const AVFrame* picture, int64_t pts, bool key, std::string& error)
{
    AvFramePtr frame = CloneFrame(picture);
    if (!frame) {
        error = "out of memory";
        return false;
    }
    frame->pts = pts;
    frame->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    int rc = avcodec_send_frame(run.encoder.get(), frame.get());
    frame.reset();
    if (rc < 0) {
        error = "video encoding failed: " + AvErrorText(rc);
        return false;
    }
    return Drain(run, error);
}

// Where the stretch's estimates end: the end of the stretch m_lag stretches back, or for the
// title's first stretches the first one's first settled I picture.
int64_t CSegmentedVideoEncoder::EstimateEnd(const Segment& segment) const
{
    if (segment.index >= m_lag)
        return (segment.index - m_lag + 1) * m_segmentFrames;
    return std::min(kFirstEstimateFrames, m_segmentFrames);
}

// Whether everything the stretch starts from is known: the stretches before it have chosen
// their starts, and those its estimates come from are done (or, for the first stretch, past
// the frame where the estimates end).
bool CSegmentedVideoEncoder::ReadyToStart(const Segment& segment) const
{
    if (m_decided != segment.index)
        return false;
    if (segment.index == 0)
        return true;
    if (segment.index >= m_lag)
        return m_finishedBefore > segment.index - m_lag;
    return m_finished[0] || m_firstStretchOut >= EstimateEnd(segment) - 1;
}

// What the stream will have spent beyond the title's rate once the stretches before are done:
// those it lags behind spent what they did, the ones after them what they were asked; spread
// over the frames from the stretch's start to the title's end (at most kRateCorrectionFrames
// of them).
double CSegmentedVideoEncoder::RateFactorFor(const Segment& segment) const
{
    const int64_t finished = std::max<int64_t>(0, segment.index - m_lag + 1);
    double ahead = m_bitsBeyondSums[(std::size_t)finished];
    for (int64_t j = finished; j < segment.index; ++j)
        ahead += (m_rateFactors[(std::size_t)j] - 1) * m_titleShare * (double)m_segmentFrames;
    if (ahead == 0 || m_titleShare <= 0)
        return 1.0;
    const double left = (double)std::clamp(m_titleFrames - segment.firstFrame,
                                           std::min<int64_t>(m_segmentFrames, kRateCorrectionFrames),
                                           kRateCorrectionFrames);
    return std::clamp(1 - ahead / (m_titleShare * left), 1 - kMostRateCorrection, 1 + kMostRateCorrection);
}

bool CSegmentedVideoEncoder::EncodeSegment(Taken& taken, std::string& error)
{
    Segment& segment = *taken.segment;
    std::deque<Piece>& before = taken.warmUp;
    auto freeWarmUp = [&] { before.clear(); };
    const int64_t warmUpStart = taken.warmUpStart;
    const int64_t warmUp = segment.firstFrame - warmUpStart;
    const StretchEncoderStart& start = taken.start;
    const double balance = taken.balance;
    Run run;
    run.segment = &segment;
    run.encoder = m_open(start, error);
    if (!run.encoder) {
        freeWarmUp();
        return false;
    }

    // The rate control measures the bits spent against the time of the picture before. The
    // last warm-up picture's time is set so that the stretch's I picture meets the balance of
    // a long encode: the bits spent one frame's share ahead of the time. Pictures still inside
    // the encoder count at the warm-up's mean size.
    // Without a quantiser to code the warm-up at, the encoder runs on its own from time 0.
    const double share = run.encoder->bit_rate * av_q2d(run.encoder->time_base);
    {
        // Bits a frame at the title's rate.
        const double titleShare = share / start.rateFactor;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_titleShare <= 0)
            m_titleShare = titleShare;
    }
    const bool seeded = start.fixedPictures > 0 && share > 0;
    bool ok = true;
    int64_t pts = seeded ? -kWarmUpTimeRoom : 0;
    run.keptFrom = INT64_MAX;
    int64_t sent = 0;
    // The warm-up may move the quantiser as far as it needs in one picture: held to the usual
    // step limit, a busy stretch at a low rate starts too fine and spends its first pictures
    // too richly (grain at 2 Mbit/s: the copy 1.043 of the disc's rate model, against 0.993).
    const int stepLimit = run.encoder->max_qdiff;
    if (seeded)
        run.encoder->max_qdiff = 31;
    for (const Piece& piece : before)
        for (int64_t frame = std::max(piece.firstFrame, warmUpStart);
             ok && frame < piece.firstFrame + piece.frames && frame < segment.firstFrame; ++frame, ++sent) {
            if (seeded && sent == warmUp - 1) {
                const double mean = run.warmUpPackets > 0 ? run.warmUpBits / run.warmUpPackets : share;
                const double spent = run.warmUpBits + mean * (warmUp - run.warmUpPackets);
                // The stretch's I picture comes where a long encode's rate control would
                // stand at it, a little ahead of the time (grain at 2 Mbit/s: the copy 0.973
                // of the disc's rate model, against 0.993 with the time on the dot).
                pts = std::max<int64_t>(pts, std::llround(spent / share - balance));
            }
            ok = Send(run, piece.picture.get(), pts++, false, error);
        }
    freeWarmUp();
    run.encoder->max_qdiff = stepLimit;
    run.keptFrom = pts;
    bool first = true;
    Piece piece{};
    while (ok && TakePiece(segment, piece)) {
        for (int64_t i = 0; ok && i < piece.frames; ++i) {
            ok = Send(run, piece.picture.get(), run.keptFrom + piece.firstFrame + i - segment.firstFrame, first,
                      error);
            first = false;
        }
        piece.picture.reset();
    }
    bool aborted;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        aborted = m_aborted;
    }
    if (ok && !aborted) {
        int rc = avcodec_send_frame(run.encoder.get(), nullptr);
        if (rc < 0) {
            error = "video encoding failed: " + AvErrorText(rc);
            ok = false;
        } else {
            ok = Drain(run, error);
        }
    }
    run.encoder.reset();
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::size_t index = (std::size_t)segment.index;
    m_bitsBeyond[index] = segment.bitsOut - m_titleShare * (double)segment.picturesOut;
    m_finished[index] = 1;
    while ((std::size_t)m_finishedBefore < m_finished.size() && m_finished[(std::size_t)m_finishedBefore]) {
        m_bitsBeyondSums.push_back(m_bitsBeyondSums.back() + m_bitsBeyond[(std::size_t)m_finishedBefore]);
        ++m_finishedBefore;
    }
    segment.done = true;
    m_outputChanged.notify_one();
    m_pool->m_workChanged.notify_all(); // the stretches that start from it may be ready now
    return ok;
}
