#include "engine/movies/VideoEdit.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "engine/pictures/BmpFile.h"
#include "engine/conversion/ConversionGeometry.h"
#include "engine/conversion/ConversionTiming.h"
#include "engine/movies/LibraryLog.h"
#include "engine/pictures/PictureFit.h"
#include "engine/files/RegularFile.h"
#include "engine/movies/TitleStreams.h"
#include "engine/Utilities.h"

CVideoEdit* g_videoEdit = nullptr;

namespace {

constexpr double kTolerance = 1e-3;

// A picture the decoder made without concealing damage.
bool IsWholePicture(const AVFrame* frame)
{
    return !(frame->flags & AV_FRAME_FLAG_CORRUPT) && frame->decode_error_flags == 0 && frame->width > 0 &&
           frame->height > 0;
}

// How far the reader got when it failed.
enum class OpenStage { Ok, NotAFile, Alloc, Open, StreamInfo, NotAMovie, NoVideo, Decoder };

// A first picture is looked for in this many video packets: a movie cut in the middle of a
// group of pictures starts with some that cannot be decoded alone.
constexpr int kFirstPicturePackets = 300;
// Decoding threads for a picture inside a movie: each decodes one of the pictures it depends
// on, side by side with the others as far as their references allow, so up to one thread per
// picture to decode helps on detailed movies (1080p and 4K H.264 with grain: four threads take
// twice as long as fifteen); beyond the machine's cores they only wait.
int SeekDecoderThreads(std::size_t pictures)
{
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return (int)std::clamp<std::size_t>(pictures, 1, cores);
}
// Packets read ahead of a picture at most while looking for its place among them.
constexpr int kSeekPacketLimit = 1000;

} // namespace

// The first video stream of a movie file, decoded frame by frame in file order.
class MovieReader {
public:
    MovieReader() = default;
    MovieReader(const MovieReader&) = delete;
    MovieReader& operator=(const MovieReader&) = delete;

