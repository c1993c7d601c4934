#include "engine/MovieConversion.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <memory>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "engine/ConversionGeometry.h"
#include "engine/ConversionPipeline.h"
#include "engine/ConversionSegments.h"
#include "engine/ConversionTiming.h"
#include "engine/ConversionTrace.h"
#include "engine/DVDMenuBuilder.h"
#include "engine/MovieLength.h"
#include "engine/ProgramEnding.h"
#include "engine/ProgressSink.h"
#include "engine/RegularFile.h"
#include "engine/SafeFile.h"
#include "engine/Utilities.h"
#include "engine/WriteFailure.h"

namespace fs = std::filesystem;

namespace {

// The converted titles are PAL, like the menus.
constexpr int kWidth = 720;
constexpr int kHeight = 576;
constexpr int kFps = 25;
constexpr int kSampleRate = 48000;
constexpr int kSamplesPerFrame = kSampleRate / kFps;
constexpr int64_t kVideoMaxRate = 9000000;   // leaves room for audio within the 10.08 Mbit/s mux
constexpr int kVbvBufferBits = 1835008;      // 224 KiB
constexpr int kGopFrames = 15;
// Frames per stretch encoded on its own: whole GOPs; longer stretches cost memory, shorter
// ones restart the encoder's rate control more often.
constexpr int kSegmentFrames = 3 * kGopFrames;
constexpr int kMaxEncoders = 12;
// Frames before a stretch that its encoder codes first, unkept, so that its rate control meets
// the stretch's start the way one encoder for the whole title would; fewer show at the joins,
// more cost time (each is a picture encoded twice).
constexpr int kWarmUpFrames = 8;
constexpr int kSoundHoldBack = kSampleRate / 2;
constexpr int64_t kAudioBitRate = 192000;
constexpr int kMuxRate = 10080000;
constexpr int kPackSize = 2048;
constexpr auto kReportInterval = std::chrono::milliseconds(250);

// The errno of a libav error code that carries one, else 0.
int ErrnoOf(int code)
{
    const int err = AVUNERROR(code);
    return code < 0 && err > 0 && err < 4096 ? err : 0;
}

std::string AvError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, text, sizeof text);
    return text;
}

struct StreamCounts {
    int64_t packets = 0;
    int64_t decoded = 0;  // frames, or samples for audio
    int64_t errors = 0;
};

class CDvdConverter {
public:
    enum Outcome { kFailed, kWritten, kNothingToConvert };

    CDvdConverter(CProgressSink* sink, std::string name, CConversionTrace& trace,
                  const DvdConversionOptions& options)
        : m_sink(sink), m_name(std::move(name)), m_trace(trace), m_options(options)
    {
    }
    ~CDvdConverter();

    Outcome Run(const std::string& source, const std::string& output);
    // The errno of the first failed write of the copy, 0 when none failed.
    int WriteErrno() const { return m_writeErrno.load(); }

private:
    bool OpenInput(const std::string& source);
    bool OpenDecoder(int index, AVCodecContext** context);
    bool OpenOutput(const std::string& output);
    bool OpenVideoEncoder();
    AVCodecContext* NewVideoEncoder(int threads, const StretchEncoderStart& start, std::string& error);
    bool OpenAudioEncoder();
    bool Convert();
    bool DecodePacket(AVCodecContext* decoder, const AVPacket* packet, bool video);
    bool OnVideoFrame(AVFrame* frame);
    bool SetCurrentPicture(const AVFrame* frame);
    bool EmitVideoUntil(int64_t slot);
    bool OnAudioFrame(AVFrame* frame);
    bool SetUpResampler(const AVFrame* frame);
    bool ResampleInto(const AVFrame* frame);
    bool AddSilence(int64_t samples);
    bool EncodeAudio(bool flush, int64_t endSamples = INT64_MAX);
    bool SendAudioFrame(AVFrame* frame);
    bool Finish();
    void DispatchThread();
    void WriterThread();
    bool WriteSoundUpTo(int64_t samples);
    bool WritePacket(AVPacket* packet, AVStream* stream, AVRational timeBase);
    bool WaitForWriter();
    void ReportProgress(bool force);
    void NoteWriteError(int code);
    int64_t ZeroBased(int64_t pts, AVRational timeBase) const;
    void JoinTimestamps(AVPacket* packet);

    CProgressSink* m_sink;
    std::string m_name;
    CConversionTrace& m_trace;
    DvdConversionOptions m_options;

    AVFormatContext* m_in = nullptr;
    int m_videoIndex = -1;
    int m_audioIndex = -1;
    AVCodecContext* m_videoDecoder = nullptr;
    AVCodecContext* m_audioDecoder = nullptr;
    int64_t m_zeroUs = 0;        // the source's start, in microseconds
    int64_t m_totalFrames = 0;   // output frames expected at 25 fps from the source's duration
    int64_t m_statedFrames = 0;  // the same from what the source's headers say, if longer
    int64_t m_tsOffset = 0;      // microseconds added to joined-up source timestamps
    int64_t m_lastTs[2] = {AV_NOPTS_VALUE, AV_NOPTS_VALUE}; // video, sound
    int64_t m_maxTs = AV_NOPTS_VALUE;
    ConversionPictureFit m_fit;
    bool m_interlaced = false;
    bool m_topFieldFirst = false;

    AVFormatContext* m_out = nullptr;
    AVStream* m_videoOut = nullptr;
    AVStream* m_audioOut = nullptr;
    AVCodecContext* m_videoEncoder = nullptr;
    AVCodecContext* m_audioEncoder = nullptr;

    // Pictures: the one now showing and the next output slot. Picture times are ticks of the
    // video stream's time base.
    std::shared_ptr<CConversionPicture> m_current;
    int64_t m_videoZero = 0;                    // the source's start
    int64_t m_currentEnd = AV_NOPTS_VALUE;      // where the current picture is over
    int64_t m_firstPacketDts = AV_NOPTS_VALUE;  // of the first video packet read
    int64_t m_decodeLag = -1;                   // see OnVideoFrame; -1 before the first picture
    int64_t m_nextSlot = 0;

    // Sound: resampler, samples waiting for a whole encoder frame, samples written so far.
    SwrContext* m_swr = nullptr;
    AVChannelLayout m_swrLayout{};
    int m_swrFormat = -1, m_swrRate = 0;
    AVAudioFifo* m_fifo = nullptr;
    bool m_audioStarted = false;
    int64_t m_skipSamples = 0;
    int64_t m_samplesQueued = 0; // samples put into the fifo, silence included
    int64_t m_audioPts = 0;      // samples handed to the encoder

