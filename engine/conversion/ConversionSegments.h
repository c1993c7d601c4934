// The title's video encoded on several threads: the pictures are cut into stretches of whole
// closed GOPs, each begun by a sequence header, that separate encoders make at the same time;
// their packets come back in order and join into the one MPEG-2 stream.
//
// So that a join does not show, each stretch's encoder starts the way one encoder for the
// whole title would stand there: it first encodes the frames just before its stretch (unkept)
// at the quantiser the title's encoders have settled on, with the complexity they have seen
// as its history, and starts the stretch with its spending level with the time.
//
// The same pictures give the same stream on every run: what a stretch starts from (its
// warm-up's quantiser, its history, its rate) is taken from a fixed part of the stretches
// before it, the ones that end at least as many stretches back as there are encoders, never
// from how far the stretches under way happen to have got.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/movies/FfmpegHolders.h"

class CEncoderPool;

// How a stretch's encoder begins: its first picture counts as output frame firstFrame (for
// the GOP time codes); its first fixedPictures pictures are coded at the quantiser
// fixedLambda (in FFmpeg's lambda units, FF_QP2LAMBDA per quantiser step), none when 0; its
// rate control starts as if it had coded pictures of pictureComplexity (bits times quantiser
// of a P picture) for a long time, unless that is 0; it is asked for rateFactor times the
// title's rate.
struct StretchEncoderStart {
    int64_t firstFrame = 0;
    int fixedPictures = 0;
    int fixedLambda = 0;
    double pictureComplexity = 0;
    double rateFactor = 1.0;
};

// Sets the rate control of an MPEG-2 encoder context, not yet opened, whose size and rate are
// set, as start says (the rate asked times start.rateFactor); false when out of memory.
bool SetUpStretchEncoder(AVCodecContext* encoder, const StretchEncoderStart& start);

class CSegmentedVideoEncoder {
public:
    // One feeding side: a thread that hands over the pictures of a run of frames in order. A
    // title decoded in parts has one for each part at once; the stretches of every one are
    // encoded in the title's order and come out as one stream.
    class Feed;

    // Opens a new encoder as start says; empty with the reason in error. Its pictures must be
    // closed GOPs: no B-pictures.
    using Opener = std::function<AvCodecContextPtr(const StretchEncoderStart& start, std::string& error)>;

    // pool: the encoder threads, shared with other titles, and the budget of the pictures
    // waiting for them; encoders: the number of encoders, which decides how far back the
    // stretches that a new one starts from lie (the same number gives the same stream);
    // segmentFrames: frames per stretch (a multiple of the GOP length); warmUpFrames: frames
    // before a stretch (the end of the one before it) that its encoder encodes unkept before
    // the stretch starts; titleFrames: the frames the title is expected to have.
    CSegmentedVideoEncoder(Opener open, std::shared_ptr<CEncoderPool> pool, int encoders, int64_t segmentFrames,
                           int64_t warmUpFrames, int64_t titleFrames);
    ~CSegmentedVideoEncoder();
    CSegmentedVideoEncoder(const CSegmentedVideoEncoder&) = delete;
    CSegmentedVideoEncoder& operator=(const CSegmentedVideoEncoder&) = delete;

    // Feeding side, one thread: picture (referenced, not copied; its properties are kept) is
    // shown in output frames [firstFrame, firstFrame + frames), which follow on from the
    // frames before. Waits while too many pictures are waiting; false once aborted.
    bool Add(const AVFrame* picture, int64_t firstFrame, int64_t frames);
    // No more pictures will come.
    void Close();

    // A feeding side of its own, for frames that need not follow on from the frames of the
    // others; its Add as above. Prime hands over the frames just before the feed's first,
    // which only warm up the encoder of the stretch that follows. CloseFeed: the feed is done
    // and its last stretch has all its pictures. Close comes once every feed is closed.
    Feed* NewFeed();
    bool Add(Feed& feed, const AVFrame* picture, int64_t firstFrame, int64_t frames);
    bool Prime(Feed& feed, const AVFrame* picture, int64_t firstFrame, int64_t frames);
    void CloseFeed(Feed& feed);
    // Frames per stretch.
    int64_t SegmentFrames() const { return m_segmentFrames; }
    int64_t WarmUpFrames() const { return m_warmUpFrames; }

    // Taking side, one thread: the next packet of the joined stream, in order. False when all
    // is done (error empty) or on a failure (error set) or abort.
    bool Next(AvPacketPtr& packet, std::string& error);

