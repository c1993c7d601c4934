/*
 * Frees FFmpeg objects through the libraries' own calls and opens movie files through a descriptor
 * already checked to be a regular file. OpenInputFile wraps that descriptor in an AVIOContext
 * whose callbacks read and seek it, and marks the demuxer's context with AVFMT_FLAG_CUSTOM_IO.
 * AvInputClose later goes by that flag to release the reading context, its buffer and the
 * descriptor, which libavformat leaves to the caller.
 */
#include "engine/movies/FfmpegHolders.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "engine/files/RegularFile.h"

namespace {

// As much as libavformat's own file reading asks for at a time.
constexpr int kFileIoBufferBytes = 32768;

struct FileIo {
    int fd;
};

int ReadFileIo(void* opaque, std::uint8_t* buffer, int size)
{
    const int fd = static_cast<FileIo*>(opaque)->fd;
    ssize_t n;
    do
        n = ::read(fd, buffer, (std::size_t)size);
    while (n < 0 && errno == EINTR);
    if (n < 0)
        return AVERROR(errno);
    // read gives 0 at the end of the file, which libavformat wants told as AVERROR_EOF, not as 0
    // bytes.
    return n == 0 ? AVERROR_EOF : (int)n;
}

std::int64_t SeekFileIo(void* opaque, std::int64_t offset, int whence)
{
    const int fd = static_cast<FileIo*>(opaque)->fd;
    // AVSEEK_SIZE asks for the file's size and must not move the position; AVSEEK_FORCE means
    // nothing to lseek, so it is masked off below.
    if (whence & AVSEEK_SIZE) {
        struct stat st {};
        return ::fstat(fd, &st) == 0 ? (std::int64_t)st.st_size : AVERROR(errno);
    }
    const off_t at = ::lseek(fd, (off_t)offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : (std::int64_t)at;
}

// The reading context of OpenInputFile with its descriptor and buffer.
void FreeFileIo(AVIOContext* io)
{
    if (!io)
        return;
    auto* file = static_cast<FileIo*>(io->opaque);
    // The library may have replaced the buffer since it was allocated, so the one in io is freed;
    // avio_context_free leaves it alone.
    av_freep(&io->buffer);
    avio_context_free(&io);
    if (file) {
        ::close(file->fd);
        delete file;
    }
}

} // namespace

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
    // Only OpenInputFile hands the demuxer a reading context of its own.
    AVIOContext* own = context && (context->flags & AVFMT_FLAG_CUSTOM_IO) ? context->pb : nullptr;
    // own had to be read before this call, which frees the context but not a custom reading
    // context.
    avformat_close_input(&context);
    FreeFileIo(own);
}

void AvOutputFree::operator()(AVFormatContext* context) const
{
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

int OpenInputFile(AvInputPtr& input, const std::string& path, std::string& why)
{
    const int fd = OpenRegularFile(path, why);
    if (fd < 0) {
        input.reset();
        return AVERROR(EINVAL);
    }
    if (!input)
        input.reset(avformat_alloc_context());
    auto* buffer = static_cast<unsigned char*>(av_malloc(kFileIoBufferBytes));
    auto* file = new FileIo{fd};
    AVIOContext* io = buffer ? avio_alloc_context(buffer, kFileIoBufferBytes, 0, file, ReadFileIo, nullptr, SeekFileIo)
                             : nullptr;
    // Until io exists, nothing ties the buffer, descriptor and FileIo together, so they are
    // released one by one; with io, FreeFileIo releases all three.
    if (!input || !io) {
        if (io)
            FreeFileIo(io);
        else {
            av_free(buffer);
            ::close(fd);
            delete file;
        }
        input.reset();
        why = "out of memory";
        return AVERROR(ENOMEM);
    }
    input->pb = io;
    input->flags |= AVFMT_FLAG_CUSTOM_IO;
    // "file:" keeps libavformat from reading any part of the name as a protocol.
    AVFormatContext* context = input.release();
    // input has let go of the context because a failed open frees it; still held, it would be
    // freed twice.
    const int rc = avformat_open_input(&context, ("file:" + path).c_str(), nullptr, nullptr);
    if (rc < 0) {
        FreeFileIo(io); // a failed open frees the context, not a reading context of the caller's
        return rc;
    }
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
    // The copied struct shares the channel map's pointer; emptying the source keeps its destructor
    // from freeing that map.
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
