/*
 * Reads facts and still pictures out of movie files with FFmpeg. A reader opens the file and hands
 * out decoded pictures with times counted from the movie's start. Two grabs build on it: one seeks
 * near the wanted time and keeps the picture on screen then, at full size, the other decodes from
 * the beginning and keeps the nearest one at 80 x 60. Both convert the kept picture to RGB and on
 * to a packed DIB. Probing needs no decoded picture and remembers the facts of the last file asked
 * about.
 */
#include "engine/VideoEdit.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "engine/BmpFile.h"
#include "engine/Utilities.h"

CVideoEdit* g_videoEdit = nullptr;

namespace {

// Seconds of slack when times are compared, so rounding in timestamps does not push a picture past
// the wanted time: one at 3.0005 still counts as shown at 3.0.
constexpr double kTolerance = 1e-3;

// How far the reader got when it failed.
enum class OpenStage { Ok, Alloc, Open, StreamInfo, NoVideo, Decoder };

// The first video stream of a movie file, decoded frame by frame in file order.
class MovieReader {
public:
    MovieReader() = default;
    // Not copyable: the destructor frees the FFmpeg objects, and a copy would free them a second
    // time.
    MovieReader(const MovieReader&) = delete;
    MovieReader& operator=(const MovieReader&) = delete;
    ~MovieReader() { Close(); }

