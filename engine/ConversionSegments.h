// The title's video encoded on several threads: the pictures are cut into stretches of whole
// closed GOPs, each begun by a sequence header, that separate encoders make at the same time;
// their packets come back in order and join into the one MPEG-2 stream.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

class CSegmentedVideoEncoder {
public:
    // Opens a new encoder whose first picture counts as output frame firstFrame (for the
    // GOP time codes); null with the reason in error. Its pictures must be closed GOPs: no
    // B-pictures.
    using Opener = std::function<AVCodecContext*(int64_t firstFrame, std::string& error)>;

    // threads: encoders working at once; segmentFrames: frames per stretch (a multiple of the
    // GOP length); warmUpFrames: pictures each stretch after the first encodes once unkept
    // before it starts; maxWaiting: pictures waiting for an encoder at most (memory).
    CSegmentedVideoEncoder(Opener open, int threads, int64_t segmentFrames, int64_t warmUpFrames,
                           std::size_t maxWaiting);
    ~CSegmentedVideoEncoder();
    CSegmentedVideoEncoder(const CSegmentedVideoEncoder&) = delete;
    CSegmentedVideoEncoder& operator=(const CSegmentedVideoEncoder&) = delete;

    // Feeding side, one thread: picture (referenced, not copied; its properties are kept) is
    // shown in output frames [firstFrame, firstFrame + frames), which follow on from the
    // frames before. Waits while too many pictures are waiting; false once aborted.
    bool Add(const AVFrame* picture, int64_t firstFrame, int64_t frames);
    // No more pictures will come.
    void Close();

    // Taking side, one thread: the next packet of the joined stream (the caller frees it),
    // in order. False when all is done (error empty) or on a failure (error set) or abort.
    bool Next(AVPacket** packet, std::string& error);

    // Stops every encoder and drops what is waiting; safe from any thread.
    void Abort();

private:
    struct Piece {
        AVFrame* picture;
        int64_t firstFrame;
        int64_t frames;
    };
    struct Segment {
        int64_t firstFrame = 0;
        std::deque<Piece> input;
        std::condition_variable inputChanged; // for its encoder
        bool inputClosed = false;
        bool taken = false;
        std::deque<AVPacket*> output;
        bool done = false;
    };

    void Worker();
    bool EncodeSegment(Segment& segment, std::string& error);
    bool TakePiece(Segment& segment, Piece& piece);
    bool Send(AVCodecContext* encoder, const AVFrame* picture, int64_t pts, bool key, Segment& segment,
              int64_t warmUp, std::string& error);
    bool Drain(AVCodecContext* encoder, Segment& segment, int64_t warmUp, std::string& error);
    Segment& SegmentFor(int64_t frame);
    void WakeAll();

    Opener m_open;
    int64_t m_segmentFrames;
    int64_t m_warmUpFrames;
    std::size_t m_maxWaiting;
    std::mutex m_mutex;
    std::condition_variable m_roomChanged;   // for the feeding side
    std::condition_variable m_workChanged;   // for encoders without a stretch
    std::condition_variable m_outputChanged; // for the taking side
    std::deque<std::unique_ptr<Segment>> m_segments; // from the oldest not yet taken out
    std::size_t m_waiting = 0;                       // pieces in all inputs
    bool m_closed = false;
    bool m_aborted = false;
    std::string m_error;
    std::vector<std::thread> m_workers;
};
