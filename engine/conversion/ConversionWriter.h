// The converted title's file: a DVD program stream (2048-byte packs at the DVD mux rate, with
// navigation packs) into which a writer thread puts the encoded pictures as they come, each
// with the sound up to its time before it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

extern "C" {
#include <libavutil/rational.h>
}

#include "engine/movies/FfmpegHolders.h"

class CConversionTrace;
class CSegmentedVideoEncoder;
struct AVStream;

class CConversionWriter {
public:
    explicit CConversionWriter(CConversionTrace& trace) : m_trace(trace) {}
    // Waits for the writer thread, which must have been told to stop (see Start).
    ~CConversionWriter();
    CConversionWriter(const CConversionWriter&) = delete;
    CConversionWriter& operator=(const CConversionWriter&) = delete;

    // The DVD muxer; false with the reason in the trace.
    bool Create();
    // Creates the file at output and starts the stream with the video and sound the two
    // encoders describe; videoBitRate is the video's average rate.
    bool Open(const std::string& output, const AVCodecContext* video, const AVCodecContext* sound,
              int64_t videoBitRate);
    // Starts the writer thread on the pictures of video. On a failure it calls onFailure,
    // which is to stop video (so that the thread ends) and what feeds it.
    void Start(CSegmentedVideoEncoder& video, std::function<void()> onFailure);

    // Encoded sound, in order, for the writer thread; then the end of it.
    void AddSound(AvPacketPtr packet);
    void CloseSound();

    // Waits until the writer thread has written all, or failed, calling meanwhile every
    // 50 ms; then Join.
    void WaitUntilDone(const std::function<void()>& meanwhile);
    void Join();
    // Ends the stream and closes the file; false when it could not be finished or a write
    // failed on the way.
    bool Finish();

    // Pictures written so far; safe from any thread.
    int64_t FramesDone() const { return m_framesDone.load(); }
    // The file's length as the writer made it, known after Finish.
    int64_t BytesWritten() const { return m_bytesWritten; }
    // The errno of the first failed write of the file, 0 when none failed.
    int WriteErrno() const { return m_writeErrno.load(); }

private:
    void WriterThread(CSegmentedVideoEncoder* video);
    bool WriteSoundUpTo(int64_t samples);
    bool WritePacket(AvPacketPtr packet, AVStream* stream, AVRational timeBase);
    void NoteWriteError(int code);

    CConversionTrace& m_trace;
    AvOutputPtr m_out;
    AVStream* m_videoOut = nullptr;
    AVStream* m_audioOut = nullptr;
    AVRational m_videoTimeBase{0, 1}; // of the encoders' packets
    AVRational m_audioTimeBase{0, 1};
    std::function<void()> m_onFailure;
    std::thread m_writer;

    // Encoded sound on its way from the dispatcher to the writer, which puts it beside the
    // pictures of the same time.
    std::mutex m_soundMutex;
    std::condition_variable m_soundChanged;
    std::deque<AvPacketPtr> m_sound;
    bool m_soundClosed = false;
    bool m_writerDone = false;
    std::atomic<int64_t> m_framesDone{0};
    int64_t m_bytesWritten = 0;
    std::atomic<int> m_writeErrno{0};
};
