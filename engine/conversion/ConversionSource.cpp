#include "engine/conversion/ConversionSource.h"

#include <algorithm>
#include <climits>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "engine/conversion/ConversionFormat.h"
#include "engine/conversion/ConversionTiming.h"
#include "engine/conversion/ConversionTrace.h"

namespace {
// Sound before the first picture by more than this (microseconds) is the movie's own, not a
// lead to be cut.
constexpr int64_t kSoundLeadKeptUs = AV_TIME_BASE;
}

bool CConversionSource::OpenDecoder(int index, CConversionDecoder& decoder)
{
    return OpenConversionDecoder(m_in.get(), index, m_decoderShare, m_memory, m_trace, decoder);
}

bool CConversionSource::Open(const std::string& source, DvdFrameShape frame)
{
    return Open(source, frame, true);
}

bool CConversionSource::OpenPictures(const std::string& source, DvdFrameShape frame)
{
    return Open(source, frame, false);
}

bool CConversionSource::Open(const std::string& source, DvdFrameShape frame, bool sound)
{
    // Only a regular file, opened without waiting: a pipe would keep the conversion waiting.
    std::string why;
    int rc = OpenInputFile(m_in, source, why);
    if (rc < 0) {
        m_trace.Printf("error: cannot open the source: %s", why.empty() ? AvErrorText(rc).c_str() : why.c_str());
        return false;
    }
    rc = avformat_find_stream_info(m_in.get(), nullptr);
    if (rc < 0) {
        m_trace.Printf("error: cannot read the source's streams: %s", AvErrorText(rc).c_str());
        return false;
    }
    m_trace.Printf("input format %s, duration %.3f s, %u stream(s)", m_in->iformat->name,
                   m_in->duration == AV_NOPTS_VALUE ? -1.0 : m_in->duration / (double)AV_TIME_BASE,
                   m_in->nb_streams);
    if (m_in->nb_streams == 0) {
        m_trace.Line("error: the source holds no streams: damaged, or not a movie");
        return false;
    }

    m_videoIndex = av_find_best_stream(m_in.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (m_videoIndex >= 0 && (m_in->streams[m_videoIndex]->disposition & AV_DISPOSITION_ATTACHED_PIC))
        m_videoIndex = -1;
    m_audioIndex = av_find_best_stream(m_in.get(), AVMEDIA_TYPE_AUDIO, -1, m_videoIndex, nullptr, 0);
    if (m_videoIndex < 0)
        m_videoIndex = -1;
    if (m_audioIndex < 0)
        m_audioIndex = -1;

    if (m_videoIndex >= 0) {
        AVStream* st = m_in->streams[m_videoIndex];
        AVRational sar = av_guess_sample_aspect_ratio(m_in.get(), st, nullptr);
        AVRational fps = av_guess_frame_rate(m_in.get(), st, nullptr);
        m_trace.Printf("video stream %d: %s %dx%d, pixel aspect %d:%d, %.3f fps", m_videoIndex,
                       avcodec_get_name(st->codecpar->codec_id), st->codecpar->width,
                       st->codecpar->height, sar.num, sar.den, fps.den ? av_q2d(fps) : 0.0);
        if (!OpenDecoder(m_videoIndex, m_videoDecoder))
            return false;
        double dar = ConversionDisplayAspect(st->codecpar->width, st->codecpar->height, sar.num, sar.den);
        m_fit = FitPictureOnDvdFrame(dar, frame);
        m_trace.Printf("display aspect %.4f: %s title, picture %dx%d at %d,%d", dar,
                       m_fit.wide ? "16:9" : "4:3", m_fit.width, m_fit.height, m_fit.x, m_fit.y);
        // Interlaced PAL pictures (camcorder DV, TV captures) stay interlaced, in their field
        // order, when their lines and rate are kept; otherwise they are made progressive.
        const AVFieldOrder order = st->codecpar->field_order;
        const bool interlaced = order == AV_FIELD_TT || order == AV_FIELD_BB || order == AV_FIELD_TB ||
                                order == AV_FIELD_BT || st->codecpar->codec_id == AV_CODEC_ID_DVVIDEO;
        m_interlaced = interlaced && st->codecpar->height == kDvdHeight && m_fit.height == kDvdHeight &&
                       fps.num > 0 && fps.den > 0 && std::fabs(av_q2d(fps) - kDvdFps) < 0.01;
        m_topFieldFirst = order == AV_FIELD_TT || order == AV_FIELD_TB;
        if (m_interlaced)
            m_trace.Printf("interlaced pictures, %s field first", m_topFieldFirst ? "top" : "bottom");
    } else {
        m_fit = FitPictureOnDvdFrame(4.0 / 3.0, frame);
        m_trace.Line("no video stream: the title shows a black picture");
    }
    if (m_audioIndex >= 0 && sound) {
        AVStream* st = m_in->streams[m_audioIndex];
        m_trace.Printf("audio stream %d: %s, %d Hz, %d channel(s)", m_audioIndex,
                       avcodec_get_name(st->codecpar->codec_id), st->codecpar->sample_rate,
                       st->codecpar->ch_layout.nb_channels);
        if (!OpenDecoder(m_audioIndex, m_audioDecoder))
            return false;
    } else if (sound) {
        m_trace.Line("no audio stream: the title gets a silent sound track");
    }

    m_zeroUs = m_in->start_time == AV_NOPTS_VALUE ? 0 : m_in->start_time;
    if (m_videoIndex >= 0) {
        const AVStream* st = m_in->streams[m_videoIndex];
        m_videoZero = StreamZero(m_zeroUs, st->start_time, st->time_base);
        // The title starts with the first picture, its sound with the sound of that moment:
        // sound a little before it (an MPEG stream's, an encoder's lead) is cut, so that
        // pictures at 50 a second keep 0, 2, 4 ... Sound that starts well before the pictures
        // stays, with the first picture shown over it.
        if (st->start_time != AV_NOPTS_VALUE) {
            const int64_t pictureUs = av_rescale_q(st->start_time, st->time_base, AV_TIME_BASE_Q);
            if (pictureUs > m_zeroUs && pictureUs - m_zeroUs <= kSoundLeadKeptUs) {
                m_zeroUs = pictureUs;
                m_videoZero = st->start_time;
            }
        }
    }
    double seconds = 0.0;
    if (m_in->duration != AV_NOPTS_VALUE && m_in->duration > 0) {
        seconds = m_in->duration / (double)AV_TIME_BASE;
    } else {
        for (int index : {m_videoIndex, m_audioIndex}) {
            if (index < 0)
                continue;
            AVStream* st = m_in->streams[index];
            if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
                seconds = std::max(seconds, st->duration * av_q2d(st->time_base));
        }
    }
    m_totalFrames = std::clamp<int64_t>(std::llround(seconds * kDvdFps), 0, INT_MAX);
    m_trace.Printf("output: %lld frames expected", (long long)m_totalFrames);
    // What the file says it lasts: an AVI's headers keep the frame count of the whole movie
    // when its data has been cut short, however little of it the reader finds.
    m_statedFrames = m_totalFrames;
    if (m_videoIndex >= 0) {
        const AVStream* st = m_in->streams[m_videoIndex];
        const AVRational rate = st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0 ? st->avg_frame_rate
                                                                                         : st->r_frame_rate;
        if (st->nb_frames > 0 && rate.num > 0 && rate.den > 0)
            m_statedFrames = std::max<int64_t>(
                m_statedFrames, std::clamp<int64_t>(std::llround(st->nb_frames / av_q2d(rate) * kDvdFps), 0, INT_MAX));
    }
    return true;
}

bool CConversionSource::DecodeAll(CDecodedFrameSink& sink, const std::atomic<bool>& stop)
{
    AvPacketPtr packet(av_packet_alloc());
    if (!packet)
        return false;
    bool ok = true;
    for (;;) {
        int rc = av_read_frame(m_in.get(), packet.get());
        if (rc == AVERROR_EOF)
            break;
        if (rc < 0) {
            m_trace.Printf("error: reading the source failed: %s", AvErrorText(rc).c_str());
            ok = false;
            break;
        }
        JoinTimestamps(packet.get());
        if (packet->stream_index == m_videoIndex && !m_skipPictures) {
            if (!m_firstPacketRead)
                m_firstPacketDts = packet->dts;
            m_firstPacketRead = true;
            ++m_videoCounts.packets;
            ok = DecodePacket(m_videoDecoder.get(), packet.get(), true, sink);
        } else if (packet->stream_index == m_audioIndex && m_audioDecoder) {
            ++m_audioCounts.packets;
            ok = DecodePacket(m_audioDecoder.get(), packet.get(), false, sink);
        }
        av_packet_unref(packet.get());
        if (!ok || stop.load()) {
            ok = false;
            break;
        }
    }
    return ok;
}

bool CConversionSource::Drain(CDecodedFrameSink& sink)
{
    if (m_videoDecoder && !m_skipPictures && !DecodePacket(m_videoDecoder.get(), nullptr, true, sink))
        return false;
    if (m_audioDecoder && !DecodePacket(m_audioDecoder.get(), nullptr, false, sink))
        return false;
    return true;
}

const AVCodecParameters* CConversionSource::VideoParameters() const
{
    return m_videoIndex >= 0 ? m_in->streams[m_videoIndex]->codecpar : nullptr;
}

void CConversionSource::SkipPictures()
{
    m_skipPictures = true;
    m_videoDecoder.Close();
}

void CConversionSource::CloseDecoders()
{
    m_videoDecoder.Close();
    m_audioDecoder.Close();
}

bool CConversionSource::DecodePacket(AVCodecContext* decoder, const AVPacket* packet, bool video,
                                     CDecodedFrameSink& sink)
{
    StreamCounts& counts = video ? m_videoCounts : m_audioCounts;
    int rc = avcodec_send_packet(decoder, packet);
    if (rc < 0 && rc != AVERROR_EOF) {
        // A damaged packet: like a player, go on with the next one.
        ++counts.errors;
        if (counts.errors <= 10)
            m_trace.Printf("warning: %s packet not decoded: %s", video ? "video" : "audio", AvErrorText(rc).c_str());
        if (rc != AVERROR(EAGAIN))
            return true;
    }
    AvFramePtr frame(av_frame_alloc());
    if (!frame)
        return false;
    bool ok = true;
    for (;;) {
        rc = avcodec_receive_frame(decoder, frame.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            break;
        if (rc < 0) {
            ++counts.errors;
            if (counts.errors <= 10)
                m_trace.Printf("warning: %s decoding error: %s", video ? "video" : "audio", AvErrorText(rc).c_str());
            break;
        }
        ok = video ? sink.OnVideoFrame(frame.get()) : sink.OnAudioFrame(frame.get());
        av_frame_unref(frame.get());
        if (!ok)
            break;
    }
    return ok;
}

void CConversionSource::JoinTimestamps(AVPacket* packet)
{
    // MPEG streams may restart their clock (joined recordings, edited captures): such a jump
    // is taken out, so that what follows plays on after what came before.
    if (!(m_in->iformat->flags & AVFMT_TS_DISCONT) ||
        (packet->stream_index != m_videoIndex && packet->stream_index != m_audioIndex))
        return;
    AVStream* st = m_in->streams[packet->stream_index];
    int64_t& streamLast = m_lastTs[packet->stream_index == m_videoIndex ? 0 : 1];
    if (packet->dts != AV_NOPTS_VALUE) {
        // Within one stream time never goes back; across streams it never leaps ahead.
        int64_t ts = av_rescale_q(packet->dts, st->time_base, AV_TIME_BASE_Q) + m_tsOffset;
        int64_t from = AV_NOPTS_VALUE;
        if (streamLast != AV_NOPTS_VALUE && ts < streamLast - AV_TIME_BASE / 2)
            from = streamLast;
        else if (m_maxTs != AV_NOPTS_VALUE && ts > m_maxTs + 10 * (int64_t)AV_TIME_BASE)
            from = m_maxTs;
        if (from != AV_NOPTS_VALUE) {
            m_trace.Printf("warning: the source's clock jumps by %.2f s at %.2f s; joined up",
                           (ts - from) / (double)AV_TIME_BASE, (from - m_zeroUs) / (double)AV_TIME_BASE);
            m_tsOffset -= ts - from;
            ts = from;
        }
        streamLast = ts;
        m_maxTs = m_maxTs == AV_NOPTS_VALUE ? ts : std::max(m_maxTs, ts);
    }
    if (m_tsOffset != 0) {
        int64_t offset = av_rescale_q(m_tsOffset, AV_TIME_BASE_Q, st->time_base);
        if (packet->pts != AV_NOPTS_VALUE)
            packet->pts += offset;
        if (packet->dts != AV_NOPTS_VALUE)
            packet->dts += offset;
    }
}

int64_t CConversionSource::SlotOf(AVFrame* picture)
{
    AVStream* st = m_in->streams[m_videoIndex];
    const AVRational rate = av_guess_frame_rate(m_in.get(), st, picture);
    int64_t pts = picture->best_effort_timestamp;
    // A stream that states only when each picture is decoded (AVI) gives a decoder that
    // reorders B-pictures the time of a later packet for each picture (whatever times the
    // demuxer made up for some of them): the lag is taken off every picture, no more than the
    // decoder's reordering, so that the first picture starts with the first packet.
    if (m_decodeLag < 0) {
        m_decodeLag = FirstPictureDecodingLag(m_in.get(), st, m_videoDecoder.get(), picture, m_firstPacketDts);
        if (m_decodeLag > 0)
            m_trace.Printf("pictures carry decoding times: shown %lld tick(s) earlier", (long long)m_decodeLag);
    }
    if (pts != AV_NOPTS_VALUE)
        pts -= m_decodeLag;
    const int64_t start = pts != AV_NOPTS_VALUE            ? pts
                          : m_currentEnd != AV_NOPTS_VALUE ? m_currentEnd
                                                           : m_videoZero;
    // A picture shows from the output slot nearest its time until the next picture's slot.
    m_currentEnd = start + PictureTicks(picture->pkt_duration, rate, st->time_base);
    return std::max<int64_t>(0, OutputSlot(start, m_videoZero, st->time_base));
}

bool CConversionSource::SeekBefore(int64_t slot)
{
    AVStream* st = m_in->streams[m_videoIndex];
    const int64_t ts = m_videoZero + av_rescale_q(std::max<int64_t>(0, slot), AVRational{1, kDvdFps}, st->time_base);
    const int rc = av_seek_frame(m_in.get(), m_videoIndex, ts, AVSEEK_FLAG_BACKWARD);
    if (rc < 0) {
        m_trace.Printf("error: cannot read the source from %.2f s: %s", slot / (double)kDvdFps, AvErrorText(rc).c_str());
        return false;
    }
    avcodec_flush_buffers(m_videoDecoder.get());
    // The pictures from there on are timed as from the start: the first packet read and the
    // first picture out measure the decoder's lag again.
    m_currentEnd = AV_NOPTS_VALUE;
    m_firstPacketDts = AV_NOPTS_VALUE;
    m_firstPacketRead = false;
    m_decodeLag = -1;
    return true;
}

std::vector<int64_t> CConversionSource::KeyPictureSlots()
{
    std::vector<int64_t> slots;
    if (m_videoIndex < 0 || (m_in->iformat->flags & AVFMT_TS_DISCONT))
        return slots;
    AVStream* st = m_in->streams[m_videoIndex];
    // Some readers (Matroska's) load their index with the first seek.
    if (avformat_index_get_entries_count(st) <= 1 && m_in->pb && (m_in->pb->seekable & AVIO_SEEKABLE_NORMAL))
        av_seek_frame(m_in.get(), m_videoIndex, m_videoZero, AVSEEK_FLAG_BACKWARD);
    const int entries = avformat_index_get_entries_count(st);
    for (int i = 0; i < entries; ++i) {
        const AVIndexEntry* entry = avformat_index_get_entry(st, i);
        if (entry && (entry->flags & AVINDEX_KEYFRAME) && entry->timestamp != AV_NOPTS_VALUE) {
            const int64_t slot = OutputSlot(entry->timestamp, m_videoZero, st->time_base);
            if (slot > 0 && (slots.empty() || slot > slots.back()))
                slots.push_back(slot);
        }
    }
    return slots;
}

int64_t CConversionSource::PicturesEndSlot() const
{
    if (m_currentEnd == AV_NOPTS_VALUE)
        return 0;
    return OutputSlot(m_currentEnd, m_videoZero, m_in->streams[m_videoIndex]->time_base);
}

int64_t CConversionSource::SampleOf(int64_t pts) const
{
    const AVStream* st = m_in->streams[m_audioIndex];
    return av_rescale(ZeroBased(pts, st->time_base), kDvdSampleRate, AV_TIME_BASE);
}

int64_t CConversionSource::ZeroBased(int64_t pts, AVRational timeBase) const
{
    return av_rescale_q(pts, timeBase, AVRational{1, AV_TIME_BASE}) - m_zeroUs;
}
