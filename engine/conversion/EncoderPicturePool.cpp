/*
 * Supplies an encoder's picture buffers from one pool per plane through libavcodec's get_buffer2
 * callback. Serve installs the callback, which finds its way back to the object through the
 * context's opaque pointer. The first request with a valid format fixes the layout and creates the
 * pools; later requests of the same size and format draw on them, and the rest go to the library's
 * default allocator.
 */
#include "engine/conversion/EncoderPicturePool.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
}

namespace {
// The libraries' widest vector alignment.
constexpr int kAlign = 64;
}

CEncoderPicturePool::~CEncoderPicturePool()
{
    for (AVBufferPool*& pool : m_planes)
        if (pool)
            av_buffer_pool_uninit(&pool);
}

void CEncoderPicturePool::Serve(AVCodecContext* encoder)
{
    encoder->opaque = this;
    encoder->get_buffer2 = &CEncoderPicturePool::GetBuffer;
}

int CEncoderPicturePool::GetBuffer(AVCodecContext* context, AVFrame* frame, int flags)
{
    return static_cast<CEncoderPicturePool*>(context->opaque)->Get(context, frame, flags);
}

// Lays the picture out as the library's own get_buffer2 does: its size aligned for the
// codec, rows aligned for vector code, each plane in a buffer of its own.
int CEncoderPicturePool::Get(AVCodecContext* context, AVFrame* frame, int flags)
{
    AVBufferPool* planes[4] = {};
    int linesizes[4] = {};
    {
        // Encoders may ask from several threads, so setup and the copy of the layout share the
        // lock. Buffers are taken after it is released: the pools no longer change, and
        // av_buffer_pool_get is itself thread-safe.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_format == -1 && frame->format >= 0)
            SetUp(context, frame);
        if (frame->width == m_width && frame->height == m_height && frame->format == m_format)
            for (int i = 0; i < 4; ++i)
                planes[i] = m_planes[i], linesizes[i] = m_linesizes[i];
    }
    if (!planes[0])
        return avcodec_default_get_buffer2(context, frame, flags);
    for (int i = 0; i < 4 && planes[i]; ++i) {
        frame->buf[i] = av_buffer_pool_get(planes[i]);
        if (!frame->buf[i]) {
            // Gives back the planes already taken.
            av_frame_unref(frame);
            return AVERROR(ENOMEM);
        }
        frame->data[i] = frame->buf[i]->data;
        frame->linesize[i] = linesizes[i];
    }
    frame->extended_data = frame->data;
    return 0;
}

void CEncoderPicturePool::SetUp(AVCodecContext* context, const AVFrame* frame)
{
    // An early return leaves -2, which no valid format equals, so requests then fall through to
    // the default allocator.
    m_format = -2; // tried once, whatever comes of it
    int w = frame->width, h = frame->height;
    int strideAlign[AV_NUM_DATA_POINTERS];
    avcodec_align_dimensions2(context, &w, &h, strideAlign);
    int linesizes[4] = {};
    // Adds the width's lowest set bit until every row is aligned: in 4:2:0, 736 gains 32 and
    // becomes 768, with chroma rows of 384, both multiples of 64.
    for (;; w += w & ~(w - 1)) {
        if (av_image_fill_linesizes(linesizes, (AVPixelFormat)frame->format, w) < 0)
            return;
        bool aligned = true;
        for (int i = 0; i < 4; ++i)
            aligned = aligned && linesizes[i] % kAlign == 0 && (strideAlign[i] <= 0 || linesizes[i] % strideAlign[i] == 0);
        if (aligned)
            break;
    }
    const ptrdiff_t strides[4] = {linesizes[0], linesizes[1], linesizes[2], linesizes[3]};
    size_t sizes[4] = {};
    if (av_image_fill_plane_sizes(sizes, (AVPixelFormat)frame->format, h, strides) < 0)
        return;
    AVBufferPool* planes[4] = {};
    for (int i = 0; i < 4 && sizes[i]; ++i)
        if (!(planes[i] = av_buffer_pool_init(sizes[i] + 16 + kAlign - 1, av_buffer_allocz))) {
            for (AVBufferPool*& pool : planes)
                if (pool)
                    av_buffer_pool_uninit(&pool);
            return;
        }
    // Stored only once every plane has its pool, so a partial set is never used.
    for (int i = 0; i < 4; ++i) {
        m_planes[i] = planes[i];
        m_linesizes[i] = linesizes[i];
    }
    // The unaligned size, since Get compares it with the frame's own.
    m_width = frame->width;
    m_height = frame->height;
    m_format = frame->format;
}