    OpenStage Open(const std::string& path)
    {
        Close();
        RouteLibraryLogToTraceLog();
        m_refusal.clear();
        m_fmt.reset(avformat_alloc_context());
        m_packet.reset(av_packet_alloc());
        m_frame.reset(av_frame_alloc());
        if (!m_fmt || !m_packet || !m_frame)
            return OpenStage::Alloc;
        // A pipe or a device would keep the library waiting or reading for ever.
        if (OpenInputFile(m_fmt, path, m_refusal) < 0)
            return m_refusal.empty() ? OpenStage::Open : OpenStage::NotAFile;
        if (avformat_find_stream_info(m_fmt.get(), nullptr) < 0)
            return OpenStage::StreamInfo;
        m_refusal = NotAMovieReason(m_fmt.get());
        if (!m_refusal.empty())
            return OpenStage::NotAMovie;
        m_stream = av_find_best_stream(m_fmt.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (m_stream < 0)
            return OpenStage::NoVideo;
        AVStream* st = m_fmt->streams[m_stream];
        const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
        m_codecName = avcodec_get_name(st->codecpar->codec_id);
        if (!codec)
            return OpenStage::Decoder;
        if (!OpenDecoder(2))
            return OpenStage::Decoder;
        if (m_fmt->start_time != AV_NOPTS_VALUE)
            m_start = m_fmt->start_time / (double)AV_TIME_BASE;
        else if (st->start_time != AV_NOPTS_VALUE)
            m_start = st->start_time * av_q2d(st->time_base);
        const AVRational fps = av_guess_frame_rate(m_fmt.get(), st, nullptr);
        m_frameRate = fps.num > 0 && fps.den > 0 ? av_q2d(fps) : 0.0;
        return OpenStage::Ok;
    }

    // A fresh decoder for the stream with this many threads.
    bool OpenDecoder(int threads)
    {
        m_dec.reset();
        const AVStream* st = m_fmt->streams[m_stream];
        const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
        m_dec.reset(codec ? avcodec_alloc_context3(codec) : nullptr);
        if (!m_dec || avcodec_parameters_to_context(m_dec.get(), st->codecpar) < 0)
            return false;
        m_dec->thread_count = threads;
        m_drained = false;
        RestartTimes();
        return avcodec_open2(m_dec.get(), codec, nullptr) >= 0;
    }

    void Close()
    {
        m_dec.reset();
        m_fmt.reset();
        m_packet.reset();
        m_frame.reset();
        m_stream = -1;
        m_start = 0;
        m_frameRate = 0;
        m_drained = false;
        RestartTimes();
    }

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
    // Width / height as the screen shows the picture, from the pixel shape the container or
    // the stream's header gives (the one the conversion goes by); square pixels when neither does.
    double DisplayAspect() const
    {
        AVStream* st = m_fmt->streams[m_stream];
        const AVRational sar = av_guess_sample_aspect_ratio(m_fmt.get(), st, nullptr);
        return ConversionDisplayAspect(Width(), Height(), sar.num, sar.den);
    }
    const std::string& CodecName() const { return m_codecName; }
    // Why the file is not read as a movie: what it is instead.
    const std::string& Refusal() const { return m_refusal; }
    double FrameDuration() const { return m_frameRate > 0 ? 1.0 / m_frameRate : 0.04; }

    // The next decoded picture (in Frame()) with its time in seconds from the movie's start.
    bool NextFrame(double& seconds)
    {
        for (;;) {
            const int got = avcodec_receive_frame(m_dec.get(), m_frame.get());
            if (got == 0) {
                AVStream* st = m_fmt->streams[m_stream];
                // The pictures show when the conversion shows them: without the lag of a
                // stream that states only decoding times.
                if (!m_haveTime)
                    m_decodeLag = FirstPictureDecodingLag(m_fmt.get(), st, m_dec.get(), m_frame.get(), m_firstDts);
                const std::int64_t ts = m_frame->best_effort_timestamp;
                if (ts != AV_NOPTS_VALUE)
                    seconds = (ts - m_decodeLag) * av_q2d(st->time_base) - m_start;
                else
                    seconds = m_haveTime ? m_lastTime + FrameDuration() : 0.0;
                m_lastTime = seconds;
                m_haveTime = true;
                return true;
            }
            if (got != AVERROR(EAGAIN) || m_drained)
                return false;
            if (av_read_frame(m_fmt.get(), m_packet.get()) < 0) {
                avcodec_send_packet(m_dec.get(), nullptr);
                m_drained = true;
                continue;
            }
            // A damaged packet is skipped; the decoder goes on with the next one.
            if (m_packet->stream_index == m_stream) {
                if (m_firstDts == AV_NOPTS_VALUE)
                    m_firstDts = m_packet->dts;
                avcodec_send_packet(m_dec.get(), m_packet.get());
            }
            av_packet_unref(m_packet.get());
        }
    }

    // The movie's first picture that decodes whole (in Frame()), with its time. Each packet is
    // decoded alone and the decoder drained at once, so no later picture is decoded for it.
    bool FirstPicture(double& seconds)
    {
        for (int packets = 0; packets < kFirstPicturePackets;) {
            if (av_read_frame(m_fmt.get(), m_packet.get()) < 0)
                return false;
            if (m_packet->stream_index != m_stream) {
                av_packet_unref(m_packet.get());
                continue;
            }
            ++packets;
            const int sent = avcodec_send_packet(m_dec.get(), m_packet.get());
            av_packet_unref(m_packet.get());
            bool got = false;
            if (sent >= 0) {
                avcodec_send_packet(m_dec.get(), nullptr);
                while (avcodec_receive_frame(m_dec.get(), m_frame.get()) == 0) {
                    if (IsWholePicture(m_frame.get())) {
                        got = true;
                        break;
                    }
                }
            }
            avcodec_flush_buffers(m_dec.get());
            if (got) {
                const std::int64_t ts = m_frame->best_effort_timestamp;
                seconds = ts != AV_NOPTS_VALUE ? ts * av_q2d(m_fmt->streams[m_stream]->time_base) - m_start : 0.0;
                m_drained = false;
                RestartTimes();
                return true;
            }
        }
        return false;
    }

    // Moves to the last key frame at or before the time; decoding starts again from there.
    bool SeekTo(double seconds)
    {
        const std::int64_t ts = (std::int64_t)std::llround((m_start + std::max(0.0, seconds)) * AV_TIME_BASE);
        const int rc = avformat_seek_file(m_fmt.get(), -1, INT64_MIN, ts, ts, 0);
        avcodec_flush_buffers(m_dec.get());
        m_drained = false;
        RestartTimes();
        return rc >= 0;
    }

    AVFrame* Frame() const { return m_frame.get(); }

    // Decoding starts again: the next pictures' times are measured afresh.
    void RestartTimes()
    {
        m_haveTime = false;
        m_firstDts = AV_NOPTS_VALUE;
        m_decodeLag = 0;
    }

    // The picture shown at `seconds` (in Frame()), decoding only what it needs: from the key
    // frame at or before it, the pictures others refer to and the picture itself. The same
    // picture as decoding every one, found faster in a long group of pictures. False when the
    // movie does not allow it: the seek lands late or on no key frame (MPEG program streams),
    // packets carry no times, the stream ends first, the picture does not come out whole; the
    // reader is then to be reopened.
    bool PictureAt(double seconds)
    {
        const AVStream* st = m_fmt->streams[m_stream];
        const double base = av_q2d(st->time_base);
        if (base <= 0)
            return false;
        // The last picture that starts at or before the time, within the tolerance.
        const std::int64_t limit = (std::int64_t)std::floor((m_start + seconds + kTolerance) / base);
        const std::int64_t want = (std::int64_t)std::floor((m_start + std::max(0.0, seconds)) / base);
        if (avformat_seek_file(m_fmt.get(), m_stream, INT64_MIN, want, want, 0) < 0)
            return false;
        // Every packet up to the first one decoded after the time: none after it is shown
        // earlier.
        std::vector<AvPacketPtr> packets;
        bool ended = true;
        while ((int)packets.size() < kSeekPacketLimit && av_read_frame(m_fmt.get(), m_packet.get()) >= 0) {
            if (m_packet->stream_index != m_stream) {
                av_packet_unref(m_packet.get());
                continue;
            }
            AvPacketPtr p(av_packet_clone(m_packet.get()));
            av_packet_unref(m_packet.get());
            if (!p)
                return false;
            const std::int64_t order = p->dts != AV_NOPTS_VALUE ? p->dts : p->pts;
            packets.push_back(std::move(p));
            if (order != AV_NOPTS_VALUE && order > limit) {
                ended = false;
                break;
            }
        }
        if (ended || packets.empty() || !(packets.front()->flags & AV_PKT_FLAG_KEY) ||
            packets.front()->pts == AV_NOPTS_VALUE || packets.front()->pts > limit)
            return false;
        std::size_t target = 0;
        for (std::size_t i = 0; i < packets.size(); ++i) {
            if (packets[i]->pts == AV_NOPTS_VALUE)
                return false;
            if (packets[i]->pts <= limit && packets[i]->pts >= packets[target]->pts)
                target = i;
        }
        const std::int64_t shown = packets[target]->pts;
        if (!OpenDecoder(SeekDecoderThreads(target + 1)))
            return false;
        // Pictures that no other refers to are left out, but for the one shown.
        bool found = false;
        auto take = [&] {
            while (!found && avcodec_receive_frame(m_dec.get(), m_frame.get()) == 0) {
                if (m_frame->pts == shown && IsWholePicture(m_frame.get()))
                    found = true;
                else
                    av_frame_unref(m_frame.get());
            }
        };
        for (std::size_t i = 0; i <= target && !found; ++i) {
            m_dec->skip_frame = i == target ? AVDISCARD_DEFAULT : AVDISCARD_NONREF;
            if (avcodec_send_packet(m_dec.get(), packets[i].get()) < 0 && i == target)
                return false;
            take();
        }
        if (!found && avcodec_send_packet(m_dec.get(), nullptr) >= 0)
            take();
        m_dec->skip_frame = AVDISCARD_DEFAULT;
        return found;
    }

private:
    AvInputPtr m_fmt;
    AvCodecContextPtr m_dec;
    AvPacketPtr m_packet;
    AvFramePtr m_frame;
    int m_stream = -1;
    double m_start = 0;
    double m_frameRate = 0;
    double m_lastTime = 0;
    bool m_haveTime = false;
    std::int64_t m_firstDts = AV_NOPTS_VALUE; // of the first packet decoded since a restart
    std::int64_t m_decodeLag = 0;            // in the stream's ticks, see DecodingLag
    bool m_drained = false;
    std::string m_codecName;
    std::string m_refusal;
};

namespace {

// The decoded picture as RGB, scaled to width x height (its own size when 0).
bool FrameToPicture(const AVFrame* frame, int width, int height, RgbPicture& out)
{
    if (!frame || frame->width <= 0 || frame->height <= 0)
        return false;
    if (width <= 0 || height <= 0)
        width = frame->width, height = frame->height;
    const bool scaling = width != frame->width || height != frame->height;
    SwsContextPtr sws(sws_getContext(frame->width, frame->height, (AVPixelFormat)frame->format, width, height,
                                     AV_PIX_FMT_RGB24, scaling ? SWS_AREA : SWS_POINT, nullptr, nullptr, nullptr));
    if (!sws)
        return false;
    int* inv = nullptr;
    int* table = nullptr;
    int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
    if (sws_getColorspaceDetails(sws.get(), &inv, &srcRange, &table, &dstRange, &brightness, &contrast, &saturation) >= 0) {
        const int space = frame->colorspace != AVCOL_SPC_UNSPECIFIED ? frame->colorspace : SWS_CS_DEFAULT;
        if (frame->color_range == AVCOL_RANGE_JPEG)
            srcRange = 1;
        sws_setColorspaceDetails(sws.get(), sws_getCoefficients(space), srcRange, table, 1, brightness, contrast,
                                 saturation);
    }
    out.width = width;
    out.height = height;
    out.rgb.assign((std::size_t)width * height * 3 + 64, 0); // room for the scaler's over-reads
    std::uint8_t* planes[4] = {out.rgb.data(), nullptr, nullptr, nullptr};
    int strides[4] = {width * 3, 0, 0, 0};
    const int rows = sws_scale(sws.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
    sws.reset();
    out.rgb.resize((std::size_t)width * height * 3);
    return rows == height;
}

// The decoded picture in a box of width x height square pixels at its display aspect, black
// where it does not fill the box; at its own stored size when they are 0.
bool FrameToFittedPicture(const AVFrame* frame, double displayAspect, int width, int height, RgbPicture& out)
{
    if (width <= 0 || height <= 0)
        return FrameToPicture(frame, 0, 0, out);
    const PictureFit fit = FitPictureInBox(displayAspect, width, height);
    RgbPicture picture;
    if (!FrameToPicture(frame, fit.width, fit.height, picture))
        return false;
    out.width = width;
    out.height = height;
    out.rgb.assign((std::size_t)width * height * 3, 0);
    const std::size_t row = (std::size_t)fit.width * 3;
    for (int y = 0; y < fit.height; ++y)
        std::memcpy(&out.rgb[((std::size_t)(fit.y + y) * width + fit.x) * 3], &picture.rgb[y * row], row);
    return true;
}

// The picture shown at `seconds`: the last frame that starts at or before it. A seek lands
// late in some containers (MPEG program streams above all), so the reader seeks early and
// decodes forward, further back when it still lands past the time.
bool FrameShownAt(MovieReader& reader, const std::string& path, double seconds, AvFramePtr& kept)
{
    // At the start the first picture is shown.
    if (seconds <= kTolerance) {
        double first = 0;
        if (!reader.FirstPicture(first))
            return false;
        if (first + kTolerance >= seconds) {
            kept = CloneFrame(reader.Frame());
            return kept != nullptr;
        }
        if (reader.Open(path) != OpenStage::Ok)
            return false;
    }
    // Within a long group of pictures only what the picture needs is decoded.
    if (reader.PictureAt(seconds)) {
        kept = CloneFrame(reader.Frame());
        return kept != nullptr;
    }
    if (reader.Open(path) != OpenStage::Ok)
        return false;
    const double margins[] = {1.0, 5.0, -1.0}; // -1: from the beginning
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
                if (time > seconds + kTolerance && margin >= 0) {
                    late = true;
                    break;
                }
            }
            if (time <= seconds + kTolerance) {
                kept = CloneFrame(reader.Frame());
                keptTime = time;
                continue;
            }
            // The movie's first picture starts after the time: it is the one shown then.
            if (!kept)
                kept = CloneFrame(reader.Frame());
            passed = true;
            break;
        }
        if (late)
            continue;
        if (!kept)
            return false;
        // The stream ended: the last picture counts only while it is still on screen.
        if (!passed && seconds > keptTime + reader.FrameDuration() + kTolerance) {
            kept.reset();
            return false;
        }
        return true;
    }
    return false;
}

