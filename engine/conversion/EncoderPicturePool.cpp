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
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_format < 0 && frame->format >= 0) {
            int w = frame->width, h = frame->height;
            int strideAlign[AV_NUM_DATA_POINTERS];
            avcodec_align_dimensions2(context, &w, &h, strideAlign);
            int linesizes[4] = {};
            for (bool aligned = false; !aligned; w += w & ~(w - 1)) {
                if (av_image_fill_linesizes(linesizes, (AVPixelFormat)frame->format, w) < 0)
                    break;
                aligned = true;
                for (int i = 0; i < 4; ++i)
                    aligned = aligned && linesizes[i] % kAlign == 0 && linesizes[i] % strideAlign[i] == 0;
                if (aligned)
                    break;
            }
            ptrdiff_t strides[4] = {linesizes[0], linesizes[1], linesizes[2], linesizes[3]};
            size_t sizes[4] = {};
            if (av_image_fill_plane_sizes(sizes, (AVPixelFormat)frame->format, h, strides) >= 0) {
                bool ok = true;
                for (int i = 0; i < 4 && sizes[i]; ++i) {
                    m_planeBytes[i] = sizes[i] + 16 + kAlign - 1;
                    m_planes[i] = av_buffer_pool_init(m_planeBytes[i], av_buffer_allocz);
                    ok = ok && m_planes[i];
                }
                if (ok) {
                    m_width = frame->width;
                    m_height = frame->height;
                    m_format = frame->format;
                    for (int i = 0; i < 4; ++i)
                        m_linesizes[i] = linesizes[i];
                }
            }
            if (m_format < 0)
                m_format = -2; // not to be tried again
        }
    }
    if (frame->width != m_width || frame->height != m_height || frame->format != m_format)
        return avcodec_default_get_buffer2(context, frame, flags);
    for (int i = 0; i < 4 && m_planes[i]; ++i) {
        frame->buf[i] = av_buffer_pool_get(m_planes[i]);
        if (!frame->buf[i]) {
            av_frame_unref(frame);
            return AVERROR(ENOMEM);
        }
        frame->data[i] = frame->buf[i]->data;
        frame->linesize[i] = m_linesizes[i];
    }
    frame->extended_data = frame->data;
    return 0;
}
