/*
 * Turns decoded sound frames of whatever format into one unbroken AC-3 stereo stream whose length
 * matches the pictures. Open comes first; then, for each frame, Place sets up the resampler and
 * lines the sound up with its time, and Resample converts the frame into a sample FIFO, from which
 * EncodeAudio cuts encoder frames and passes the packets to m_output. Place and Resample share two
 * counts: the samples that have entered the FIFO and those still to be dropped. At the end Drain
 * empties the resampler into the FIFO, and Finish, which doesn't do that itself, encodes the rest
 * up to the given end.
 */
#include "engine/conversion/ConversionSound.h"

#include <algorithm>
#include <cstdlib>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
}

#include "engine/conversion/ConversionFormat.h"
#include "engine/conversion/ConversionTrace.h"

namespace {
// Half a second in samples, 24000 at 48 kHz: the FIFO keeps at least this much after each frame
// encoded before the end.
constexpr int kSoundHoldBack = kDvdSampleRate / 2;

// A new frame with room for that many samples of stereo sound as the encoder takes it (48 kHz
// planar floats); empty when out of memory.
AvFramePtr NewStereoFrame(int samples)
{
    AvFramePtr frame(av_frame_alloc());
    if (!frame)
        return nullptr;
    // Format, sample count and layout must be set before av_frame_get_buffer, which sizes the
    // planes from them. The samples themselves start undefined, so the user has to fill them all.
    frame->format = AV_SAMPLE_FMT_FLTP;
    frame->nb_samples = samples;
    frame->sample_rate = kDvdSampleRate;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_copy(&frame->ch_layout, &stereo);
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    return frame;
}
}

bool CConversionSound::Open()
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AC3);
    if (!codec) {
        m_trace.Line("error: no AC-3 encoder");
        return false;
    }
    m_encoder.reset(avcodec_alloc_context3(codec));
    AVCodecContext* c = m_encoder.get();
    if (!c)
        return false;
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->sample_rate = kDvdSampleRate;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_copy(&c->ch_layout, &stereo);
    c->bit_rate = kDvdAudioBitRate;
    // One tick is one sample, so m_audioPts serves directly as a frame's pts.
    c->time_base = AVRational{1, kDvdSampleRate};
    int rc = avcodec_open2(c, codec, nullptr);
    if (rc < 0) {
        m_trace.Printf("error: cannot open the AC-3 encoder: %s", AvErrorText(rc).c_str());
        return false;
    }
    // Only an opened encoder knows its frame_size, so the FIFO comes after avcodec_open2. The size
    // is just a start: av_audio_fifo_write enlarges the FIFO when needed.
    m_fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 2, c->frame_size * 4));
    if (!m_fifo)
        return false;
    m_trace.Printf("audio: AC-3 stereo %d Hz, %lld bit/s", kDvdSampleRate, (long long)kDvdAudioBitRate);
    return true;
}

// wanted is the frame's time in output samples; with AV_NOPTS_VALUE the sound simply follows on
// from what came before. Nothing of the frame is converted here, only the resampler and the counts
// are prepared.
bool CConversionSound::Place(const AVFrame* frame, int64_t wanted)
{
    if (!SetUpResampler(frame))
        return false;
    if (wanted != AV_NOPTS_VALUE) {
        // Where the sound belongs against where it has got to. The start is matched exactly
        // (silence before late sound, sound before the start cut); later only real gaps and
        // overlaps such as joined recordings, so that timestamp jitter changes nothing.
        int64_t position = m_samplesQueued + swr_get_delay(m_swr.get(), kDvdSampleRate) - m_skipSamples;
        // With 48000 samples queued, 100 in the resampler and none to skip, the position is 48100.
        // A wanted of 78100 gives a drift of 30000, over the 24000 allowed, and that much silence;
        // 18100 gives -30000 and as many samples to skip.
        int64_t drift = wanted - position;
        int64_t tolerance = m_audioStarted ? kDvdSampleRate / 2 : 0;
        if (m_audioStarted && std::llabs(drift) > tolerance)
            m_trace.Printf("warning: sound %s by %.2f s at %.2f s", drift > 0 ? "gap" : "overlap",
                           std::llabs(drift) / (double)kDvdSampleRate, wanted / (double)kDvdSampleRate);
        // One call adds at most 60 s (2880000 samples), as a wrong timestamp could otherwise fill
        // the memory: the silence all enters the FIFO before any is encoded.
        if (drift > tolerance && !AddSilence(std::min<int64_t>(drift, (int64_t)kDvdSampleRate * 60)))
            return false;
        if (drift < -tolerance)
            m_skipSamples -= drift;
    }
    m_audioStarted = true;
    return true;
}

bool CConversionSound::SetUpResampler(const AVFrame* frame)
{
    CChannelLayout layout;
    // Sound without a stated layout gets the usual one for its channel count. The comparison below
    // uses this completed layout, so such frames don't rebuild the resampler each time.
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame->ch_layout.nb_channels <= 0)
        av_channel_layout_default(layout.get(), std::max(1, frame->ch_layout.nb_channels));
    else
        av_channel_layout_copy(layout.get(), &frame->ch_layout);
    if (m_swr && m_swrFormat == frame->format && m_swrRate == frame->sample_rate &&
        av_channel_layout_compare(layout.get(), m_swrLayout.get()) == 0)
        return true;
    m_swr.reset();
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    SwrContext* swr = nullptr;
    int rc = swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_FLTP, kDvdSampleRate, layout.get(),
                                 (AVSampleFormat)frame->format, frame->sample_rate, 0, nullptr);
    // Owned before swr_init runs, so that a failure there doesn't leak it.
    m_swr.reset(swr);
    if (rc >= 0)
        rc = swr_init(m_swr.get());
    if (rc < 0) {
        m_trace.Printf("error: cannot resample %d Hz %d-channel sound: %s", frame->sample_rate,
                       layout.get()->nb_channels, AvErrorText(rc).c_str());
        return false;
    }
    m_swrLayout = std::move(layout);
    m_swrFormat = frame->format;
    m_swrRate = frame->sample_rate;
    return true;
}