    StreamCounts m_videoCounts, m_audioCounts;

    std::unique_ptr<CConversionPipeline> m_pipeline;
    std::unique_ptr<CSegmentedVideoEncoder> m_video;
    int m_encoders = 1;
    int64_t m_segmentFrames = kSegmentFrames;
    std::thread m_dispatcher, m_writer;
    std::atomic<bool> m_encoderFailed{false};
    // Encoded sound on its way from the dispatcher to the writer, which puts it beside the
    // pictures of the same time.
    std::mutex m_soundMutex;
    std::condition_variable m_soundChanged;
    std::deque<AVPacket*> m_sound;
    bool m_soundClosed = false;
    bool m_writerDone = false;
    std::atomic<int64_t> m_framesDone{0};
    std::chrono::steady_clock::time_point m_lastReport{};
    int64_t m_lastReported = -1;
    int64_t m_bytesWritten = 0;
    std::atomic<int> m_writeErrno{0};
};

void CDvdConverter::NoteWriteError(int code)
{
    int none = 0;
    if (const int err = ErrnoOf(code))
        m_writeErrno.compare_exchange_strong(none, err);
}

CDvdConverter::~CDvdConverter()
{
    if (m_pipeline)
        m_pipeline->Abort();
    if (m_video)
        m_video->Abort();
    if (m_dispatcher.joinable())
        m_dispatcher.join();
    if (m_writer.joinable())
        m_writer.join();
    m_video.reset();
    m_pipeline.reset();
    for (AVPacket*& packet : m_sound)
        av_packet_free(&packet);
    m_current.reset();
    swr_free(&m_swr);
    av_channel_layout_uninit(&m_swrLayout);
    if (m_fifo)
        av_audio_fifo_free(m_fifo);
    avcodec_free_context(&m_videoDecoder);
    avcodec_free_context(&m_audioDecoder);
    avcodec_free_context(&m_videoEncoder);
    avcodec_free_context(&m_audioEncoder);
    if (m_out) {
        if (m_out->pb)
            avio_closep(&m_out->pb);
        avformat_free_context(m_out);
    }
    avformat_close_input(&m_in);
}

int64_t CDvdConverter::ZeroBased(int64_t pts, AVRational timeBase) const
{
    return av_rescale_q(pts, timeBase, AVRational{1, AV_TIME_BASE}) - m_zeroUs;
}

bool CDvdConverter::OpenDecoder(int index, AVCodecContext** context)
{
    AVStream* st = m_in->streams[index];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) {
        m_trace.Printf("error: no decoder for stream %d (%s)", index,
                       avcodec_get_name(st->codecpar->codec_id));
        return false;
    }
    AVCodecContext* c = avcodec_alloc_context3(codec);
    *context = c;
    if (!c || avcodec_parameters_to_context(c, st->codecpar) < 0) {
        m_trace.Printf("error: cannot set up the decoder of stream %d", index);
        return false;
    }
    c->pkt_timebase = st->time_base;
    // Every frame thread holds pictures of its own: enough threads to keep the encoders fed
    // without the memory of one per core on big machines, fewer for pictures beyond 1080p.
    const bool huge = (int64_t)st->codecpar->width * st->codecpar->height > 1920 * 1088;
    c->thread_count = st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO
                          ? (int)std::clamp(std::thread::hardware_concurrency(), 1u, huge ? 6u : 12u)
                          : 0;
    c->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    int rc = avcodec_open2(c, codec, nullptr);
    if (rc < 0) {
        m_trace.Printf("error: cannot open the %s decoder: %s", codec->name, AvError(rc).c_str());
        return false;
    }
    return true;
}

bool CDvdConverter::OpenInput(const std::string& source)
{
    int rc = avformat_open_input(&m_in, source.c_str(), nullptr, nullptr);
    if (rc < 0) {
        m_trace.Printf("error: cannot open the source: %s", AvError(rc).c_str());
        return false;
    }
    rc = avformat_find_stream_info(m_in, nullptr);
    if (rc < 0) {
        m_trace.Printf("error: cannot read the source's streams: %s", AvError(rc).c_str());
        return false;
    }
    m_trace.Printf("input format %s, duration %.3f s, %u stream(s)", m_in->iformat->name,
                   m_in->duration == AV_NOPTS_VALUE ? -1.0 : m_in->duration / (double)AV_TIME_BASE,
                   m_in->nb_streams);
    if (m_in->nb_streams == 0) {
        m_trace.Line("error: the source holds no streams: damaged, or not a movie");
        return false;
    }

    m_videoIndex = av_find_best_stream(m_in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (m_videoIndex >= 0 && (m_in->streams[m_videoIndex]->disposition & AV_DISPOSITION_ATTACHED_PIC))
        m_videoIndex = -1;
    m_audioIndex = av_find_best_stream(m_in, AVMEDIA_TYPE_AUDIO, -1, m_videoIndex, nullptr, 0);
    if (m_videoIndex < 0)
        m_videoIndex = -1;
    if (m_audioIndex < 0)
        m_audioIndex = -1;

    if (m_videoIndex >= 0) {
        AVStream* st = m_in->streams[m_videoIndex];
        AVRational sar = av_guess_sample_aspect_ratio(m_in, st, nullptr);
        AVRational fps = av_guess_frame_rate(m_in, st, nullptr);
        m_trace.Printf("video stream %d: %s %dx%d, pixel aspect %d:%d, %.3f fps", m_videoIndex,
                       avcodec_get_name(st->codecpar->codec_id), st->codecpar->width,
                       st->codecpar->height, sar.num, sar.den, fps.den ? av_q2d(fps) : 0.0);
        if (!OpenDecoder(m_videoIndex, &m_videoDecoder))
            return false;
        double dar = ConversionDisplayAspect(st->codecpar->width, st->codecpar->height, sar.num, sar.den);
        m_fit = FitPictureOnDvdFrame(dar, m_options.allowWide);
        m_trace.Printf("display aspect %.4f: %s title, picture %dx%d at %d,%d", dar,
                       m_fit.wide ? "16:9" : "4:3", m_fit.width, m_fit.height, m_fit.x, m_fit.y);
        // Interlaced PAL pictures (camcorder DV, TV captures) stay interlaced, in their field
        // order, when their lines and rate are kept; otherwise they are made progressive.
        const AVFieldOrder order = st->codecpar->field_order;
        const bool interlaced = order == AV_FIELD_TT || order == AV_FIELD_BB || order == AV_FIELD_TB ||
                                order == AV_FIELD_BT || st->codecpar->codec_id == AV_CODEC_ID_DVVIDEO;
        m_interlaced = interlaced && st->codecpar->height == kHeight && m_fit.height == kHeight &&
                       fps.num > 0 && fps.den > 0 && std::fabs(av_q2d(fps) - kFps) < 0.01;
        m_topFieldFirst = order == AV_FIELD_TT || order == AV_FIELD_TB;
        if (m_interlaced)
            m_trace.Printf("interlaced pictures, %s field first", m_topFieldFirst ? "top" : "bottom");
    } else {
        m_fit = FitPictureOnDvdFrame(4.0 / 3.0);
        m_trace.Line("no video stream: the title shows a black picture");
    }
    if (m_audioIndex >= 0) {
        AVStream* st = m_in->streams[m_audioIndex];
        m_trace.Printf("audio stream %d: %s, %d Hz, %d channel(s)", m_audioIndex,
                       avcodec_get_name(st->codecpar->codec_id), st->codecpar->sample_rate,
                       st->codecpar->ch_layout.nb_channels);
        if (!OpenDecoder(m_audioIndex, &m_audioDecoder))
            return false;
    } else {
        m_trace.Line("no audio stream: the title gets a silent sound track");
    }

    m_zeroUs = m_in->start_time == AV_NOPTS_VALUE ? 0 : m_in->start_time;
    if (m_videoIndex >= 0) {
        const AVStream* st = m_in->streams[m_videoIndex];
        m_videoZero = StreamZero(m_zeroUs, st->start_time, st->time_base);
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
    m_totalFrames = std::clamp<int64_t>(std::llround(seconds * kFps), 0, INT_MAX);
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
                m_statedFrames, std::clamp<int64_t>(std::llround(st->nb_frames / av_q2d(rate) * kFps), 0, INT_MAX));
    }
    return true;
}

