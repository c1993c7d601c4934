// Owners of the FFmpeg libraries' objects: each frees its object with the library's own call
// when it goes, on every path out, so that no early return or failure leaks one.
#pragma once

#include <memory>
#include <string>

extern "C" {
#include <libavutil/channel_layout.h>
}

struct AVAudioFifo;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;
struct SwsContext;

struct AvFrameFree {
    void operator()(AVFrame* frame) const;
};
struct AvPacketFree {
    void operator()(AVPacket* packet) const;
};
struct AvCodecContextFree {
    void operator()(AVCodecContext* context) const;
};
// A demuxer's context, opened by avformat_open_input.
struct AvInputClose {
    void operator()(AVFormatContext* context) const;
};
// A muxer's context: its file, when still open, is closed first.
struct AvOutputFree {
    void operator()(AVFormatContext* context) const;
};
struct SwsContextFree {
    void operator()(SwsContext* context) const;
};
struct SwrContextFree {
    void operator()(SwrContext* context) const;
};
struct AvAudioFifoFree {
    void operator()(AVAudioFifo* fifo) const;
};

using AvFramePtr = std::unique_ptr<AVFrame, AvFrameFree>;
using AvPacketPtr = std::unique_ptr<AVPacket, AvPacketFree>;
using AvCodecContextPtr = std::unique_ptr<AVCodecContext, AvCodecContextFree>;
using AvInputPtr = std::unique_ptr<AVFormatContext, AvInputClose>;
using AvOutputPtr = std::unique_ptr<AVFormatContext, AvOutputFree>;
using SwsContextPtr = std::unique_ptr<SwsContext, SwsContextFree>;
using SwrContextPtr = std::unique_ptr<SwrContext, SwrContextFree>;
using AvAudioFifoPtr = std::unique_ptr<AVAudioFifo, AvAudioFifoFree>;

// Opens the movie file at path for reading by the demuxer into input (which may already hold
// a context from avformat_alloc_context): only a regular file, opened without waiting (a
// pipe or a device put at the path is refused with the reason in why), and read through
// that very descriptor. The path's name still guides the probe, as for "file:" + path. The
// library's result, or AVERROR(EINVAL) when the file is refused; on failure input is empty.
int OpenInputFile(AvInputPtr& input, const std::string& path, std::string& why);

// A new reference to frame (av_frame_clone); empty when out of memory.
AvFramePtr CloneFrame(const AVFrame* frame);

// A channel layout held by value; a custom layout's channel map goes with it.
class CChannelLayout {
public:
    CChannelLayout() = default;
    ~CChannelLayout();
    CChannelLayout(CChannelLayout&& other) noexcept;
    CChannelLayout& operator=(CChannelLayout&& other) noexcept;
    CChannelLayout(const CChannelLayout&) = delete;
    CChannelLayout& operator=(const CChannelLayout&) = delete;

    AVChannelLayout* get() { return &m_layout; }
    const AVChannelLayout* get() const { return &m_layout; }

private:
    AVChannelLayout m_layout{};
};
