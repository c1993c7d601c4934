#include "engine/conversion/ConversionEncoderPool.h"

#include <algorithm>

#include "engine/conversion/ConversionSegments.h"

namespace {
// Titles converted at once at most: where decoding is what takes the time (HEVC, 1080p), two
// or three decoders keep the encoders busy; more only cost memory.
constexpr int kMostTitlesAtOnce = 3;
}

CEncoderPool::CEncoderPool(int threads, std::size_t budgetPictures, int partsAtOnce)
    : m_budget(std::max<std::size_t>(2, budgetPictures)), m_partsAtOnce(std::max(1, partsAtOnce))
{
    for (int i = 0; i < std::max(1, threads); ++i)
        m_workers.emplace_back(&CEncoderPool::Worker, this);
}

CEncoderPool::~CEncoderPool()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_workChanged.notify_all();
    for (std::thread& t : m_workers)
        t.join();
}

int CEncoderPool::TitlesAtOnce() const
{
    return std::clamp(Threads() - 1, 1, kMostTitlesAtOnce);
}

void CEncoderPool::Register(CSegmentedVideoEncoder* encoder)
{
    m_encoders.push_back(encoder);
}

void CEncoderPool::Unregister(CSegmentedVideoEncoder* encoder)
{
    m_encoders.erase(std::remove(m_encoders.begin(), m_encoders.end(), encoder), m_encoders.end());
    m_roomChanged.notify_all();
    m_workChanged.notify_all();
}

bool CEncoderPool::HasRoomFor(const CSegmentedVideoEncoder* encoder) const
{
    const bool oldest = !m_encoders.empty() && m_encoders.front() == encoder;
    return m_waiting < (oldest ? m_budget : m_budget / 2);
}

void CEncoderPool::Worker()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stopping) {
        CSegmentedVideoEncoder* owner = nullptr;
        CSegmentedVideoEncoder::Taken taken;
        for (CSegmentedVideoEncoder* encoder : m_encoders)
            if (encoder->TakeReady(taken)) {
                owner = encoder;
                break;
            }
        if (!owner) {
            m_workChanged.wait(lock);
            continue;
        }
        lock.unlock();
        owner->Encode(taken);
        lock.lock();
        owner->EndOfTaken();
    }
}