AVCodecContext* CDvdConverter::NewVideoEncoder(int threads, const StretchEncoderStart& start, std::string& error)
{
    const int64_t firstFrame = start.firstFrame;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG2VIDEO);
    if (!codec) {
        error = "no MPEG-2 video encoder";
        return nullptr;
    }
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (!c) {
        error = "out of memory";
        return nullptr;
    }
    c->width = kWidth;
    c->height = kHeight;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = AVRational{1, kFps};
    c->framerate = AVRational{kFps, 1};
    // 720x576 pixels shown at 4:3 or 16:9.
    c->sample_aspect_ratio = m_fit.wide ? AVRational{64, 45} : AVRational{16, 15};
    c->bit_rate = m_options.videoBitRate;
    c->rc_max_rate = kVideoMaxRate;
    c->rc_min_rate = 0;
    c->rc_buffer_size = kVbvBufferBits;
    c->gop_size = kGopFrames;
    c->max_b_frames = 0;
    // Without B-pictures every GOP needs nothing before it, so each stretch stands alone; its
    // time code counts on from the stretches before, as if one encoder had made the stream.
    char timecode[32];
    std::snprintf(timecode, sizeof timecode, "%02d:%02d:%02d:%02d", (int)(firstFrame / (kFps * 3600) % 24),
                  (int)(firstFrame / (kFps * 60) % 60), (int)(firstFrame / kFps % 60), (int)(firstFrame % kFps));
    av_opt_set(c->priv_data, "gop_timecode", timecode, 0);
    if (m_interlaced) {
        c->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
        c->field_order = m_topFieldFirst ? AV_FIELD_TT : AV_FIELD_BB;
    }
    c->color_primaries = AVCOL_PRI_BT470BG;
    c->color_trc = AVCOL_TRC_GAMMA28;
    c->colorspace = AVCOL_SPC_BT470BG;
    c->color_range = AVCOL_RANGE_MPEG;
    c->thread_count = threads;
    c->thread_type = FF_THREAD_SLICE;
    if (!SetUpStretchEncoder(c, start)) {
        error = "out of memory";
        avcodec_free_context(&c);
        return nullptr;
    }
    int rc = avcodec_open2(c, codec, nullptr);
    if (rc < 0) {
        error = "cannot open the MPEG-2 video encoder: " + AvError(rc);
        avcodec_free_context(&c);
        return nullptr;
    }
    return c;
}

bool CDvdConverter::OpenVideoEncoder()
{
    // Stretches of whole GOPs are encoded at the same time, one encoder thread each; one
    // stretch for a short title. This encoder only describes the stream.
    // OMBREL_CONVERSION_ENCODERS sets the count; 1 encodes the title in one stretch, the
    // way to compare against.
    const int cores = (int)std::max(1u, std::thread::hardware_concurrency());
    m_encoders = std::clamp(cores * 3 / 4, 1, kMaxEncoders);
    if (const char* wanted = std::getenv("OMBREL_CONVERSION_ENCODERS"))
        m_encoders = std::clamp(std::atoi(wanted), 1, kMaxEncoders);
    m_segmentFrames = m_encoders > 1 ? kSegmentFrames : INT64_MAX / 2;
    std::string error;
    m_videoEncoder = NewVideoEncoder(1, StretchEncoderStart(), error);
    if (!m_videoEncoder) {
        m_trace.Printf("error: %s", error.c_str());
        return false;
    }
    m_trace.Printf("video: MPEG-2 %dx%d %d fps, %s, %lld bit/s (max %lld), VBV %d bits, GOP %d;"
                   " %d encoder(s) at once on stretches of %d frames (0: the whole title), each after %d frames"
                   " of warm-up",
                   kWidth, kHeight, kFps, m_fit.wide ? "16:9" : "4:3", (long long)m_options.videoBitRate,
                   (long long)kVideoMaxRate, kVbvBufferBits, kGopFrames, m_encoders,
                   m_encoders > 1 ? kSegmentFrames : 0, m_encoders > 1 ? kWarmUpFrames : 0);
    return true;
}