// A null frame makes swr_convert give out what the resampler still holds.
bool CConversionSound::Resample(const AVFrame* frame)
{
    int room = swr_get_out_samples(m_swr.get(), frame ? frame->nb_samples : 0);
    if (room <= 0)
        return true;
    AvFramePtr buffer = NewStereoFrame(room);
    if (!buffer)
        return false;
    const int got = swr_convert(m_swr.get(), buffer->data, room,
                                frame ? (const uint8_t**)frame->extended_data : nullptr, frame ? frame->nb_samples : 0);
    bool ok = got >= 0;
    if (ok && got > 0) {
        // A skip can span several frames: with 1500 to drop and 1024 converted each time, the
        // first block goes whole, and the second loses 476 and queues 548.
        int skip = (int)std::min<int64_t>(m_skipSamples, got);
        m_skipSamples -= skip;
        if (got > skip) {
            void* planes[2] = {buffer->data[0] + skip * sizeof(float), buffer->data[1] + skip * sizeof(float)};
            ok = av_audio_fifo_write(m_fifo.get(), planes, got - skip) == got - skip;
            if (ok)
                m_samplesQueued += got - skip;
        }
    }
    buffer.reset();
    return ok && EncodeAudio(false);
}

bool CConversionSound::Drain()
{
    return !m_swr || Resample(nullptr);
}

bool CConversionSound::AddSilence(int64_t samples)
{
    static const float zeros[1024] = {};
    while (samples > 0) {
        int n = (int)std::min<int64_t>(samples, 1024);
        // Both channels read the same zeros. Silence goes straight to the FIFO, so a pending skip
        // doesn't eat it.
        void* planes[2] = {(void*)zeros, (void*)zeros};
        if (av_audio_fifo_write(m_fifo.get(), planes, n) != n)
            return false;
        m_samplesQueued += n;
        samples -= n;
    }
    return EncodeAudio(false);
}

bool CConversionSound::SendAudioFrame(AVFrame* frame)
{
    int rc = avcodec_send_frame(m_encoder.get(), frame);
    if (rc < 0) {
        m_trace.Printf("error: audio encoding failed: %s", AvErrorText(rc).c_str());
        return false;
    }
    // Takes packets until the encoder wants more input, so that the next avcodec_send_frame isn't
    // refused for a full output.
    for (;;) {
        AvPacketPtr packet(av_packet_alloc());
        if (!packet)
            return false;
        rc = avcodec_receive_packet(m_encoder.get(), packet.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return true;
        if (rc < 0) {
            m_trace.Printf("error: audio encoding failed: %s", AvErrorText(rc).c_str());
            return false;
        }
        if (!m_output(std::move(packet)))
            return false;
    }
}

bool CConversionSound::EncodeAudio(bool flush, int64_t endSamples)
{
    // Half a second stays unencoded until the end, where the sound is cut to the pictures'
    // length: a decoder's padding after the stated end goes.
    const int frameSize = m_encoder->frame_size;
    // The encoder gives out a frame's last samples (its lead-in) only with the frame after
    // it: the sound up to the end takes that much silence more.
    const int64_t encodedEnd = endSamples == INT64_MAX ? endSamples : endSamples + m_encoder->initial_padding;
    for (;;) {
        const int available = av_audio_fifo_size(m_fifo.get());
        // Before the end, a frame of 1536 samples is encoded only once 25536 are waiting. When
        // flushing, the end decides instead of the FIFO, so sound that runs out early is continued
        // with silence.
        if (flush ? m_audioPts >= encodedEnd : available < frameSize + kSoundHoldBack)
            break;
        AvFramePtr frame = NewStereoFrame(frameSize);
        if (!frame)
            return false;
        // With the end at 10700, a lead-in of 256 and m_audioPts at 9216, this frame takes 1484
        // samples and 52 of silence. The next pts, 10752, is still below 10956, so one frame
        // wholly of silence follows.
        const int wanted = (int)std::clamp<int64_t>(endSamples - m_audioPts, 0, frameSize);
        int got = wanted > 0 ? av_audio_fifo_read(m_fifo.get(), (void**)frame->data, wanted) : 0;
        // The encoder takes whole frames only: the last one is completed with silence.
        for (int ch = 0; ch < 2; ++ch)
            std::fill((float*)frame->data[ch] + std::max(got, 0), (float*)frame->data[ch] + frameSize, 0.0f);
        frame->pts = m_audioPts;
        m_audioPts += frameSize;
        if (!SendAudioFrame(frame.get()))
            return false;
    }
    if (!flush)
        return true;
    // Sound beyond the end is dropped here. The null frame then drains the encoder, which takes no
    // more frames afterwards.
    av_audio_fifo_reset(m_fifo.get());
    return SendAudioFrame(nullptr);
}

bool CConversionSound::Finish(int64_t endSamples)
{
    return EncodeAudio(true, endSamples);
}
