// The sound of a converted title: the source's sound resampled to 48 kHz stereo, kept in
// step with the title's clock (silence where it has gaps, overlaps cut), and encoded as AC-3;
// a title without sound gets silence.
#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <utility>

#include "engine/movies/FfmpegHolders.h"

class CConversionTrace;

class CConversionSound {
public:
    // Takes each encoded packet in turn; false stops the encoding.
    using PacketOutput = std::function<bool(AvPacketPtr packet)>;

    CConversionSound(CConversionTrace& trace, PacketOutput output) : m_trace(trace), m_output(std::move(output)) {}
    CConversionSound(const CConversionSound&) = delete;
    CConversionSound& operator=(const CConversionSound&) = delete;

    // Opens the AC-3 encoder; false with the reason in the trace.
    bool Open();
    // The encoder, which describes the sound stream.
    const AVCodecContext* Encoder() const { return m_encoder.get(); }

    // Readies the resampler for a decoded frame and brings the sound to the output sample
    // where the frame belongs (AV_NOPTS_VALUE when it has no time: where the sound has got to).
    bool Place(const AVFrame* frame, int64_t wanted);
    // The frame's samples, after Place; whole encoder frames are encoded as they fill.
    bool Resample(const AVFrame* frame);
    // The samples still inside the resampler.
    bool Drain();
    bool AddSilence(int64_t samples);
    // Encodes what is queued up to endSamples (the last frame filled with silence) and
    // empties the encoder.
    bool Finish(int64_t endSamples);
    // Samples put into the queue so far, silence included.
    int64_t SamplesQueued() const { return m_samplesQueued; }

private:
    bool SetUpResampler(const AVFrame* frame);
    bool EncodeAudio(bool flush, int64_t endSamples = INT64_MAX);
    bool SendAudioFrame(AVFrame* frame);

    CConversionTrace& m_trace;
    PacketOutput m_output;
    AvCodecContextPtr m_encoder;

    // Resampler, samples waiting for a whole encoder frame, samples written so far.
    SwrContextPtr m_swr;
    CChannelLayout m_swrLayout;
    int m_swrFormat = -1, m_swrRate = 0;
    AvAudioFifoPtr m_fifo;
    bool m_audioStarted = false;
    int64_t m_skipSamples = 0;
    int64_t m_samplesQueued = 0; // samples put into the fifo, silence included
    int64_t m_audioPts = 0;      // samples handed to the encoder
};