bool CDvdConverter::OpenAudioEncoder()
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AC3);
    if (!codec) {
        m_trace.Line("error: no AC-3 encoder");
        return false;
    }
    AVCodecContext* c = m_audioEncoder = avcodec_alloc_context3(codec);
    if (!c)
        return false;
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->sample_rate = kSampleRate;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_copy(&c->ch_layout, &stereo);
    c->bit_rate = kAudioBitRate;
    c->time_base = AVRational{1, kSampleRate};
    int rc = avcodec_open2(c, codec, nullptr);
    if (rc < 0) {
        m_trace.Printf("error: cannot open the AC-3 encoder: %s", AvError(rc).c_str());
        return false;
    }
    m_fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 2, c->frame_size * 4);
    if (!m_fifo)
        return false;
    m_trace.Printf("audio: AC-3 stereo %d Hz, %lld bit/s", kSampleRate, (long long)kAudioBitRate);
    return true;
}

bool CDvdConverter::OpenOutput(const std::string& output)
{
    int rc = avformat_alloc_output_context2(&m_out, nullptr, "dvd", nullptr);
    if (rc < 0 || !m_out) {
        m_trace.Printf("error: no DVD program stream muxer: %s", AvError(rc).c_str());
        return false;
    }
    // One pack per 2048-byte DVD sector at the DVD mux rate.
    m_out->packet_size = kPackSize;
    m_out->max_delay = 700000;
    av_opt_set_int(m_out->priv_data, "muxrate", kMuxRate, 0);

    if (!OpenVideoEncoder() || !OpenAudioEncoder())
        return false;
    m_videoOut = avformat_new_stream(m_out, nullptr);
    m_audioOut = avformat_new_stream(m_out, nullptr);
    if (!m_videoOut || !m_audioOut)
        return false;
    avcodec_parameters_from_context(m_videoOut->codecpar, m_videoEncoder);
    avcodec_parameters_from_context(m_audioOut->codecpar, m_audioEncoder);
    m_videoOut->time_base = m_videoEncoder->time_base;
    m_audioOut->time_base = m_audioEncoder->time_base;
    m_videoOut->sample_aspect_ratio = m_videoEncoder->sample_aspect_ratio;
    m_videoOut->avg_frame_rate = m_videoEncoder->framerate;
    // The muxer's buffer model wants the video rate limits.
    if (AVCPBProperties* cpb = (AVCPBProperties*)av_stream_new_side_data(
            m_videoOut, AV_PKT_DATA_CPB_PROPERTIES, sizeof(AVCPBProperties))) {
        *cpb = AVCPBProperties{};
        cpb->max_bitrate = kVideoMaxRate;
        cpb->avg_bitrate = m_options.videoBitRate;
        cpb->buffer_size = kVbvBufferBits;
        cpb->vbv_delay = UINT64_MAX;
    }

    rc = avio_open(&m_out->pb, output.c_str(), AVIO_FLAG_WRITE);
    if (rc < 0) {
        NoteWriteError(rc);
        m_trace.Printf("error: cannot create the output file: %s", AvError(rc).c_str());
        return false;
    }
    rc = avformat_write_header(m_out, nullptr);
    if (rc < 0) {
        m_trace.Printf("error: cannot start the program stream: %s", AvError(rc).c_str());
        return false;
    }
    return true;
}

void CDvdConverter::ReportProgress(bool force)
{
    if (!m_sink)
        return;
    int64_t done = m_framesDone.load();
    auto now = std::chrono::steady_clock::now();
    if (!force && (done == m_lastReported || now - m_lastReport < kReportInterval))
        return;
    if (m_totalFrames > 0)
        done = std::min(done, m_totalFrames);
    if (done == m_lastReported)
        return;
    m_lastReport = now;
    m_lastReported = done;
    char text[1024];
    std::snprintf(text, sizeof text, "Converting %s, (%d/%d) frames", m_name.c_str(), (int)done,
                  (int)m_totalFrames);
    int percent = m_totalFrames > 0 ? PercentOf((double)done, (double)m_totalFrames) : 0;
    m_sink->Report(text, percent, kReportStatusBar, kReportGreen);
}

bool CDvdConverter::EmitVideoUntil(int64_t slot)
{
    while (m_nextSlot < slot) {
        if (!m_current)
            m_current = std::make_shared<CConversionPicture>(nullptr); // black
        // At most a second at a time, so that added silence stays interleaved.
        int64_t slots = std::min<int64_t>(slot - m_nextSlot, kFps);
        if (!m_pipeline->PushPicture(m_current, m_nextSlot, slots))
            return false;
        m_nextSlot += slots;
        if (m_audioIndex < 0 && !AddSilence(m_nextSlot * kSamplesPerFrame - m_samplesQueued))
            return false;
        ReportProgress(false);
    }
    return !m_encoderFailed.load();
}

bool CDvdConverter::SetCurrentPicture(const AVFrame* frame)
{
    m_current = std::make_shared<CConversionPicture>(frame);
    return true;
}

bool CDvdConverter::OnVideoFrame(AVFrame* frame)
{
    AVStream* st = m_in->streams[m_videoIndex];
    const AVRational rate = av_guess_frame_rate(m_in, st, frame);
    int64_t pts = frame->best_effort_timestamp;
    // A stream that states only when each picture is decoded (AVI) gives a decoder that
    // reorders B-pictures the time of a later packet for each picture (whatever times the
    // demuxer made up for some of them): the lag is taken off every picture, no more than the
    // decoder's reordering, so that the first picture starts with the first packet.
    if (m_decodeLag < 0) {
        m_decodeLag = 0;
        if (frame->pts == AV_NOPTS_VALUE && frame->pkt_dts != AV_NOPTS_VALUE && m_firstPacketDts != AV_NOPTS_VALUE)
            m_decodeLag = std::clamp<int64_t>(frame->pkt_dts - m_firstPacketDts, 0,
                                              m_videoDecoder->has_b_frames * PictureTicks(0, rate, st->time_base));
        if (m_decodeLag > 0)
            m_trace.Printf("pictures carry decoding times: shown %lld tick(s) earlier", (long long)m_decodeLag);
    }
    if (pts != AV_NOPTS_VALUE)
        pts -= m_decodeLag;
    const int64_t start = pts != AV_NOPTS_VALUE            ? pts
                          : m_currentEnd != AV_NOPTS_VALUE ? m_currentEnd
                                                           : m_videoZero;
    // A picture shows from the output slot nearest its time until the next picture's slot:
    // surplus pictures are dropped, missing ones repeat the one before.
    // The first picture also fills the slots before it.
    const int64_t slot = std::max<int64_t>(0, OutputSlot(start, m_videoZero, st->time_base));
    const bool first = !m_current;
    if (first && !SetCurrentPicture(frame))
        return false;
    if (!EmitVideoUntil(slot))
        return false;
    if (!first && !SetCurrentPicture(frame))
        return false;
    m_currentEnd = start + PictureTicks(frame->pkt_duration, rate, st->time_base);
    ++m_videoCounts.decoded;
    return true;
}

