#include "engine/conversion/ConversionEncoderPool.h"

#include <algorithm>

#include "engine/conversion/ConversionSegments.h"

namespace {
// Titles converted at once at most: where decoding is what takes the time (HEVC, 1080p), two
// or three decoders keep the encoders busy; more only cost memory.
constexpr int kMostTitlesAtOnce = 3;
}

CEncoderPool::CEncoderPool(int threads, std::size_t mostWaiting, std::size_t decoderBytes, int partsAtOnce)
    : m_mostWaiting(std::max<std::size_t>(2, mostWaiting)), m_decoderBudget(decoderBytes),
      m_budgetBytes(m_mostWaiting * m_frames.FrameBytes() + decoderBytes), m_partsAtOnce(std::max(1, partsAtOnce))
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

std::size_t CEncoderPool::DecoderRoom()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_decoderBytes < m_decoderBudget ? m_decoderBudget - m_decoderBytes : 0;
}

int CEncoderPool::AdmitDecoder(int mostThreads, const std::function<std::size_t(int threads)>& bytesFor, bool wait,
                               std::size_t& charged)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    auto room = [this] { return m_decoderBytes < m_decoderBudget ? m_decoderBudget - m_decoderBytes : 0; };
    // Decoders close once their movies are read, so the room comes.
    if (wait)
        m_roomChanged.wait(lock, [&] { return m_decoderBytes == 0 || bytesFor(1) <= room(); });
    // Alone, a decoder has the whole budget, and more if its pictures need it: the most
    // threads it may have.
    int threads = std::max(1, mostThreads);
    while (m_decoderBytes > 0 && threads > 1 && bytesFor(threads) > room())
        --threads;
    charged = bytesFor(threads);
    m_decoderBytes += charged;
    return threads;
}

void CEncoderPool::ChargeDecoders(std::ptrdiff_t bytes)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_decoderBytes = bytes < 0 && (std::size_t)-bytes > m_decoderBytes ? 0 : m_decoderBytes + bytes;
    }
    if (bytes < 0)
        m_roomChanged.notify_all();
}

std::size_t CEncoderPool::DecoderBytes()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_decoderBytes;
}

bool CEncoderPool::HasRoomFor(const CSegmentedVideoEncoder* encoder) const
{
    // Every DVD frame held counts, waiting or not: the ones being scaled, encoded or kept
    // for the next stretch's start too.
    const bool oldest = !m_encoders.empty() && m_encoders.front() == encoder;
    const std::size_t taken = m_frames.TakenBytes() + m_decoderBytes;
    if (oldest)
        return encoder->m_waiting == 0 || (m_waiting < m_mostWaiting && taken < m_budgetBytes);
    const std::size_t oldestHalf = m_mostWaiting / 2 * m_frames.FrameBytes();
    return m_waiting < m_mostWaiting / 2 && taken + oldestHalf < m_budgetBytes;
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
