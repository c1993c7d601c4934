// The DVD frames of a job's conversions: their buffers are kept and handed out again, so that
// a picture put onto the frame reuses the memory of one the encoders are done with instead of
// taking fresh pages from the system for every picture. The buffers go back to the system
// once the pool and every frame taken from it are gone.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/movies/FfmpegHolders.h"

struct AVBufferPool;
struct AVBufferRef;

class CDvdFramePool {
public:
    // How many of the pool's buffers exist (made and not yet freed) and how many of them
    // frames hold now; readable after the pool is gone.
    struct Counts {
        std::atomic<std::size_t> made{0};
        std::atomic<std::size_t> alive{0};
        std::atomic<std::size_t> taken{0};
    };

    CDvdFramePool();
    ~CDvdFramePool();
    CDvdFramePool(const CDvdFramePool&) = delete;
    CDvdFramePool& operator=(const CDvdFramePool&) = delete;

    // A 720x576 YUV 4:2:0 frame on a buffer of the pool: its pixels are whatever the frame
    // before left there. Empty when out of memory.
    AvFramePtr Take();

    // Bytes of one frame's buffer, and of the buffers frames hold now.
    std::size_t FrameBytes() const { return m_bytes; }
    std::size_t TakenBytes() const { return m_counts->taken.load() * m_bytes; }
    std::shared_ptr<const Counts> BufferCounts() const { return m_counts; }

private:
    static AVBufferRef* NewBuffer(void* opaque, std::size_t size);
    static void FreeBuffer(void* opaque, uint8_t* data);
    static void PoolGone(void* opaque);
    static void GiveBack(void* opaque, uint8_t* data);

    AVBufferPool* m_pool = nullptr;
    std::shared_ptr<Counts> m_counts;
    std::size_t m_bytes = 0;
    std::ptrdiff_t m_offsets[4] = {};
    int m_linesizes[4] = {};
};

// A new all-black 720x576 YUV 4:2:0 frame from the pool, or empty when out of memory.
AvFramePtr NewBlackDvdFrame(CDvdFramePool& pool);