    // Stops every encoder and drops what is waiting; safe from any thread.
    void Abort();

private:
    friend class CEncoderPool;
    struct Piece {
        AvFramePtr picture;
        int64_t firstFrame;
        int64_t frames;
    };
    struct Segment {
        int64_t firstFrame = 0;
        std::deque<Piece> warmUp; // the frames just before the stretch, in order
        bool warmUpGiven = false; // its feed has reached it (a later feed made it before)
        std::deque<Piece> input;
        std::condition_variable inputChanged; // for its encoder
        bool inputClosed = false;
        bool decided = false;     // how its encoder starts is chosen
        StretchEncoderStart start;
        double balance = 0;
        int64_t warmUpStart = 0;
        bool taken = false;
        std::deque<AvPacketPtr> output;
        bool done = false;
        int64_t index = 0;        // stretches before it in the title
        int64_t picturesOut = 0;  // of its own, come out of its encoder
        double bitsOut = 0;       // their size
    };
    // A stretch an encoder thread has taken, with how it starts.
    struct Taken {
        Segment* segment = nullptr;
        StretchEncoderStart start;
        double balance = 0;
        std::deque<Piece> warmUp;
        int64_t warmUpStart = 0;
    };
    // One stretch's encoder: its pictures in coding order, the stretch's own from keptFrom on
    // (in the encoder's time).
    struct Run {
        AvCodecContextPtr encoder;
        Segment* segment = nullptr;
        int64_t keptFrom = 0;
        int64_t packets = 0;       // come out of the encoder so far
        int64_t warmUpPackets = 0; // of them, warm-up pictures
        double warmUpBits = 0;     // and their size
        double spentBits = 0;      // all that came out, warm-up too
        int64_t lastPts = 0;       // of the last picture out, in the encoder's time
    };

    // With the pool's lock held: the next stretch, when everything it starts from is known
    // and its pictures have begun to come.
    bool TakeReady(Taken& taken);
    void Decide(Segment& segment);
    void EndOfTaken();
    // Encodes a taken stretch; a failure stops the title.
    void Encode(Taken& taken);
    bool EncodeSegment(Taken& taken, std::string& error);
    bool TakePiece(Segment& segment, Piece& piece);
    bool Send(Run& run, const AVFrame* picture, int64_t pts, bool key, std::string& error);
    bool Drain(Run& run, std::string& error);
    bool SettledBefore(int64_t frame, StretchEncoderStart& start, double& balance) const;
    int64_t EstimateEnd(const Segment& segment) const;
    bool ReadyToStart(const Segment& segment) const;
    double RateFactorFor(const Segment& segment) const;
    Segment& SegmentFor(Feed& feed, int64_t frame);
    Segment* Find(int64_t index) const;
    bool HasRoomFor(int64_t frame) const;
    void Remember(Feed& feed, const AVFrame* picture, int64_t firstFrame, int64_t frames);
    void WakeAll();

    std::shared_ptr<CEncoderPool> m_pool;
    Opener m_open;
    int64_t m_segmentFrames;
    int64_t m_warmUpFrames;
    int64_t m_titleFrames;
    std::mutex& m_mutex;                     // the pool's
    std::condition_variable m_outputChanged; // for the taking side
    std::deque<std::unique_ptr<Segment>> m_segments; // from the oldest not yet taken out
    std::vector<std::unique_ptr<Feed>> m_feeds;       // the first is Add's without a feed
    int64_t m_segmentsMade = 0;                      // stretches made so far, from the first
    // Settled pictures by output frame: quantiser (lambda) and size (bits).
    struct Settled {
        int lambda;
        double bits;
        double balance; // I pictures: the bits spent before it beyond the time, in frames' shares
    };
    std::map<int64_t, Settled> m_settledP, m_settledI;
    // Stretches a new one lags behind: it starts from what the stretches before this many
    // stretches back made (the encoder count, so that each encoder, done with a stretch,
    // finds the next one ready to start).
    int64_t m_lag;
    // Per stretch of the title, by index: the rate it was asked for against the title's, and
    // once it is done the bits it spent beyond that rate (negative: short of it).
    std::vector<double> m_rateFactors, m_bitsBeyond;
    std::vector<char> m_finished;
    int64_t m_finishedBefore = 0;             // every stretch before this one is done
    std::vector<double> m_bitsBeyondSums{0.0}; // [n]: spent beyond by the first n stretches
    int64_t m_decided = 0;                    // stretches that have chosen how to start
    int64_t m_firstStretchOut = -1;           // the first stretch's last picture out
    // The title's rate in bits a frame, known once an encoder has opened.
    double m_titleShare = 0;
    std::size_t m_waiting = 0;                       // pieces in all inputs
    int m_running = 0;                               // stretches in the pool's encoders
    bool m_closed = false;
    bool m_aborted = false;
    std::string m_error;
};

class CSegmentedVideoEncoder::Feed {
    friend class CSegmentedVideoEncoder;
    std::deque<Piece> recent;   // the last warmUpFrames frames added
    Segment* current = nullptr; // the stretch it feeds
};