    // The stage returned tells how much is usable. From Decoder on the video stream is known, so
    // its size and duration can be asked for; NextFrame and SeekTo need Ok. A failed open leaves
    // what it allocated to the next Close.
    OpenStage Open(const std::string& path)
    {
        Close();
        m_fmt = avformat_alloc_context();
        m_packet = av_packet_alloc();
        m_frame = av_frame_alloc();
        if (!m_fmt || !m_packet || !m_frame)
            return OpenStage::Alloc;
        if (avformat_open_input(&m_fmt, path.c_str(), nullptr, nullptr) < 0) {
            m_fmt = nullptr; // freed by the failed open
            return OpenStage::Open;
        }
        if (avformat_find_stream_info(m_fmt, nullptr) < 0)
            return OpenStage::StreamInfo;
        m_stream = av_find_best_stream(m_fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (m_stream < 0)
            return OpenStage::NoVideo;
        AVStream* st = m_fmt->streams[m_stream];
        const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
        // Set before the decoder is checked, so the error text can name a format that has no
        // decoder.
        m_codecName = avcodec_get_name(st->codecpar->codec_id);
        if (!codec)
            return OpenStage::Decoder;
        m_dec = avcodec_alloc_context3(codec);
        if (!m_dec || avcodec_parameters_to_context(m_dec, st->codecpar) < 0)
            return OpenStage::Decoder;
        m_dec->thread_count = 2;
        if (avcodec_open2(m_dec, codec, nullptr) < 0)
            return OpenStage::Decoder;
        // Timestamps need not begin at 0. The container's start, in microseconds, is preferred
        // over the stream's own: with a start of 500000 (0.5 s), a picture stamped 0.54 s is
        // reported at 0.04 s.
        if (m_fmt->start_time != AV_NOPTS_VALUE)
            m_start = m_fmt->start_time / (double)AV_TIME_BASE;
        else if (st->start_time != AV_NOPTS_VALUE)
            m_start = st->start_time * av_q2d(st->time_base);
        const AVRational fps = av_guess_frame_rate(m_fmt, st, nullptr);
        // 0 stands for an unknown rate and also avoids a division by a zero denominator.
        m_frameRate = fps.num > 0 && fps.den > 0 ? av_q2d(fps) : 0.0;
        return OpenStage::Ok;
    }

    // Resets the position state too, so the same reader can be opened again and starts like a new
    // one.
    void Close()
    {
        if (m_dec)
            avcodec_free_context(&m_dec);
        if (m_fmt)
            avformat_close_input(&m_fmt);
        if (m_packet)
            av_packet_free(&m_packet);
        if (m_frame)
            av_frame_free(&m_frame);
        m_stream = -1;
        m_start = 0;
        m_frameRate = 0;
        m_drained = false;
        m_haveTime = false;
    }

    // Takes the container's duration first, then the stream's in its own time base, and gives 0
    // when neither is known. Needs a reader whose video stream was found, as m_stream indexes the
    // streams.
    double Duration() const
    {
        if (m_fmt->duration != AV_NOPTS_VALUE && m_fmt->duration > 0)
            return m_fmt->duration / (double)AV_TIME_BASE;
        const AVStream* st = m_fmt->streams[m_stream];
        if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
            return st->duration * av_q2d(st->time_base);
        return 0.0;
    }
    double FrameRate() const { return m_frameRate; }
    int Width() const { return m_fmt->streams[m_stream]->codecpar->width; }
    int Height() const { return m_fmt->streams[m_stream]->codecpar->height; }
    const std::string& CodecName() const { return m_codecName; }
    // An unknown rate is taken as 25 frames a second, 0.04 s each, so callers never divide by
    // zero.
    double FrameDuration() const { return m_frameRate > 0 ? 1.0 / m_frameRate : 0.04; }

    // The next decoded picture (in Frame()) with its time in seconds from the movie's start.
    bool NextFrame(double& seconds)
    {
        for (;;) {
            // The decoder is asked before more is read, because one packet can yield several
            // pictures and some come out only after later packets.
            const int got = avcodec_receive_frame(m_dec, m_frame);
            if (got == 0) {
                const AVStream* st = m_fmt->streams[m_stream];
                const std::int64_t ts = m_frame->best_effort_timestamp;
                // A picture without a timestamp is placed one frame after the one before it, or at
                // 0 when there is none since the open or the last seek.
                if (ts != AV_NOPTS_VALUE)
                    seconds = ts * av_q2d(st->time_base) - m_start;
                else
                    seconds = m_haveTime ? m_lastTime + FrameDuration() : 0.0;
                m_lastTime = seconds;
                m_haveTime = true;
                return true;
            }
            // EAGAIN means the decoder wants another packet. Any other code ends the reading, and
            // so does EAGAIN once the flush was sent, since no packet follows it.
            if (got != AVERROR(EAGAIN) || m_drained)
                return false;
            if (av_read_frame(m_fmt, m_packet) < 0) {
                // The null packet tells the decoder that the input is over, so it gives out the
                // pictures it still holds back; without it the movie's last ones could be lost. A
                // read error is handled like the end of the file.
                avcodec_send_packet(m_dec, nullptr);
                m_drained = true;
                continue;
            }
            // A damaged packet is skipped; the decoder goes on with the next one.
            if (m_packet->stream_index == m_stream)
                avcodec_send_packet(m_dec, m_packet);
            // Packets of other streams, such as sound, are released here too, as the next read
            // reuses the same packet.
            av_packet_unref(m_packet);
        }
    }

    // Moves to the last key frame at or before the time; decoding starts again from there.
    bool SeekTo(double seconds)
    {
        // The movie's start is added back because the file is addressed by its own timestamps.
        // Stream -1 makes the unit microseconds: 2 s in a movie starting at 0.5 s becomes 2500000.
        const std::int64_t ts = (std::int64_t)std::llround((m_start + std::max(0.0, seconds)) * AV_TIME_BASE);
        const int rc = avformat_seek_file(m_fmt, -1, INT64_MIN, ts, ts, 0);
        // Drops pictures and references from the old position. The flush also lets a drained
        // decoder take packets again, which is why m_drained is cleared with it.
        avcodec_flush_buffers(m_dec);
        m_drained = false;
        // The last time belongs to the old position and must not be used to guess the next one.
        m_haveTime = false;
        return rc >= 0;
    }

    // Still owned by the reader and overwritten by the next NextFrame; use KeepFrame to hold on to
    // a picture.
    AVFrame* Frame() const { return m_frame; }

private:
    AVFormatContext* m_fmt = nullptr;
    AVCodecContext* m_dec = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    int m_stream = -1;
    double m_start = 0;
    double m_frameRate = 0;
    double m_lastTime = 0;
    bool m_haveTime = false;
    bool m_drained = false;
    std::string m_codecName;
};

struct FrameDeleter {
    // av_frame_free wants the address of a pointer, and the by-value parameter provides one.
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

// Takes a reference of its own to the picture, which outlives the reader's next decode. Null when
// the clone cannot be made.
FramePtr KeepFrame(const AVFrame* frame)
{
    return FramePtr(av_frame_clone(frame));
}

// The decoded picture as RGB, scaled to width x height (its own size when 0).
bool FrameToPicture(const AVFrame* frame, int width, int height, RgbPicture& out)
{
    if (!frame || frame->width <= 0 || frame->height <= 0)
        return false;
    // One missing dimension is enough to fall back to the frame's own size for both.
    if (width <= 0 || height <= 0)
        width = frame->width, height = frame->height;
    const bool scaling = width != frame->width || height != frame->height;
    // Area averaging suits shrinking to a thumbnail; at equal size only the pixel format changes,
    // so the cheap point method is enough.
    SwsContext* sws = sws_getContext(frame->width, frame->height, (AVPixelFormat)frame->format, width, height,
                                     AV_PIX_FMT_RGB24, scaling ? SWS_AREA : SWS_POINT, nullptr, nullptr, nullptr);
    if (!sws)
        return false;
    int* inv = nullptr;
    int* table = nullptr;
    int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
    if (sws_getColorspaceDetails(sws, &inv, &srcRange, &table, &dstRange, &brightness, &contrast, &saturation) >= 0) {
        // The matrix follows the colour space the frame declares, or the scaler's default when it
        // declares none. Frames marked as JPEG range are read as full range, and the RGB output is
        // always full range.
        const int space = frame->colorspace != AVCOL_SPC_UNSPECIFIED ? frame->colorspace : SWS_CS_DEFAULT;
        if (frame->color_range == AVCOL_RANGE_JPEG)
            srcRange = 1;
        sws_setColorspaceDetails(sws, sws_getCoefficients(space), srcRange, table, 1, brightness, contrast,
                                 saturation);
    }
    out.width = width;
    out.height = height;
    out.rgb.assign((std::size_t)width * height * 3 + 64, 0); // room for the scaler's over-reads
    std::uint8_t* planes[4] = {out.rgb.data(), nullptr, nullptr, nullptr};
    int strides[4] = {width * 3, 0, 0, 0};
    const int rows = sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
    sws_freeContext(sws);
    // Cuts the padding off again, leaving rows of exactly width * 3 bytes: 80 x 60 is allocated as
    // 14464 bytes and ends as 14400.
    out.rgb.resize((std::size_t)width * height * 3);
    return rows == height;
}

// The picture shown at `seconds`: the last frame that starts at or before it. A seek lands
// late in some containers (MPEG program streams above all), so the reader seeks early and
// decodes forward, further back when it still lands past the time.
bool FrameShownAt(MovieReader& reader, const std::string& path, double seconds, FramePtr& kept)
{
    // For 3 s the first try seeks to 2 s; if that lands late, 5 s back is skipped as it lies
    // before the start, and the file is read from the beginning. For 0.5 s both seeks are skipped.
    const double margins[] = {1.0, 5.0, -1.0}; // -1: from the beginning
    // The reader must come in newly opened with nothing decoded: the pass from the beginning then
    // uses it as it is and reopens the file only after a seek was tried.
    bool fresh = true;
    for (double margin : margins) {
        if (margin >= 0 && seconds <= margin)
            continue; // the beginning is as near
        if (margin < 0) {
            if (!fresh && reader.Open(path) != OpenStage::Ok)
                return false;
        } else {
            reader.SeekTo(seconds - margin);
        }
        fresh = false;
        kept.reset();
        double keptTime = 0;
        double time = 0;
        bool first = true;
        bool late = false;
        bool passed = false;
        while (reader.NextFrame(time)) {
            if (first) {
                first = false;
                // Only the first picture can show that a seek landed late. From the beginning
                // there is nothing earlier to find, so a late first picture is accepted there.
                if (time > seconds + kTolerance && margin >= 0) {
                    late = true;
                    break;
                }
            }
            if (time <= seconds + kTolerance) {
                // Each picture not after the time replaces the one before, so the last of them
                // remains when a later one turns up.
                kept = KeepFrame(reader.Frame());
                keptTime = time;
                continue;
            }
            // The movie's first picture starts after the time: it is the one shown then.
            if (!kept)
                kept = KeepFrame(reader.Frame());
            passed = true;
            break;
        }
        if (late)
            continue;
        if (!kept)
            return false;
        // The stream ended: the last picture counts only while it is still on screen.
        if (!passed && seconds > keptTime + reader.FrameDuration() + kTolerance) {
            // With 25 frames a second, a last picture at 10.00 s counts up to 10.041 s, and a
            // request for 10.05 s fails.
            kept.reset();
            return false;
        }
        return true;
    }
    return false;
}

// Empty for Ok, so an empty error means the movie can be read.
std::string ProbeError(OpenStage stage, const MovieReader& reader)
{
    switch (stage) {
    case OpenStage::Ok: return {};
    case OpenStage::Alloc: return "there is not enough memory to read it";
    case OpenStage::Open:
    case OpenStage::StreamInfo: return "it can not be read as a movie";
    case OpenStage::NoVideo: return "it holds no video picture";
    case OpenStage::Decoder: return "its video format (" + reader.CodecName() + ") is not supported";
    }
    return {};
}

} // namespace

// ---- CVideoEdit ----

const CVideoEdit::MovieFacts& CVideoEdit::Probe(const std::string& movie)
{
    struct stat st {};
    const bool exists = ::stat(movie.c_str(), &st) == 0;
    // A file rewritten under the same name is read again once its size or its modification time,
    // down to the nanosecond, differs.
    if (exists && movie == m_path && st.st_size == m_size && st.st_mtim.tv_sec == m_mtime &&
        st.st_mtim.tv_nsec == m_mtimeNs)
        return m_facts;
    m_path = movie;
    m_size = exists ? (long long)st.st_size : -1;
    m_mtime = exists ? st.st_mtim.tv_sec : 0;
    m_mtimeNs = exists ? st.st_mtim.tv_nsec : 0;
    m_facts = MovieFacts();
    if (!exists) {
        m_facts.error = "the file can not be found";
        m_path.clear();
        return m_facts;
    }
    // Folders, pipes and devices are turned away before the reader opens them; opening a pipe
    // could wait for a writer.
    if (!S_ISREG(st.st_mode)) {
        m_facts.error = "it can not be read as a movie";
        return m_facts;
    }
    MovieReader reader;
    const OpenStage stage = reader.Open(movie);
    m_facts.error = ProbeError(stage, reader);
    // An unsupported format still has a known stream, so its size and duration are filled in. Its
    // frame rate stays 0, because Open returns before working it out. At the other stages there is
    // no stream to ask.
    if (stage == OpenStage::Ok || stage == OpenStage::Decoder) {
        m_facts.duration = reader.Duration();
        m_facts.frameRate = reader.FrameRate();
        m_facts.width = reader.Width();
        m_facts.height = reader.Height();
    }
    return m_facts;
}

double CVideoEdit::GetMovieDuration(const std::string& movie)
{
    return Probe(movie).duration;
}

double CVideoEdit::GetMovieFrameRate(const std::string& movie)
{
    return Probe(movie).frameRate;
}

std::int16_t CVideoEdit::GetMovieHeight(const std::string& movie)
{
    return (std::int16_t)Probe(movie).height;
}

std::int16_t CVideoEdit::GetMovieWidth(const std::string& movie)
{
    return (std::int16_t)Probe(movie).width;
}

bool CVideoEdit::GrabFrameToBmp(const std::string& movie, double seconds, const std::string& bitmap)
{
    try {
        MovieReader reader;
        if (reader.Open(movie) != OpenStage::Ok)
            return false;
        FramePtr frame;
        // A negative time asks for the start of the movie.
        if (!FrameShownAt(reader, movie, std::max(0.0, seconds), frame))
            return false;
        RgbPicture picture;
        if (!FrameToPicture(frame.get(), 0, 0, picture))
            return false;
        return WriteBmpFile(bitmap, MakePackedDib24(picture));
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// ---- the fallback grab ----

std::int32_t GrabPosterFrame(const std::string& movie, std::vector<std::uint8_t>& buffer, std::uint32_t& size,
                             double seconds)
{
    AppendLog("GetBitmap");
    try {
        MovieReader reader;
        switch (reader.Open(movie)) {
        case OpenStage::Ok: break;
        case OpenStage::Alloc:
            AppendLog("Fail: hr = pDet.CoCreateInstance(__uuidof(MediaDet));");
            return kGrabOutOfMemory;
        case OpenStage::Open:
            AppendLog("Fail: hr = pDet->put_Filename(bstrFilename);");
            return kGrabFailed;
        case OpenStage::StreamInfo:
            AppendLog("Fail: hr = pDet->get_OutputStreams(&lStreams);");
            return kGrabFailed;
        case OpenStage::NoVideo:
            AppendLog("Fail: bFound");
            return kGrabNoVideo;
        case OpenStage::Decoder:
            AppendLog("Fail: hr = pDet->get_StreamMediaType(&mt);");
            return kGrabNoVideo;
        }
        // Decoded from the beginning, without seeking: the picture whose start is nearest
        // the time, the last one for a time past the end.
        FramePtr best;
        // Pictures at 0, 0.04 and 0.08 s with 0.05 s wanted: the second is nearer than the first,
        // the third is neither nearer nor before the time, and the loop stops. On a tie the
        // earlier picture stays.
        double bestDistance = 0;
        double time = 0;
        while (reader.NextFrame(time)) {
            const double distance = std::fabs(time - seconds);
            if (!best || distance < bestDistance) {
                best = KeepFrame(reader.Frame());
                bestDistance = distance;
            } else if (time > seconds) {
                break;
            }
        }
        RgbPicture picture;
        if (!best || !FrameToPicture(best.get(), 80, 60, picture)) {
            AppendLog("Fail: hr = pDet->GetBitmapBits(timeline, NULL, pBuffer, width, height);");
            return kGrabFailed;
        }
        std::vector<std::uint8_t> dib = MakePackedDib24(picture);
        // The caller's buffer and size are changed only here, on success.
        size = (std::uint32_t)dib.size();
        buffer = std::move(dib);
        return kGrabOk;
    } catch (const std::bad_alloc&) {
        return kGrabOutOfMemory;
    }
}

bool SaveFrameAsBmp(const std::string& movie, double seconds, const std::string& bitmap)
{
    AppendLog("SampGrab");
    std::vector<std::uint8_t> buffer;
    std::uint32_t size = 0;
    // Only a negative result counts as a failure.
    if (GrabPosterFrame(movie, buffer, size, seconds) < 0)
        return false;
    return WriteBmpFile(bitmap, buffer);
}
