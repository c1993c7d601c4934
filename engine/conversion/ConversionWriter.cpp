/*
 * Muxes encoded pictures and sound into one program stream on a writer thread, while other threads
 * queue the sound. The calls go Create, Open, Start, then AddSound until CloseSound, and Finish
 * only after Join, because the writer thread and Finish use the same muxer context without a lock.
 * One mutex and condition variable guard both the sound queue and the flag that the writer is
 * done. The first errno of a failed write is kept apart from the trace's text.
 */
#include "engine/conversion/ConversionWriter.h"

#include <chrono>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
}

#include "engine/conversion/ConversionFormat.h"
#include "engine/conversion/ConversionSegments.h"
#include "engine/conversion/ConversionTrace.h"

namespace {
constexpr int kMuxRate = 10080000;
constexpr int kPackSize = 2048;

// The errno of a libav error code that carries one, else 0.
int ErrnoOf(int code)
{
    // AVERROR(ENOSPC) gives back ENOSPC, while FFmpeg's own tag codes, such as AVERROR_EOF, are
    // far above 4096 once negated and give 0.
    const int err = AVUNERROR(code);
    return code < 0 && err > 0 && err < 4096 ? err : 0;
}
} // namespace

CConversionWriter::~CConversionWriter()
{
    Join();
}

bool CConversionWriter::Create()
{
    AVFormatContext* out = nullptr;
    int rc = avformat_alloc_output_context2(&out, nullptr, "dvd", nullptr);
    m_out.reset(out);
    if (rc < 0 || !m_out) {
        m_trace.Printf("error: no DVD program stream muxer: %s", AvErrorText(rc).c_str());
        return false;
    }
    // One pack per 2048-byte DVD sector at the DVD mux rate.
    m_out->packet_size = kPackSize;
    // In microseconds, so 0.7 s.
    m_out->max_delay = 700000;
    av_opt_set_int(m_out->priv_data, "muxrate", kMuxRate, 0);
    return true;
}

bool CConversionWriter::Open(const std::string& output, const AVCodecContext* video, const AVCodecContext* sound,
                             int64_t videoBitRate)
{
    m_videoOut = avformat_new_stream(m_out.get(), nullptr);
    m_audioOut = avformat_new_stream(m_out.get(), nullptr);
    if (!m_videoOut || !m_audioOut)
        return false;
    avcodec_parameters_from_context(m_videoOut->codecpar, video);
    avcodec_parameters_from_context(m_audioOut->codecpar, sound);
    // The encoders' time bases are kept because avformat_write_header may replace those set on the
    // streams; WritePacket converts from these to whatever the muxer chose.
    m_videoTimeBase = video->time_base;
    m_audioTimeBase = sound->time_base;
    m_videoOut->time_base = video->time_base;
    m_audioOut->time_base = sound->time_base;
    m_videoOut->sample_aspect_ratio = video->sample_aspect_ratio;
    m_videoOut->avg_frame_rate = video->framerate;
    // The muxer's buffer model wants the video rate limits.
    if (AVCPBProperties* cpb = (AVCPBProperties*)av_stream_new_side_data(
            m_videoOut, AV_PKT_DATA_CPB_PROPERTIES, sizeof(AVCPBProperties))) {
        *cpb = AVCPBProperties{};
        cpb->max_bitrate = kDvdVideoMaxRate;
        cpb->avg_bitrate = videoBitRate;
        cpb->buffer_size = kDvdVbvBufferBits;
        // This value marks the delay as unknown.
        cpb->vbv_delay = UINT64_MAX;
    }

    // "file:" keeps a folder such as "tmp:x/" from being taken for a protocol.
    int rc = avio_open(&m_out->pb, ("file:" + output).c_str(), AVIO_FLAG_WRITE);
    if (rc < 0) {
        NoteWriteError(rc);
        m_trace.Printf("error: cannot create the output file: %s", AvErrorText(rc).c_str());
        return false;
    }
    rc = avformat_write_header(m_out.get(), nullptr);
    if (rc < 0) {
        m_trace.Printf("error: cannot start the program stream: %s", AvErrorText(rc).c_str());
        return false;
    }
    return true;
}

void CConversionWriter::Start(CSegmentedVideoEncoder& video, std::function<void()> onFailure)
{
    // Stored before the thread starts, as the thread reads it without a lock. The thread also
    // holds a plain pointer to video, which must outlive it.
    m_onFailure = std::move(onFailure);
    m_writer = std::thread(&CConversionWriter::WriterThread, this, &video);
}

void CConversionWriter::AddSound(AvPacketPtr packet)
{
    std::lock_guard<std::mutex> lock(m_soundMutex);
    m_sound.push_back(std::move(packet));
    m_soundChanged.notify_all();
}

void CConversionWriter::CloseSound()
{
    std::lock_guard<std::mutex> lock(m_soundMutex);
    m_soundClosed = true;
    m_soundChanged.notify_all();
}