bool CDvdConverter::SetUpResampler(const AVFrame* frame)
{
    AVChannelLayout layout{};
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame->ch_layout.nb_channels <= 0)
        av_channel_layout_default(&layout, std::max(1, frame->ch_layout.nb_channels));
    else
        av_channel_layout_copy(&layout, &frame->ch_layout);
    if (m_swr && m_swrFormat == frame->format && m_swrRate == frame->sample_rate &&
        av_channel_layout_compare(&layout, &m_swrLayout) == 0) {
        av_channel_layout_uninit(&layout);
        return true;
    }
    swr_free(&m_swr);
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    int rc = swr_alloc_set_opts2(&m_swr, &stereo, AV_SAMPLE_FMT_FLTP, kSampleRate, &layout,
                                 (AVSampleFormat)frame->format, frame->sample_rate, 0, nullptr);
    if (rc >= 0)
        rc = swr_init(m_swr);
    if (rc < 0) {
        m_trace.Printf("error: cannot resample %d Hz %d-channel sound: %s", frame->sample_rate,
                       layout.nb_channels, AvError(rc).c_str());
        av_channel_layout_uninit(&layout);
        return false;
    }
    av_channel_layout_uninit(&m_swrLayout);
    m_swrLayout = layout;
    m_swrFormat = frame->format;
    m_swrRate = frame->sample_rate;
    return true;
}

bool CDvdConverter::ResampleInto(const AVFrame* frame)
{
    int room = swr_get_out_samples(m_swr, frame ? frame->nb_samples : 0);
    if (room <= 0)
        return true;
    AVFrame* buffer = av_frame_alloc();
    if (!buffer)
        return false;
    buffer->format = AV_SAMPLE_FMT_FLTP;
    buffer->nb_samples = room;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_copy(&buffer->ch_layout, &stereo);
    bool ok = av_frame_get_buffer(buffer, 0) >= 0;
    int got = 0;
    if (ok) {
        got = swr_convert(m_swr, buffer->data, room, frame ? (const uint8_t**)frame->extended_data : nullptr,
                          frame ? frame->nb_samples : 0);
        ok = got >= 0;
    }
    if (ok && got > 0) {
        int skip = (int)std::min<int64_t>(m_skipSamples, got);
        m_skipSamples -= skip;
        if (got > skip) {
            void* planes[2] = {buffer->data[0] + skip * sizeof(float), buffer->data[1] + skip * sizeof(float)};
            ok = av_audio_fifo_write(m_fifo, planes, got - skip) == got - skip;
            if (ok)
                m_samplesQueued += got - skip;
        }
    }
    av_frame_free(&buffer);
    return ok && EncodeAudio(false);
}

bool CDvdConverter::AddSilence(int64_t samples)
{
    static const float zeros[1024] = {};
    while (samples > 0) {
        int n = (int)std::min<int64_t>(samples, 1024);
        void* planes[2] = {(void*)zeros, (void*)zeros};
        if (av_audio_fifo_write(m_fifo, planes, n) != n)
            return false;
        m_samplesQueued += n;
        samples -= n;
    }
    return EncodeAudio(false);
}

bool CDvdConverter::SendAudioFrame(AVFrame* frame)
{
    int rc = avcodec_send_frame(m_audioEncoder, frame);
    if (rc < 0) {
        m_trace.Printf("error: audio encoding failed: %s", AvError(rc).c_str());
        return false;
    }
    for (;;) {
        AVPacket* packet = av_packet_alloc();
        if (!packet)
            return false;
        rc = avcodec_receive_packet(m_audioEncoder, packet);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
            av_packet_free(&packet);
            return true;
        }
        if (rc < 0) {
            av_packet_free(&packet);
            m_trace.Printf("error: audio encoding failed: %s", AvError(rc).c_str());
            return false;
        }
        if (!m_pipeline->PushPacket(AvPacketPtr(packet)))
            return false;
    }
}

bool CDvdConverter::EncodeAudio(bool flush, int64_t endSamples)
{
    // Half a second stays unencoded until the end, where the sound is cut to the pictures'
    // length: a decoder's padding after the stated end goes.
    const int frameSize = m_audioEncoder->frame_size;
    for (;;) {
        const int available = av_audio_fifo_size(m_fifo);
        if (flush ? (available <= 0 || m_audioPts >= endSamples) : available < frameSize + kSoundHoldBack)
            break;
        AVFrame* frame = av_frame_alloc();
        if (!frame)
            return false;
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->nb_samples = frameSize;
        frame->sample_rate = kSampleRate;
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        av_channel_layout_copy(&frame->ch_layout, &stereo);
        if (av_frame_get_buffer(frame, 0) < 0) {
            av_frame_free(&frame);
            return false;
        }
        const int wanted = (int)std::min<int64_t>(frameSize, endSamples - m_audioPts);
        int got = av_audio_fifo_read(m_fifo, (void**)frame->data, wanted);
        // The encoder takes whole frames only: the last one is completed with silence.
        for (int ch = 0; ch < 2; ++ch)
            std::fill((float*)frame->data[ch] + std::max(got, 0), (float*)frame->data[ch] + frameSize, 0.0f);
        frame->pts = m_audioPts;
        m_audioPts += frameSize;
        bool ok = SendAudioFrame(frame);
        av_frame_free(&frame);
        if (!ok)
            return false;
    }
    if (!flush)
        return true;
    av_audio_fifo_reset(m_fifo);
    return SendAudioFrame(nullptr);
}

