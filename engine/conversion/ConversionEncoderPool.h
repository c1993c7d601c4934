// The video encoders of a job's conversions: a fixed number of encoder threads that take the
// stretches of every title being converted, the oldest title's first, so that the next
// title's stretches start while the last ones of the title before are still being encoded.
// The pictures waiting for these encoders and the pictures of the titles' decoders share one
// memory budget, and the DVD frames of every title come from one pool.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/conversion/DvdFramePool.h"

class CSegmentedVideoEncoder;

class CEncoderPool {
public:
    // threads: stretches encoded at once; mostWaiting: pictures that may wait for an encoder
    // in all, over every title; decoderBytes: what the decoders' pictures may take beside
    // them. The budget is the two together. partsAtOnce: parts of one long title decoded at once.
    CEncoderPool(int threads, std::size_t mostWaiting, std::size_t decoderBytes, int partsAtOnce = 1);
    // Every title's encoders must be gone.
    ~CEncoderPool();
    CEncoderPool(const CEncoderPool&) = delete;
    CEncoderPool& operator=(const CEncoderPool&) = delete;

    int Threads() const { return (int)m_workers.size(); }
    // Titles that may be converted at once with these encoders: while a title's newest
    // stretch waits for its pictures, the encoders left over keep the others going.
    int TitlesAtOnce() const;
    // Parts of a long title decoded at once, each by a decoder of its own, while the encoders
    // have stretches to spare: 1, a title is decoded from its start to its end.
    int PartsAtOnce() const { return m_partsAtOnce; }

    // Where every title's DVD frames come from.
    CDvdFramePool& Frames() { return m_frames; }
    // Bytes of the decoders' part of the budget that decoders may still take.
    std::size_t DecoderRoom();
    // A new decoder's place in the budget: waits (when wait is set) until it fits with one
    // thread beside the open decoders, or none is open, and charges it with the most threads
    // (up to mostThreads) that fit then, at least one; alone, with mostThreads.
    // bytesFor(threads): what it takes with that many. Gives the threads; charged: the bytes
    // charged.
    int AdmitDecoder(int mostThreads, const std::function<std::size_t(int threads)>& bytesFor, bool wait,
                     std::size_t& charged);
    // Adds bytes (negative: gives them back) to what the open decoders take.
    void ChargeDecoders(std::ptrdiff_t bytes);
    std::size_t DecoderBytes();

private:
    friend class CSegmentedVideoEncoder;
    void Register(CSegmentedVideoEncoder* encoder);
    void Unregister(CSegmentedVideoEncoder* encoder);
    // Whether the encoder's title may add one more waiting picture: the oldest title up to
    // the whole budget, the ones after it up to half the waiting pictures' part, so that their
    // pictures never hold up the title that is to be finished first. The decoders' pictures
    // count against both; the oldest title may always have one picture waiting, so that it
    // goes on whatever the decoders take.
    bool HasRoomFor(const CSegmentedVideoEncoder* encoder) const;
    void Worker();

    // One lock for the pool and every title's encoders: a worker looks at all of them.
    std::mutex m_mutex;
    std::condition_variable m_workChanged; // for the encoder threads and the encoders' ends
    std::condition_variable m_roomChanged; // for the titles' feeding sides
    std::vector<CSegmentedVideoEncoder*> m_encoders; // oldest title first
    CDvdFramePool m_frames;
    std::size_t m_mostWaiting;
    std::size_t m_decoderBudget;
    std::size_t m_budgetBytes;
    int m_partsAtOnce;
    std::size_t m_waiting = 0;
    std::size_t m_decoderBytes = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_workers;
};