bool CConversionWriter::WritePacket(AvPacketPtr packet, AVStream* stream, AVRational timeBase)
{
    // Picture 25 in ticks of 1/25 s becomes 90000 in a stream counting 1/90000 s.
    av_packet_rescale_ts(packet.get(), timeBase, stream->time_base);
    packet->stream_index = stream->index;
    // The muxer takes over the packet's data and may hold it back to order the two streams, so an
    // error here can belong to an earlier packet.
    int rc = av_interleaved_write_frame(m_out.get(), packet.get());
    packet.reset();
    if (rc < 0) {
        NoteWriteError(rc);
        m_trace.Printf("error: writing the program stream failed: %s", AvErrorText(rc).c_str());
        return false;
    }
    return true;
}

// An empty queue doesn't mean the sound is complete: this blocks until a packet later than samples
// arrives or CloseSound is called. A stop must therefore close the sound too, or the writer thread
// could wait here forever.
bool CConversionWriter::WriteSoundUpTo(int64_t samples)
{
    std::unique_lock<std::mutex> lock(m_soundMutex);
    for (;;) {
        m_soundChanged.wait(lock, [&] { return !m_sound.empty() || m_soundClosed; });
        if (m_sound.empty())
            return true;
        const AVPacket* next = m_sound.front().get();
        if (next->pts != AV_NOPTS_VALUE && next->pts > samples)
            return true;
        AvPacketPtr packet = std::move(m_sound.front());
        m_sound.pop_front();
        // Unlocked while writing, so that AddSound need not wait for the disk.
        lock.unlock();
        if (!WritePacket(std::move(packet), m_audioOut, m_audioTimeBase))
            return false;
        lock.lock();
    }
}

void CConversionWriter::WriterThread(CSegmentedVideoEncoder* video)
{
    bool ok = true;
    std::string error;
    AvPacketPtr packet;
    while (ok && video->Next(packet, error)) {
        // The sound up to this picture goes before it.
        ok = WriteSoundUpTo(packet->pts == AV_NOPTS_VALUE ? 0 : packet->pts * kDvdSamplesPerFrame) &&
             WritePacket(std::move(packet), m_videoOut, m_videoTimeBase);
        if (ok)
            m_framesDone.fetch_add(1);
    }
    if (!error.empty()) {
        // A stop asked for elsewhere is no error of its own, so it leaves no line in the trace,
        // but the title still counts as failed.
        if (error != "stopped")
            m_trace.Printf("error: %s", error.c_str());
        ok = false;
    }
    // No packet is later than this limit, so the rest of the sound is written and the thread ends
    // only after CloseSound.
    if (ok)
        ok = WriteSoundUpTo(INT64_MAX);
    // Called without the lock, so that the callback may call CloseSound, and before m_writerDone
    // is set, so that a waiter returns only after it has run.
    if (!ok)
        m_onFailure();
    std::lock_guard<std::mutex> lock(m_soundMutex);
    m_writerDone = true;
    m_soundChanged.notify_all();
}

void CConversionWriter::WaitUntilDone(const std::function<void()>& meanwhile)
{
    std::unique_lock<std::mutex> lock(m_soundMutex);
    // A finished writer ends the wait at once; each 50 ms without that runs meanwhile, unlocked so
    // that the writer and AddSound can go on.
    while (!m_soundChanged.wait_for(lock, std::chrono::milliseconds(50), [&] { return m_writerDone; })) {
        lock.unlock();
        meanwhile();
        lock.lock();
    }
}

void CConversionWriter::Join()
{
    // Destroying a thread that is still joinable would end the process; the check makes a second
    // Join, or one without Start, do nothing.
    if (m_writer.joinable())
        m_writer.join();
}

bool CConversionWriter::Finish()
{
    // Writes out the packets the muxer still holds back, so it must come after the last
    // WritePacket.
    int rc = av_write_trailer(m_out.get());
    if (rc < 0) {
        m_trace.Printf("error: cannot finish the program stream: %s", AvErrorText(rc).c_str());
        return false;
    }
    // A write that failed on the way (a full disk) is only recorded in the context.
    avio_flush(m_out->pb);
    if (m_out->pb->error < 0) {
        NoteWriteError(m_out->pb->error);
        m_trace.Printf("error: writing the output file failed: %s", AvErrorText(m_out->pb->error).c_str());
        return false;
    }
    // Read before closing, which sets pb to null.
    m_bytesWritten = avio_tell(m_out->pb);
    rc = avio_closep(&m_out->pb);
    if (rc < 0) {
        NoteWriteError(rc);
        m_trace.Printf("error: cannot close the output file: %s", AvErrorText(rc).c_str());
        return false;
    }
    return true;
}

void CConversionWriter::NoteWriteError(int code)
{
    int none = 0;
    // The exchange succeeds only while the stored value is 0, so later failures don't replace the
    // first; codes without an errno change nothing.
    if (const int err = ErrnoOf(code))
        m_writeErrno.compare_exchange_strong(none, err);
}