std::string ProbeError(OpenStage stage, const MovieReader& reader)
{
    switch (stage) {
    case OpenStage::Ok: return {};
    case OpenStage::NotAFile:
    case OpenStage::NotAMovie: return reader.Refusal();
    case OpenStage::Alloc: return "there is not enough memory to read it";
    case OpenStage::Open:
    case OpenStage::StreamInfo: return "it can not be read as a movie";
    case OpenStage::NoVideo: return "it holds no video picture";
    case OpenStage::Decoder:
        if (reader.CodecName() == "none")
            return "its video format is unknown";
        return "its video format (" + reader.CodecName() + ") is not supported";
    }
    return {};
}

} // namespace

// ---- CVideoEdit ----

// A movie being opened on a thread of its own; the reader is the grab's once the thread ended.
struct CVideoEdit::PreparedGrab {
    std::string path;
    FileStamp stamp;          // of the file when the grab was prepared
    bool usable = false;      // opened whole, the file unchanged meanwhile
    std::unique_ptr<MovieReader> reader;
    std::thread thread;

    ~PreparedGrab()
    {
        if (thread.joinable())
            thread.join();
    }
};

CVideoEdit::CVideoEdit() = default;

CVideoEdit::~CVideoEdit() = default;

void CVideoEdit::PrepareGrab(const std::string& movie)
{
    m_prepared.reset();
    try {
        auto prepared = std::make_unique<PreparedGrab>();
        prepared->path = movie;
        // The file as it is now: what the reader opens must still be it when it is open.
        if (!prepared->stamp.Read(movie))
            return;
        prepared->reader = std::make_unique<MovieReader>();
        PreparedGrab* p = prepared.get();
        p->thread = std::thread([p] {
            try {
                FileStamp after;
                p->usable = p->reader->Open(p->path) == OpenStage::Ok && after.Read(p->path) && after == p->stamp;
            } catch (const std::bad_alloc&) {
                p->usable = false;
            }
        });
        m_prepared = std::move(prepared);
    } catch (const std::exception&) {
        // No thread or no memory: the grab opens the movie itself.
    }
}