bool CDvdConverter::OnAudioFrame(AVFrame* frame)
{
    if (!SetUpResampler(frame))
        return false;
    int64_t pts = frame->best_effort_timestamp;
    if (pts != AV_NOPTS_VALUE) {
        // Where the sound belongs against where it has got to. The start is matched exactly
        // (silence before late sound, sound before the start cut); later only real gaps and
        // overlaps such as joined recordings, so that timestamp jitter changes nothing.
        AVStream* st = m_in->streams[m_audioIndex];
        int64_t wanted = av_rescale(ZeroBased(pts, st->time_base), kSampleRate, AV_TIME_BASE);
        int64_t position = m_samplesQueued + swr_get_delay(m_swr, kSampleRate) - m_skipSamples;
        int64_t drift = wanted - position;
        int64_t tolerance = m_audioStarted ? kSampleRate / 2 : 0;
        if (m_audioStarted && std::llabs(drift) > tolerance)
            m_trace.Printf("warning: sound %s by %.2f s at %.2f s", drift > 0 ? "gap" : "overlap",
                           std::llabs(drift) / (double)kSampleRate, wanted / (double)kSampleRate);
        if (drift > tolerance && !AddSilence(std::min<int64_t>(drift, (int64_t)kSampleRate * 60)))
            return false;
        if (drift < -tolerance)
            m_skipSamples -= drift;
    }
    m_audioStarted = true;
    m_audioCounts.decoded += frame->nb_samples;
    if (!ResampleInto(frame))
        return false;
    // A title without pictures shows black for as long as its sound lasts.
    if (m_videoIndex < 0 && !EmitVideoUntil(m_samplesQueued / kSamplesPerFrame))
        return false;
    return true;
}

bool CDvdConverter::DecodePacket(AVCodecContext* decoder, const AVPacket* packet, bool video)
{
    StreamCounts& counts = video ? m_videoCounts : m_audioCounts;
    int rc = avcodec_send_packet(decoder, packet);
    if (rc < 0 && rc != AVERROR_EOF) {
        // A damaged packet: like a player, go on with the next one.
        ++counts.errors;
        if (counts.errors <= 10)
            m_trace.Printf("warning: %s packet not decoded: %s", video ? "video" : "audio", AvError(rc).c_str());
        if (rc != AVERROR(EAGAIN))
            return true;
    }
    AVFrame* frame = av_frame_alloc();
    if (!frame)
        return false;
    bool ok = true;
    for (;;) {
        rc = avcodec_receive_frame(decoder, frame);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            break;
        if (rc < 0) {
            ++counts.errors;
            if (counts.errors <= 10)
                m_trace.Printf("warning: %s decoding error: %s", video ? "video" : "audio", AvError(rc).c_str());
            break;
        }
        ok = video ? OnVideoFrame(frame) : OnAudioFrame(frame);
        av_frame_unref(frame);
        if (!ok)
            break;
    }
    av_frame_free(&frame);
    return ok;
}

bool CDvdConverter::WritePacket(AVPacket* packet, AVStream* stream, AVRational timeBase)
{
    av_packet_rescale_ts(packet, timeBase, stream->time_base);
    packet->stream_index = stream->index;
    int rc = av_interleaved_write_frame(m_out, packet);
    av_packet_free(&packet);
    if (rc < 0) {
        NoteWriteError(rc);
        m_trace.Printf("error: writing the program stream failed: %s", AvError(rc).c_str());
        return false;
    }
    return true;
}

bool CDvdConverter::WriteSoundUpTo(int64_t samples)
{
    std::unique_lock<std::mutex> lock(m_soundMutex);
    for (;;) {
        m_soundChanged.wait(lock, [&] { return !m_sound.empty() || m_soundClosed; });
        if (m_sound.empty())
            return true;
        AVPacket* packet = m_sound.front();
        if (packet->pts != AV_NOPTS_VALUE && packet->pts > samples)
            return true;
        m_sound.pop_front();
        lock.unlock();
        if (!WritePacket(packet, m_audioOut, m_audioEncoder->time_base))
            return false;
        lock.lock();
    }
}

void CDvdConverter::DispatchThread()
{
    bool ok = true;
    CConversionPipeline::Item item;
    const AVFrame* picture = nullptr;
    std::string error;
    while (ok && m_pipeline->Pop(item, &picture, error)) {
        if (item.picture) {
            AVFrame* frame = av_frame_clone(picture);
            ok = frame != nullptr;
            if (ok) {
                // A decoded picture passed on unscaled brings its own extras: none go into the title.
                while (frame->nb_side_data > 0)
                    av_frame_remove_side_data(frame, frame->side_data[0]->type);
                frame->sample_aspect_ratio = m_videoEncoder->sample_aspect_ratio;
                frame->interlaced_frame = m_interlaced;
                frame->top_field_first = m_topFieldFirst;
                ok = m_video->Add(frame, item.firstSlot, item.slots);
            }
            av_frame_free(&frame);
            item.picture.reset();
        } else if (item.packet) {
            std::lock_guard<std::mutex> lock(m_soundMutex);
            m_sound.push_back(item.packet.release());
            m_soundChanged.notify_all();
        }
    }
    if (!error.empty()) {
        m_trace.Printf("error: %s", error.c_str());
        ok = false;
    }
    if (ok && !m_pipeline->Aborted()) {
        m_video->Close();
    } else {
        m_encoderFailed.store(true);
        m_pipeline->Abort();
        m_video->Abort();
    }
    std::lock_guard<std::mutex> lock(m_soundMutex);
    m_soundClosed = true;
    m_soundChanged.notify_all();
}

void CDvdConverter::WriterThread()
{
    bool ok = true;
    std::string error;
    AvPacketPtr packet;
    while (ok && m_video->Next(packet, error)) {
        // The sound up to this picture goes before it.
        ok = WriteSoundUpTo(packet->pts == AV_NOPTS_VALUE ? 0 : packet->pts * kSamplesPerFrame) &&
             WritePacket(packet.release(), m_videoOut, m_videoEncoder->time_base);
        if (ok)
            m_framesDone.fetch_add(1);
    }
    if (!error.empty()) {
        if (error != "stopped")
            m_trace.Printf("error: %s", error.c_str());
        ok = false;
    }
    if (ok)
        ok = WriteSoundUpTo(INT64_MAX);
    if (!ok) {
        m_encoderFailed.store(true);
        m_pipeline->Abort();
        m_video->Abort();
    }
    std::lock_guard<std::mutex> lock(m_soundMutex);
    m_writerDone = true;
    m_soundChanged.notify_all();
}

bool CDvdConverter::WaitForWriter()
{
    // The encoders finish the last stretches after the source is read: the count goes on.
    {
        std::unique_lock<std::mutex> lock(m_soundMutex);
        while (!m_soundChanged.wait_for(lock, std::chrono::milliseconds(50), [&] { return m_writerDone; })) {
            lock.unlock();
            ReportProgress(false);
            lock.lock();
        }
    }
    m_dispatcher.join();
    m_writer.join();
    return !m_encoderFailed.load();
}

