#include "engine/conversion/DvdFramePool.h"

#include <cstring>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
}

#include "engine/conversion/ConversionFormat.h"

CDvdFramePool::CDvdFramePool() : m_counts(std::make_shared<Counts>())
{
    // Rows as long as the MPEG-2 encoder's own pictures have (its 16-pixel edges, aligned),
    // so that it codes the frame where it lies rather than copying it into a picture of its
    // own; planes apart by a little more than their size, for the libraries' vector reads.
    constexpr int kRow = 768, kPadding = 64;
    static_assert(kRow >= kDvdWidth + 32 && kRow % 64 == 0, "an encoder picture's row");
    m_linesizes[0] = kRow;
    m_linesizes[1] = m_linesizes[2] = kRow / 2;
    m_offsets[0] = 0;
    m_offsets[1] = m_offsets[0] + (std::ptrdiff_t)kRow * kDvdHeight + kPadding;
    m_offsets[2] = m_offsets[1] + (std::ptrdiff_t)(kRow / 2) * (kDvdHeight / 2) + kPadding;
    m_offsets[3] = -1;
    m_bytes = m_offsets[2] + (kRow / 2) * (kDvdHeight / 2) + kPadding;
    // The pool's opaque holds the counts until the last buffer is gone.
    auto* held = new std::shared_ptr<Counts>(m_counts);
    m_pool = av_buffer_pool_init2(m_bytes, held, &CDvdFramePool::NewBuffer, &CDvdFramePool::PoolGone);
    if (!m_pool)
        delete held;
}

CDvdFramePool::~CDvdFramePool()
{
    // Frames still in use keep their buffers; the last one to go frees the pool.
    if (m_pool)
        av_buffer_pool_uninit(&m_pool);
}

AVBufferRef* CDvdFramePool::NewBuffer(void* opaque, std::size_t size)
{
    Counts* counts = static_cast<std::shared_ptr<Counts>*>(opaque)->get();
    uint8_t* data = static_cast<uint8_t*>(av_malloc(size));
    if (!data)
        return nullptr;
    AVBufferRef* buffer = av_buffer_create(data, size, &CDvdFramePool::FreeBuffer, counts, 0);
    if (!buffer) {
        av_free(data);
        return nullptr;
    }
    ++counts->made;
    ++counts->alive;
    return buffer;
}

void CDvdFramePool::FreeBuffer(void* opaque, uint8_t* data)
{
    av_free(data);
    --static_cast<Counts*>(opaque)->alive;
}

// A frame's last reference is gone: its buffer goes back into the pool.
void CDvdFramePool::GiveBack(void* opaque, uint8_t*)
{
    AVBufferRef* pooled = static_cast<AVBufferRef*>(opaque);
    --static_cast<Counts*>(av_buffer_pool_buffer_get_opaque(pooled))->taken;
    av_buffer_unref(&pooled); // the last buffer back frees a pool that is gone
}

void CDvdFramePool::PoolGone(void* opaque)
{
    delete static_cast<std::shared_ptr<Counts>*>(opaque);
}

AvFramePtr CDvdFramePool::Take()
{
    if (!m_pool)
        return nullptr;
    AvFramePtr frame(av_frame_alloc());
    if (!frame)
        return nullptr;
    // The pool's buffer under a reference of the frame's own, which counts it taken until
    // the frame and every copy of it are gone.
    AVBufferRef* pooled = av_buffer_pool_get(m_pool);
    if (!pooled)
        return nullptr;
    frame->buf[0] = av_buffer_create(pooled->data, pooled->size, &CDvdFramePool::GiveBack, pooled, 0);
    if (!frame->buf[0]) {
        av_buffer_unref(&pooled);
        return nullptr;
    }
    ++m_counts->taken;
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = kDvdWidth;
    frame->height = kDvdHeight;
    for (int plane = 0; plane < 4; ++plane) {
        frame->data[plane] = m_offsets[plane] >= 0 ? frame->buf[0]->data + m_offsets[plane] : nullptr;
        frame->linesize[plane] = m_linesizes[plane];
    }
    frame->extended_data = frame->data;
    return frame;
}

AvFramePtr NewBlackDvdFrame(CDvdFramePool& pool)
{
    AvFramePtr out = pool.Take();
    if (!out)
        return nullptr;
    for (int y = 0; y < kDvdHeight; ++y)
        std::memset(out->data[0] + y * out->linesize[0], 16, kDvdWidth);
    for (int plane = 1; plane < 3; ++plane)
        for (int y = 0; y < kDvdHeight / 2; ++y)
            std::memset(out->data[plane] + y * out->linesize[plane], 128, kDvdWidth / 2);
    return out;
}
