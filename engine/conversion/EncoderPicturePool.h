// The pictures the video encoders make for themselves (the ones they reconstruct and predict
// from): each stretch of a title opens an encoder of its own, so their buffers are kept for
// the next encoder rather than taken anew from the system for every stretch.
#pragma once

#include <cstddef>
#include <mutex>

struct AVBufferPool;
struct AVCodecContext;
struct AVFrame;

class CEncoderPicturePool {
public:
    CEncoderPicturePool() = default;
    // Encoders still open keep the buffers they hold; the pools go with the last of them.
    ~CEncoderPicturePool();
    CEncoderPicturePool(const CEncoderPicturePool&) = delete;
    CEncoderPicturePool& operator=(const CEncoderPicturePool&) = delete;

    // The encoder, not yet opened, takes its pictures from here; the pool must outlast it.
    void Serve(AVCodecContext* encoder);

private:
    static int GetBuffer(AVCodecContext* context, AVFrame* frame, int flags);
    int Get(AVCodecContext* context, AVFrame* frame, int flags);
    // With the lock held: the planes' pools for pictures like frame.
    void SetUp(AVCodecContext* context, const AVFrame* frame);

    std::mutex m_mutex;
    // Pictures of the first size and format asked for (every encoder's are alike); others
    // come from the library as before. Format -1: none asked for yet; -2: no pools.
    int m_width = 0, m_height = 0, m_format = -1;
    int m_linesizes[4] = {};
    AVBufferPool* m_planes[4] = {};
};