bool CDvdConverter::Finish()
{
    if (m_videoDecoder && !DecodePacket(m_videoDecoder, nullptr, true))
        return false;
    if (m_audioDecoder && !DecodePacket(m_audioDecoder, nullptr, false))
        return false;
    if (m_swr && !ResampleInto(nullptr))
        return false;

    // The title lasts as long as the source: its stated duration, or its last picture or
    // sound if later. A source whose data stops well before its stated end (a cut-off file)
    // ends where its data ends, not on a frozen picture.
    int64_t contentEnd = (m_samplesQueued + kSamplesPerFrame - 1) / kSamplesPerFrame;
    int64_t picturesEnd = 0;
    if (m_videoCounts.decoded > 0 && m_currentEnd != AV_NOPTS_VALUE)
        picturesEnd = OutputSlot(m_currentEnd, m_videoZero, m_in->streams[m_videoIndex]->time_base);
    contentEnd = std::max(contentEnd, picturesEnd);
    // Anything decoded shows for at least one frame.
    if (m_videoCounts.decoded + m_audioCounts.decoded > 0)
        contentEnd = std::max<int64_t>(contentEnd, 1);
    // Sound a little past the stated end and the last picture (a decoder's padding) is cut
    // there. Every picture stays: an MPEG stream's stated end may be a few pictures short.
    int64_t endSlot = contentEnd;
    const int64_t kept = std::max(m_totalFrames, picturesEnd);
    if (m_totalFrames > 0 && contentEnd > kept && contentEnd <= kept + kFps / 2)
        endSlot = kept;
    else if (contentEnd + kFps >= m_totalFrames)
        endSlot = std::max(contentEnd, m_totalFrames);
    else
        m_trace.Printf("warning: the source's data ends at %.2f s, before its stated %.2f s",
                       contentEnd / (double)kFps, m_totalFrames / (double)kFps);
    endSlot = std::max(endSlot, m_nextSlot);
    if (!EmitVideoUntil(endSlot))
        return false;
    if (m_samplesQueued < endSlot * kSamplesPerFrame && !AddSilence(endSlot * kSamplesPerFrame - m_samplesQueued))
        return false;
    if (!EncodeAudio(true, endSlot * kSamplesPerFrame))
        return false;

    m_pipeline->Close();
    m_trace.Printf("source read; %lld frame(s) written so far", (long long)m_framesDone.load());
    if (!WaitForWriter())
        return false;
    int rc = av_write_trailer(m_out);
    if (rc < 0) {
        m_trace.Printf("error: cannot finish the program stream: %s", AvError(rc).c_str());
        return false;
    }
    // A write that failed on the way (a full disk) is only recorded in the context.
    avio_flush(m_out->pb);
    if (m_out->pb->error < 0) {
        NoteWriteError(m_out->pb->error);
        m_trace.Printf("error: writing the output file failed: %s", AvError(m_out->pb->error).c_str());
        return false;
    }
    m_bytesWritten = avio_tell(m_out->pb);
    rc = avio_closep(&m_out->pb);
    if (rc < 0) {
        NoteWriteError(rc);
        m_trace.Printf("error: cannot close the output file: %s", AvError(rc).c_str());
        return false;
    }
    return true;
}

bool CDvdConverter::Convert()
{
    // Scaling big pictures costs about half as much as decoding them: several threads share it.
    const int cores = (int)std::max(1u, std::thread::hardware_concurrency());
    m_pipeline = std::make_unique<CConversionPipeline>(m_fit, std::clamp(cores * 3 / 8, 1, 6), 8);
    // A single encoder makes its stretch with slice threads of its own.
    const int threadsEach = m_encoders > 1 ? 1 : 0;
    m_video = std::make_unique<CSegmentedVideoEncoder>(
        [this, threadsEach](const StretchEncoderStart& start, std::string& error) {
            return AvCodecContextPtr(NewVideoEncoder(threadsEach, start, error));
        },
        m_encoders, m_segmentFrames, kWarmUpFrames, (std::size_t)std::max(m_encoders * kSegmentFrames * 2 / 3, 16));
    m_dispatcher = std::thread(&CDvdConverter::DispatchThread, this);
    m_writer = std::thread(&CDvdConverter::WriterThread, this);
    AVPacket* packet = av_packet_alloc();
    if (!packet)
        return false;
    bool ok = true;
    for (;;) {
        int rc = av_read_frame(m_in, packet);
        if (rc == AVERROR_EOF)
            break;
        if (rc < 0) {
            m_trace.Printf("error: reading the source failed: %s", AvError(rc).c_str());
            ok = false;
            break;
        }
        JoinTimestamps(packet);
        if (packet->stream_index == m_videoIndex) {
            if (m_videoCounts.packets == 0)
                m_firstPacketDts = packet->dts;
            ++m_videoCounts.packets;
            ok = DecodePacket(m_videoDecoder, packet, true);
        } else if (packet->stream_index == m_audioIndex) {
            ++m_audioCounts.packets;
            ok = DecodePacket(m_audioDecoder, packet, false);
        }
        av_packet_unref(packet);
        if (!ok || m_encoderFailed.load()) {
            ok = false;
            break;
        }
    }
    av_packet_free(&packet);
    return ok && Finish();
}

void CDvdConverter::JoinTimestamps(AVPacket* packet)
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

