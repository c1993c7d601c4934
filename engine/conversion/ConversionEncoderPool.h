// The video encoders of a job's conversions: a fixed number of encoder threads that take the
// stretches of every title being converted, the oldest title's first, so that the next
// title's stretches start while the last ones of the title before are still being encoded.
// The pictures waiting for these encoders share one memory budget.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

class CSegmentedVideoEncoder;

class CEncoderPool {
public:
    // threads: stretches encoded at once; budgetPictures: pictures that may wait for an
    // encoder in all, over every title; partsAtOnce: parts of one long title decoded at once.
    CEncoderPool(int threads, std::size_t budgetPictures, int partsAtOnce = 1);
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

private:
    friend class CSegmentedVideoEncoder;
    void Register(CSegmentedVideoEncoder* encoder);
    void Unregister(CSegmentedVideoEncoder* encoder);
    // Whether the encoder's title may add one more waiting picture: the oldest title up to
    // the whole budget, the ones after it up to half, so that their pictures never hold up
    // the title that is to be finished first.
    bool HasRoomFor(const CSegmentedVideoEncoder* encoder) const;
    void Worker();

    // One lock for the pool and every title's encoders: a worker looks at all of them.
    std::mutex m_mutex;
    std::condition_variable m_workChanged; // for the encoder threads and the encoders' ends
    std::condition_variable m_roomChanged; // for the titles' feeding sides
    std::vector<CSegmentedVideoEncoder*> m_encoders; // oldest title first
    std::size_t m_budget;
    int m_partsAtOnce;
    std::size_t m_waiting = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_workers;
};
