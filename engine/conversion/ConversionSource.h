// The movie a conversion reads: its picture and sound streams chosen and their decoders
// opened, how long its title is to last, and its packets read and decoded in file order,
// with the times of its pictures and sound on the title's clock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/avutil.h>
}

#include "engine/conversion/ConversionDecoder.h"
#include "engine/conversion/ConversionGeometry.h"
#include "engine/movies/FfmpegHolders.h"

class CConversionTrace;
class CEncoderPool;

struct StreamCounts {
    int64_t packets = 0;
    int64_t decoded = 0;  // frames, or samples for audio
    int64_t errors = 0;
};

// Takes the decoded pictures and sound, in the order the decoders give them; false stops
// the reading.
class CDecodedFrameSink {
public:
    virtual bool OnVideoFrame(AVFrame* frame) = 0;
    virtual bool OnAudioFrame(AVFrame* frame) = 0;

protected:
    ~CDecodedFrameSink() = default;
};

class CConversionSource {
public:
    // decoderShare: the movies decoded at once, which share the decoding threads; memory:
    // the job's budget, which counts the decoders' pictures (none: not counted).
    explicit CConversionSource(CConversionTrace& trace, int decoderShare = 1,
                               std::shared_ptr<CEncoderPool> memory = nullptr)
        : m_trace(trace), m_decoderShare(decoderShare < 1 ? 1 : decoderShare), m_memory(std::move(memory))
    {
    }
    CConversionSource(const CConversionSource&) = delete;
    CConversionSource& operator=(const CConversionSource&) = delete;

    // Opens the movie at path, chooses its picture and sound streams and opens their
    // decoders; its picture goes onto a frame of that shape (a black picture too, for a movie
    // without one). False, with the reason in the trace, when the movie cannot be read.
    bool Open(const std::string& path, DvdFrameShape frame);
    // The same for a reader of the pictures alone (a part of a title decoded on its own).
    bool OpenPictures(const std::string& path, DvdFrameShape frame);

    bool HasVideo() const { return m_videoIndex >= 0; }
    // The picture stream's parameters (null without one) and what its open decoder takes of
    // the budget (bytes).
    const AVCodecParameters* VideoParameters() const;
    std::size_t PictureDecoderBytes() const { return m_videoDecoder.ChargedBytes(); }
    bool HasAudio() const { return m_audioIndex >= 0; }
    // Where the picture goes on the DVD frame, and whether it stays interlaced.
    const ConversionPictureFit& Fit() const { return m_fit; }
    bool Interlaced() const { return m_interlaced; }
    bool TopFieldFirst() const { return m_topFieldFirst; }
    // Output frames expected at 25 fps from the source's duration, and the same from what
    // its headers say it lasts, if longer.
    int64_t TotalFrames() const { return m_totalFrames; }
    int64_t StatedFrames() const { return m_statedFrames; }

    // Reads the movie to its end, decoding the packets of the chosen streams into sink; false
    // when the reading fails, sink refuses a frame, or stop is set.
    bool DecodeAll(CDecodedFrameSink& sink, const std::atomic<bool>& stop);
    // From now on the reading decodes the sound alone (the pictures are decoded in parts):
    // the picture decoder goes, and its share of the budget with it.
    void SkipPictures();
    // Goes back to the key picture at or before the time of output slot `slot`, as the
    // movie's index knows it; the pictures decoded next come from there. False when the
    // movie cannot be read from there.
    bool SeekBefore(int64_t slot);
    // The output slots of the key pictures the movie's index lists (where a part of the title
    // may begin), in order; empty without an index or where the clock may jump (MPEG
    // streams, whose times are joined up as they are read from the start).
    std::vector<int64_t> KeyPictureSlots();
    // Hands the pictures and sound still inside the decoders to sink.
    bool Drain(CDecodedFrameSink& sink);
    // Once drained: the decoders and their pictures go, and their share of the budget.
    void CloseDecoders();
    // Packets read, frames decoded (counted by the sink) and errors, per stream.
    StreamCounts& VideoCounts() { return m_videoCounts; }
    StreamCounts& AudioCounts() { return m_audioCounts; }

    // The output slot at which a decoded picture starts showing; pictures are given in the
    // order they show, each once.
    int64_t SlotOf(AVFrame* picture);
    // The slot at which the last picture given to SlotOf stops showing; 0 before the first.
    int64_t PicturesEndSlot() const;
    // Where sound stamped pts (ticks of its stream) belongs: output samples from the start.
    int64_t SampleOf(int64_t pts) const;

private:
    bool Open(const std::string& path, DvdFrameShape frame, bool sound);
    bool OpenDecoder(int index, CConversionDecoder& decoder);
    bool DecodePacket(AVCodecContext* decoder, const AVPacket* packet, bool video, CDecodedFrameSink& sink);
    int64_t ZeroBased(int64_t pts, AVRational timeBase) const;
    void JoinTimestamps(AVPacket* packet);

    CConversionTrace& m_trace;
    int m_decoderShare;
    std::shared_ptr<CEncoderPool> m_memory;
    AvInputPtr m_in;
    int m_videoIndex = -1;
    int m_audioIndex = -1;
    CConversionDecoder m_videoDecoder;
    CConversionDecoder m_audioDecoder;
    int64_t m_zeroUs = 0;        // the source's start, in microseconds
    int64_t m_totalFrames = 0;   // output frames expected at 25 fps from the source's duration
    int64_t m_statedFrames = 0;  // the same from what the source's headers say, if longer
    int64_t m_tsOffset = 0;      // microseconds added to joined-up source timestamps
    int64_t m_lastTs[2] = {AV_NOPTS_VALUE, AV_NOPTS_VALUE}; // video, sound
    int64_t m_maxTs = AV_NOPTS_VALUE;
    ConversionPictureFit m_fit;
    bool m_interlaced = false;
    bool m_topFieldFirst = false;

    // Picture times are ticks of the video stream's time base.
    int64_t m_videoZero = 0;                    // the source's start
    int64_t m_currentEnd = AV_NOPTS_VALUE;      // where the last picture is over
    int64_t m_firstPacketDts = AV_NOPTS_VALUE;  // of the first video packet read
    bool m_firstPacketRead = false;
    int64_t m_decodeLag = -1;                   // see SlotOf; -1 before the first picture

    bool m_skipPictures = false;

    StreamCounts m_videoCounts, m_audioCounts;
};