CDvdConverter::Outcome CDvdConverter::Run(const std::string& source, const std::string& output)
{
    if (!OpenInput(source))
        return kFailed;
    if (m_videoIndex < 0 && m_audioIndex < 0) {
        m_trace.Line("the source has neither pictures nor sound: nothing to convert");
        return kNothingToConvert;
    }
    if (!OpenOutput(output))
        return kFailed;
    if (m_sink)
        ReportProgress(true);
    bool ok = Convert();
    m_trace.Printf("video: %lld packet(s), %lld picture(s) decoded, %lld error(s); %lld frame(s) written",
                   (long long)m_videoCounts.packets, (long long)m_videoCounts.decoded,
                   (long long)m_videoCounts.errors, (long long)m_framesDone.load());
    m_trace.Printf("audio: %lld packet(s), %lld sample(s) decoded, %lld error(s)",
                   (long long)m_audioCounts.packets, (long long)m_audioCounts.decoded,
                   (long long)m_audioCounts.errors);
    if (!ok)
        return kFailed;
    if (m_videoCounts.decoded == 0 && m_audioCounts.decoded == 0) {
        m_trace.Line(m_videoCounts.errors + m_audioCounts.errors > 0
                         ? "error: nothing in the source could be decoded"
                         : "error: the source's streams hold no pictures and no sound");
        return kFailed;
    }
    // A stream that had data, none of which decoded, means a damaged source.
    if ((m_videoCounts.packets > 0 && m_videoCounts.decoded == 0 && m_videoCounts.errors > 0) ||
        (m_audioCounts.packets > 0 && m_audioCounts.decoded == 0 && m_audioCounts.errors > 0)) {
        m_trace.Line("error: a stream of the source could not be decoded at all");
        return kFailed;
    }
    // The copy lasts as long as the movie says it does, near enough: a copy far shorter is no
    // copy of it (the movie's file has been cut short, or its data is lost).
    const int64_t written = m_framesDone.load();
    if (m_statedFrames > written && LengthsDifferMuch(m_statedFrames / (double)kFps, written / (double)kFps)) {
        m_trace.Printf("error: the copy lasts %.2f s, but the movie says it lasts %.2f s: its file is cut short or damaged",
                       written / (double)kFps, m_statedFrames / (double)kFps);
        return kFailed;
    }
    // A copy is a title only with its pictures in it, all of them on the disk.
    std::error_code ec;
    const auto size = fs::file_size(output, ec);
    if (m_framesDone.load() == 0 || ec || size == 0 || (int64_t)size != m_bytesWritten) {
        m_trace.Printf("error: the copy is incomplete: %lld frame(s), %lld of %lld byte(s) on the disk",
                       (long long)m_framesDone.load(), ec ? -1LL : (long long)size, (long long)m_bytesWritten);
        return kFailed;
    }
    if (m_sink)
        ReportProgress(true);
    return kWritten;
}

// A final ".avi" (any case) becomes ".mpg"; every other name stays.
void MpgTargetName(std::string& target)
{
    std::size_t dot = target.rfind('.');
    std::string suffix = dot == std::string::npos ? target : target.substr(dot + 1);
    if (suffix.size() == 3 && std::tolower((unsigned char)suffix[0]) == 'a' &&
        std::tolower((unsigned char)suffix[1]) == 'v' && std::tolower((unsigned char)suffix[2]) == 'i')
        target = (dot == std::string::npos ? std::string() : target.substr(0, dot)) + ".mpg";
}

bool SameFile(const std::string& a, const std::string& b)
{
    std::error_code ec;
    return fs::exists(a, ec) && fs::exists(b, ec) && fs::equivalent(a, b, ec);
}

} // namespace

// One conversion at a time: the progress texts read the process-wide g_strFixingFile and the
// library log is routed to this conversion's trace.
static std::mutex s_conversionMutex;

bool ConvertToDvdMpeg(CProgressSink* sink, std::string source, std::string& target,
                      const DvdConversionOptions& options, std::string* cause)
{
    std::string unused;
    if (!cause)
        cause = &unused;
    cause->clear();
    MpgTargetName(target);
    std::lock_guard<std::mutex> lock(s_conversionMutex);

    const std::string name = GetFileNamePart(g_strFixingFile);
    if (sink)
        sink->Report("Preparing conversion " + name, 0, kReportStatusBar, kReportGreen);

    CConversionTrace trace(options.traceFolder.empty() ? "mcltrace.txt" : options.traceFolder + "/mcltrace.txt");
    trace.Printf("conversion of %s into %s", source.c_str(), target.c_str());
    const auto started = std::chrono::steady_clock::now();
    if (SameFile(source, target)) {
        trace.Line("error: the target is the source itself; the source is left as it is");
        *cause = "Can not convert " + source + ": its copy would take its own place";
        return false;
    }
    // A copy left at the target by an earlier job is stale: afterwards the target is either
    // this conversion's finished copy or absent.
    std::error_code ec;
    if (fs::is_regular_file(target, ec))
        fs::remove(target, ec);

    // Only a plain file is read: a pipe or a device would block the reading, or never end.
    std::string why;
    if (!IsRegularFile(source, why)) {
        trace.Printf("error: cannot open the source: %s", why.c_str());
        *cause = "Can not open the movie " + source + ": " + why;
        return false;
    }
    const std::string partial = PartFileName(target);
    // Made here, so that the program's end on a signal removes it, as long as it is this one.
    CPartialFile partFile(partial);
    if (partFile.Error() != 0) {
        trace.Printf("error: cannot create the output file: %s", std::strerror(partFile.Error()));
        *cause = "Can not write " + target + ": " + WriteFailureText(partFile.Error());
        return false;
    }
    CDvdConverter::Outcome outcome;
    int writeErrno = 0;
    {
        trace.StartLibraryLog();
        CDvdConverter converter(sink, name, trace, options);
        outcome = converter.Run(source, partial);
        writeErrno = converter.WriteErrno();
    }
    trace.StopLibraryLog();

    if (outcome == CDvdConverter::kWritten) {
        if (!CommitPartFile(partial, target)) {
            writeErrno = errno;
            trace.Printf("error: cannot rename the finished file: %s", std::strerror(errno));
            outcome = CDvdConverter::kFailed;
        }
    } else {
        // Asked before the partial copy goes: its room is what a full disk lacks.
        const std::size_t slash = target.rfind('/');
        if (outcome == CDvdConverter::kFailed && writeErrno == 0 &&
            DiskIsFull(slash == std::string::npos ? "." : target.substr(0, slash + 1)))
            writeErrno = ENOSPC;
        fs::remove(partial, ec);
    }
    if (outcome == CDvdConverter::kNothingToConvert)
        *cause = "Can not convert " + source + ": it holds neither pictures nor sound";
    else if (outcome == CDvdConverter::kFailed && writeErrno != 0)
        *cause = "Can not write " + target + ": " + WriteFailureText(writeErrno);
    else if (outcome == CDvdConverter::kFailed)
        *cause = "Can not convert " + source + ": " +
                 (trace.FirstError().empty() ? std::string("the conversion failed") : trace.FirstError());

    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    trace.Printf("%s after %.2f s",
                 outcome == CDvdConverter::kFailed    ? "conversion failed"
                 : outcome == CDvdConverter::kWritten ? "conversion done"
                                                      : "nothing converted",
                 seconds);
    return outcome != CDvdConverter::kFailed;
}
