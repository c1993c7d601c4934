/*
 * Cuts a run of pictures into stretches of a fixed number of frames, encodes them on worker
 * threads and hands the packets back in frame order. Add queues pieces into the newest stretch, an
 * idle Worker claims the oldest unclaimed one, and Next reads only from the front stretch until it
 * is done. One mutex guards the queues and flags, while the encoding itself runs outside it.
 * Setting m_aborted ends every wait, so a failure in one worker stops the feeding side, the taking
 * side and the other workers.
 */
#include "engine/ConversionSegments.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
}

namespace {
std::string AvErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, text, sizeof text);
    return text;
}
}

CSegmentedVideoEncoder::CSegmentedVideoEncoder(Opener open, int threads, int64_t segmentFrames,
                                               int64_t warmUpFrames, std::size_t maxWaiting)
    : m_open(std::move(open)), m_segmentFrames(std::max<int64_t>(1, segmentFrames)),
      m_warmUpFrames(std::max<int64_t>(0, warmUpFrames)), m_maxWaiting(std::max<std::size_t>(1, maxWaiting))
{
    // The threads start in the body, after all the members they use exist. At least one is
    // started, or nothing would ever empty the queues.
    for (int i = 0; i < std::max(1, threads); ++i)
        m_workers.emplace_back(&CSegmentedVideoEncoder::Worker, this);
}

CSegmentedVideoEncoder::~CSegmentedVideoEncoder()
{
    // The workers must be joined before the queues are freed, and only the abort gets them out of
    // their waits. After the joins no lock is needed.
    Abort();
    for (std::thread& t : m_workers)
        t.join();
    for (auto& segment : m_segments) {
        for (Piece& piece : segment->input)
            av_frame_free(&piece.picture);
        for (AVPacket*& packet : segment->output)
            av_packet_free(&packet);
    }
}

// Called with m_mutex held and frames in rising order. The first frame past the newest stretch
// closes that stretch, which lets its encoder finish.
CSegmentedVideoEncoder::Segment& CSegmentedVideoEncoder::SegmentFor(int64_t frame)
{
    if (!m_segments.empty()) {
        Segment& last = *m_segments.back();
        if (frame < last.firstFrame + m_segmentFrames)
            return last;
        last.inputClosed = true;
        last.inputChanged.notify_all();
    }
    auto segment = std::make_unique<Segment>();
    // Rounds down to a stretch boundary: with 150 frames a stretch, frame 310 belongs to the one
    // starting at 300.
    segment->firstFrame = frame / m_segmentFrames * m_segmentFrames;
    m_segments.push_back(std::move(segment));
    m_workChanged.notify_one();
    return *m_segments.back();
}

bool CSegmentedVideoEncoder::Add(const AVFrame* picture, int64_t firstFrame, int64_t frames)
{
    while (frames > 0) {
        AVFrame* ref = av_frame_clone(picture);
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!ref) {
            if (m_error.empty())
                m_error = "out of memory";
            m_aborted = true;
            WakeAll();
            return false;
        }
        // The limit counts pieces, not output frames: a picture shown for ten frames takes one
        // place.
        m_roomChanged.wait(lock, [&] { return m_aborted || m_waiting < m_maxWaiting; });
        if (m_aborted) {
            av_frame_free(&ref);
            return false;
        }
        Segment& segment = SegmentFor(firstFrame);
        // A picture shown across a boundary is split, with its own reference for each part. With
        // stretches of 150, frames 140 to 159 become 10 frames in stretch 0 and 10 in stretch 150.
        const int64_t count = std::min(frames, segment.firstFrame + m_segmentFrames - firstFrame);
        segment.input.push_back({ref, firstFrame, count});
        ++m_waiting;
        segment.inputChanged.notify_one();
        firstFrame += count;
        frames -= count;
    }
    return true;
}

void CSegmentedVideoEncoder::Close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = true;
    // The last stretch has no successor to close it, so its encoder would wait for input forever
    // without this.
    if (!m_segments.empty())
        m_segments.back()->inputClosed = true;
    WakeAll();
}

bool CSegmentedVideoEncoder::Next(AVPacket** packet, std::string& error)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // Checked first, so packets already made are not handed out after an abort; the destructor
        // frees them.
        if (m_aborted) {
            error = m_error.empty() ? "stopped" : m_error;
            return false;
        }
        if (!m_segments.empty()) {
            Segment& front = *m_segments.front();
            if (!front.output.empty()) {
                *packet = front.output.front();
                front.output.pop_front();
                return true;
            }
            // Looked at only once the output is empty, since a finished stretch may still hold
            // packets. Removing it destroys the Segment, so its worker must not touch it after
            // setting done.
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

// The caller holds m_mutex, because the list of stretches is walked here.
void CSegmentedVideoEncoder::WakeAll()
{
    m_roomChanged.notify_all();
    m_workChanged.notify_all();
    m_outputChanged.notify_all();
    for (auto& segment : m_segments)
        segment->inputChanged.notify_all();
}

void CSegmentedVideoEncoder::Worker()
{
    for (;;) {
        Segment* segment = nullptr;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_workChanged.wait(lock, [&] {
                if (m_aborted || m_closed)
                    return true;
                // A closed encoder still hands out the stretches not yet claimed; a worker leaves
                // only when none remain.
                return std::any_of(m_segments.begin(), m_segments.end(), [](auto& s) { return !s->taken; });
            });
            if (m_aborted)
                return;
            for (auto& s : m_segments)
                if (!s->taken) {
                    segment = s.get();
                    break;
                }
            if (!segment)
                return; // closed, and every stretch has its encoder
            segment->taken = true;
        }
        std::string error;
        if (!EncodeSegment(*segment, error)) {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The first failure is the one reported; later ones do not replace it.
            if (m_error.empty() && !error.empty())
                m_error = error;
            m_aborted = true;
            WakeAll();
            return;
        }
    }
}

