/*
 * Gives each FFmpeg object the release call that belongs to it, so that holders can own them, and
 * moves ownership safely through opening, cloning and channel layouts.
 */
#include "engine/FfmpegHolders.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

void AvFrameFree::operator()(AVFrame* frame) const
{
    av_frame_free(&frame);
}

void AvPacketFree::operator()(AVPacket* packet) const
{
    av_packet_free(&packet);
}

void AvCodecContextFree::operator()(AVCodecContext* context) const
{
    avcodec_free_context(&context);
}

void AvInputClose::operator()(AVFormatContext* context) const
{
    avformat_close_input(&context);
}

void AvOutputFree::operator()(AVFormatContext* context) const
{
    // Freeing the context does not close its I/O, so that goes first. The context must not be
    // null, since pb is read from it.
    if (context->pb)
        avio_closep(&context->pb);
    avformat_free_context(context);
}

void SwsContextFree::operator()(SwsContext* context) const
{
    sws_freeContext(context);
}

void SwrContextFree::operator()(SwrContext* context) const
{
    swr_free(&context);
}

void AvAudioFifoFree::operator()(AVAudioFifo* fifo) const
{
    av_audio_fifo_free(fifo);
}

int OpenInputFormat(AvInputPtr& input, const char* url)
{
    // On failure avformat_open_input frees the context itself and nulls the pointer. Releasing it
    // first and storing the result afterwards prevents a second free.
    AVFormatContext* context = input.release();
    const int rc = avformat_open_input(&context, url, nullptr, nullptr);
    input.reset(context);
    return rc;
}

AvFramePtr CloneFrame(const AVFrame* frame)
{
    return AvFramePtr(av_frame_clone(frame));
}

CChannelLayout::~CChannelLayout()
{
    av_channel_layout_uninit(&m_layout);
}

CChannelLayout::CChannelLayout(CChannelLayout&& other) noexcept : m_layout(other.m_layout)
{
    // The plain copy also took over any allocated channel map, so the source is emptied to keep
    // its destructor from freeing it.
    other.m_layout = AVChannelLayout{};
}

CChannelLayout& CChannelLayout::operator=(CChannelLayout&& other) noexcept
{
    if (this != &other) {
        av_channel_layout_uninit(&m_layout);
        m_layout = other.m_layout;
        other.m_layout = AVChannelLayout{};
    }
    return *this;
}