std::unique_ptr<MovieReader> CVideoEdit::TakePreparedReader(const std::string& movie)
{
    std::unique_ptr<PreparedGrab> prepared = std::move(m_prepared);
    if (!prepared || prepared->path != movie)
        return nullptr;
    prepared->thread.join();
    FileStamp now;
    if (!prepared->usable || !now.Read(movie) || !(now == prepared->stamp))
        return nullptr;
    return std::move(prepared->reader);
}

bool CVideoEdit::IsProbed(const std::string& movie) const
{
    FileStamp now;
    return !m_path.empty() && movie == m_path && now.Read(movie) && now == m_stamp;
}

const CVideoEdit::MovieFacts& CVideoEdit::Probe(const std::string& movie)
{
    if (IsProbed(movie))
        return m_facts;
    m_firstPicture.reset();
    m_facts = MovieFacts();
    m_path.clear();
    std::string why;
    if (!IsRegularFile(movie, why)) {
        m_facts.error = IsNoSuchFile(why) ? "the file can not be found" : why;
        return m_facts;
    }
    if (m_stamp.Read(movie))
        m_path = movie;
    try {
        MovieReader reader;
        const OpenStage stage = reader.Open(movie);
        m_facts.error = ProbeError(stage, reader);
        if (stage != OpenStage::Ok && stage != OpenStage::Decoder)
            return m_facts;
        m_facts.duration = reader.Duration();
        m_facts.frameRate = reader.FrameRate();
        m_facts.width = reader.Width();
        m_facts.height = reader.Height();
        m_facts.displayAspect = reader.DisplayAspect();
        if (stage != OpenStage::Ok)
            return m_facts;
        // A movie has a length, a picture size and at least one picture that decodes.
        double first = 0;
        if (!(m_facts.duration > 0))
            m_facts.error = "it has no length (0 seconds)";
        else if (m_facts.width <= 0 || m_facts.height <= 0)
            m_facts.error = "its picture has no size (" + std::to_string(m_facts.width) + "x" +
                            std::to_string(m_facts.height) + ")";
        else if (!reader.FirstPicture(first))
            m_facts.error = "none of its pictures can be decoded";
        else if (first + kTolerance >= 0)
            // The picture shown at 0 seconds, kept for the grab that comes next when a movie
            // is added.
            m_firstPicture = CloneFrame(reader.Frame());
    } catch (const std::bad_alloc&) {
        m_facts.error = "there is not enough memory to read it";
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

bool CVideoEdit::GrabFrameToBmp(const std::string& movie, double seconds, const std::string& bitmap, int width,
                                int height)
{
    try {
        RgbPicture picture;
        if (seconds <= kTolerance && m_firstPicture && IsProbed(movie)) {
            const bool scaled =
                FrameToFittedPicture(m_firstPicture.get(), m_facts.displayAspect, width, height, picture);
            m_firstPicture.reset(); // one grab needs it; the picture is large
            if (!scaled)
                return false;
        } else {
            std::unique_ptr<MovieReader> reader = TakePreparedReader(movie);
            if (!reader) {
                reader = std::make_unique<MovieReader>();
                if (reader->Open(movie) != OpenStage::Ok)
                    return false;
            }
            AvFramePtr frame;
            if (!FrameShownAt(*reader, movie, std::max(0.0, seconds), frame))
                return false;
            if (!FrameToFittedPicture(frame.get(), reader->DisplayAspect(), width, height, picture))
                return false;
        }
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
        case OpenStage::NotAFile:
            LogRefusedFile(movie, reader.Refusal());
            AppendLog("Fail: hr = pDet->put_Filename(bstrFilename);");
            return kGrabFailed;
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
        case OpenStage::NotAMovie:
            AppendLog("Fail: bFound");
            return kGrabNoVideo;
        case OpenStage::Decoder:
            AppendLog("Fail: hr = pDet->get_StreamMediaType(&mt);");
            return kGrabNoVideo;
        }
        // Decoded from the beginning, without seeking: the picture whose start is nearest
        // the time, the last one for a time past the end.
        AvFramePtr best;
        double bestDistance = 0;
        double time = 0;
        while (reader.NextFrame(time)) {
            if (!IsWholePicture(reader.Frame()))
                continue;
            const double distance = std::fabs(time - seconds);
            if (!best || distance < bestDistance) {
                best = CloneFrame(reader.Frame());
                bestDistance = distance;
            } else if (time > seconds) {
                break;
            }
        }
        RgbPicture picture;
        if (!best || !FrameToFittedPicture(best.get(), reader.DisplayAspect(), 80, 60, picture)) {
            AppendLog("Fail: hr = pDet->GetBitmapBits(timeline, NULL, pBuffer, width, height);");
            return kGrabFailed;
        }
        std::vector<std::uint8_t> dib = MakePackedDib24(picture);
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
    if (GrabPosterFrame(movie, buffer, size, seconds) < 0)
        return false;
    return WriteBmpFile(bitmap, buffer);
}