// Takes packets until the encoder wants more input or has ended, both of which count as success.
// Kept packets go to the stretch's output, which then owns them.
bool CSegmentedVideoEncoder::Drain(AVCodecContext* encoder, Segment& segment, int64_t warmUp, std::string& error)
{
    for (;;) {
        AVPacket* packet = av_packet_alloc();
        if (!packet) {
            error = "out of memory";
            return false;
        }
        int rc = avcodec_receive_packet(encoder, packet);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
            av_packet_free(&packet);
            return true;
        }
        if (rc < 0) {
            av_packet_free(&packet);
            error = "video encoding failed: " + AvErrorText(rc);
            return false;
        }
        // The warm-up pictures are not part of the stream.
        if (packet->pts != AV_NOPTS_VALUE && packet->pts < warmUp) {
            av_packet_free(&packet);
            continue;
        }
        // Moves the encoder's own count to the title's. For a stretch at 300 with 30 warm-up
        // frames the shift is 270, so the first kept packet goes from 30 to 300.
        const int64_t shift = segment.firstFrame - warmUp;
        if (packet->pts != AV_NOPTS_VALUE)
            packet->pts += shift;
        if (packet->dts != AV_NOPTS_VALUE)
            packet->dts += shift;
        std::lock_guard<std::mutex> lock(m_mutex);
        segment.output.push_back(packet);
        m_outputChanged.notify_one();
    }
}

bool CSegmentedVideoEncoder::TakePiece(Segment& segment, Piece& piece)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    segment.inputChanged.wait(lock, [&] { return m_aborted || !segment.input.empty() || segment.inputClosed; });
    // Closing the input does not discard what is queued: false comes only when the queue is empty
    // or on an abort. The caller must free the picture it gets.
    if (m_aborted || segment.input.empty())
        return false;
    piece = segment.input.front();
    segment.input.pop_front();
    --m_waiting;
    m_roomChanged.notify_one();
    return true;
}

bool CSegmentedVideoEncoder::Send(AVCodecContext* encoder, const AVFrame* picture, int64_t pts, bool key,
                                  Segment& segment, int64_t warmUp, std::string& error)
{
    // The time stamp and picture type are set on a separate reference, as the same picture may be
    // sent for several output frames.
    AVFrame* frame = av_frame_clone(picture);
    if (!frame) {
        error = "out of memory";
        return false;
    }
    frame->pts = pts;
    frame->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    int rc = avcodec_send_frame(encoder, frame);
    av_frame_free(&frame);
    if (rc < 0) {
        error = "video encoding failed: " + AvErrorText(rc);
        return false;
    }
    // Emptying the encoder after each picture keeps it ready to accept the next one.
    return Drain(encoder, segment, warmUp, error);
}

bool CSegmentedVideoEncoder::EncodeSegment(Segment& segment, std::string& error)
{
    // A new encoder spends too much on its first pictures until its rate control has seen
    // some: a stretch after the first lets it see its own first pictures once, unkept.
    std::vector<Piece> kept;
    int64_t warmUp = 0;
    if (segment.firstFrame > 0) {
        Piece piece{};
        while (warmUp < m_warmUpFrames && TakePiece(segment, piece)) {
            kept.push_back(piece);
            warmUp += piece.frames;
        }
        // Whole pieces are taken, so the sum may overshoot: two pieces of 12 frames against a
        // limit of 15 give 24, cut back to 15. A short stretch may give fewer than the limit.
        warmUp = std::min(warmUp, m_warmUpFrames);
    }
    auto freeKept = [&] {
        for (Piece& piece : kept)
            av_frame_free(&piece.picture);
        kept.clear();
    };
    // The encoder starts counting earlier by the warm-up, so that its first kept picture falls on
    // firstFrame.
    AVCodecContext* encoder = m_open(segment.firstFrame - warmUp, error);
    if (!encoder) {
        freeKept();
        return false;
    }
    // Each encoder counts from its own start: its rate control measures the bits spent
    // against the time since its first picture.
    bool ok = true;
    int64_t sent = 0;
    for (const Piece& piece : kept)
        for (int64_t i = 0; ok && i < piece.frames && sent < warmUp; ++i)
            ok = Send(encoder, piece.picture, sent++, false, segment, warmUp, error);
    bool first = true;
    auto encode = [&](const Piece& piece) {
        for (int64_t i = 0; ok && i < piece.frames; ++i) {
            // Time stamps go on from the warm-up without a gap. The first kept picture is forced
            // to be an I-picture, so it does not depend on warm-up pictures whose packets are
            // dropped.
            ok = Send(encoder, piece.picture, warmUp + piece.firstFrame + i - segment.firstFrame, first, segment,
                      warmUp, error);
            first = false;
        }
    };
    // The warm-up pieces are encoded a second time here, now in full and for keeping.
    for (const Piece& piece : kept)
        encode(piece);
    freeKept();
    Piece piece{};
    while (ok && TakePiece(segment, piece)) {
        encode(piece);
        av_frame_free(&piece.picture);
    }
    bool aborted;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        aborted = m_aborted;
    }
    if (ok && !aborted) {
        // A null frame tells the encoder that no more input comes; the last Drain then collects
        // what it still holds.
        int rc = avcodec_send_frame(encoder, nullptr);
        if (rc < 0) {
            error = "video encoding failed: " + AvErrorText(rc);
            ok = false;
        } else {
            ok = Drain(encoder, segment, warmUp, error);
        }
    }
    avcodec_free_context(&encoder);
    std::lock_guard<std::mutex> lock(m_mutex);
    segment.done = true;
    m_outputChanged.notify_one();
    return ok;
}
