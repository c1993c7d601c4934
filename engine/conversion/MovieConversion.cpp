#include "engine/conversion/MovieConversion.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include "engine/conversion/ConversionEncoderPool.h"
#include "engine/conversion/ConversionFormat.h"
#include "engine/conversion/ConversionParts.h"
#include "engine/conversion/ConversionPipeline.h"
#include "engine/conversion/ConversionSegments.h"
#include "engine/conversion/ConversionSound.h"
#include "engine/conversion/ConversionSource.h"
#include "engine/conversion/ConversionTrace.h"
#include "engine/conversion/ConversionVideo.h"
#include "engine/conversion/ConversionWriter.h"
#include "engine/movies/MovieLength.h"
#include "engine/processes/ProgramEnding.h"
#include "engine/ProgressSink.h"
#include "engine/files/RegularFile.h"
#include "engine/files/SafeFile.h"
#include "engine/Utilities.h"
#include "engine/files/WriteFailure.h"

namespace fs = std::filesystem;

namespace {

constexpr auto kReportInterval = std::chrono::milliseconds(250);
// A title is decoded in parts only where each part lasts this long at least (slots): shorter
// parts cost more in decoding from their key pictures than they save.
constexpr int64_t kLeastPartFrames = 6 * kDvdFps;
// While the pictures are decoded in parts, the sound is read on its own at most this far
// (slots) ahead of the pictures written, which take it with them.
constexpr int64_t kSoundAheadFrames = 30 * kDvdFps;

// Scaling big pictures costs about half as much as decoding them: several threads share it.
int ScalingThreads()
{
    const int cores = (int)std::max(1u, std::thread::hardware_concurrency());
    return std::clamp(cores * 3 / 8, 1, 6);
}

// One conversion: the source read and decoded, its pictures put onto the DVD frame and
// encoded in stretches, its sound resampled and encoded, and both written into the program
// stream. Decoding runs on the calling thread; a dispatcher thread hands the finished
// pictures to the video encoders and the sound to the writer's thread.
class CDvdConverter : private CDecodedFrameSink {
public:
    enum Outcome { kFailed, kWritten, kNothingToConvert };

    CDvdConverter(CProgressSink* sink, std::string name, CConversionTrace& trace,
                  const DvdConversionOptions& options)
        : m_sink(sink), m_name(std::move(name)), m_trace(trace), m_options(WithEncoders(options)),
          m_decoderShare(options.encoders ? options.encoders->TitlesAtOnce() : 1),
          m_source(trace, m_decoderShare, m_options.encoders),
          m_videoCoding(trace),
          m_sound(trace, [this](AvPacketPtr packet) { return m_pipeline->PushPacket(std::move(packet)); }),
          m_writer(trace)
    {
    }
    ~CDvdConverter();

    Outcome Run(const std::string& source, const std::string& output);
    // The errno of the first failed write of the copy, 0 when none failed.
    int WriteErrno() const { return m_writer.WriteErrno(); }

private:
    // A conversion without the job's encoders has encoders and a budget of its own.
    static DvdConversionOptions WithEncoders(DvdConversionOptions options)
    {
        if (!options.encoders)
            options.encoders = NewConversionEncoders();
        return options;
    }
    bool OpenOutput(const std::string& output);
    bool Convert();
    bool OnVideoFrame(AVFrame* frame) override;
    bool OnAudioFrame(AVFrame* frame) override;
    bool EmitVideoUntil(int64_t slot);
    // The slot at which the title ends, its sound ending at soundEnd and its pictures at
    // picturesEnd.
    int64_t TitleEnd(int64_t soundEnd, int64_t picturesEnd);
    bool Finish();
    // The sound made up to the title's end and the stream finished, once every picture up to
    // endSlot is on its way to the encoders.
    bool CloseTitle(int64_t endSlot);
    // A long title's pictures decoded in parts beside the sound: whether it is to be, and the
    // conversion so.
    bool PlanParts();
    bool ConvertInParts();
    void PartThread(CConversionPartDecoder* decoder);
    void JoinParts();
    void DispatchThread();
    // Stops the pictures' way to the encoders and the encoders, after a failure on any thread.
    void StopOnFailure();
    // Whether the job has stopped the conversion.
    bool Stopped() const;
    // Ends the conversion as failed once the job has stopped it.
    void StopIfAsked();
    bool WaitForWriter();
    void ReportProgress(bool force);

    CProgressSink* m_sink;
    std::string m_name;
    CConversionTrace& m_trace;
    DvdConversionOptions m_options;
    int m_decoderShare;
    std::string m_sourcePath;

    CConversionSource m_source;
    CConversionVideo m_videoCoding;
    CConversionSound m_sound;
    CConversionWriter m_writer;

    // The picture now showing and the next output slot.
    std::shared_ptr<CConversionPicture> m_current;
    int64_t m_nextSlot = 0;

    std::unique_ptr<CConversionPipeline> m_pipeline;
    std::unique_ptr<CSegmentedVideoEncoder> m_video;
    std::thread m_dispatcher;
    std::atomic<bool> m_encoderFailed{false};
    std::chrono::steady_clock::time_point m_lastReport{};
    int64_t m_lastReported = -1;

    std::vector<ConversionPart> m_parts;
    std::vector<std::unique_ptr<CConversionPartDecoder>> m_partDecoders;
    std::vector<std::thread> m_partThreads;
    std::atomic<std::size_t> m_nextPart{0};
    std::mutex m_partsMutex;
    std::condition_variable m_partsChanged;
    int m_partsRunning = 0;
    int m_partsAtOnce = 1;
    CConversionPartDecoder* m_lastPart = nullptr; // the one that decoded the title's last part
};

CDvdConverter::~CDvdConverter()
{
    m_encoderFailed.store(true);
    if (m_pipeline)
        m_pipeline->Abort();
    if (m_video)
        m_video->Abort();
    JoinParts();
    if (m_dispatcher.joinable())
        m_dispatcher.join();
    m_writer.Join();
}

bool CDvdConverter::OpenOutput(const std::string& output)
{
    if (!m_writer.Create())
        return false;
    const DvdVideoSettings video{m_source.Fit(), m_source.Interlaced(), m_source.TopFieldFirst(),
                                 m_options.videoBitRate, m_source.TotalFrames()};
    if (!m_videoCoding.Open(video, m_options.encoders) || !m_sound.Open())
        return false;
    return m_writer.Open(output, m_videoCoding.Description(), m_sound.Encoder(), m_options.videoBitRate);
}

void CDvdConverter::ReportProgress(bool force)
{
    if (!m_sink)
        return;
    int64_t done = m_writer.FramesDone();
    auto now = std::chrono::steady_clock::now();
    if (!force && (done == m_lastReported || now - m_lastReport < kReportInterval))
        return;
    const int64_t total = m_source.TotalFrames();
    if (total > 0)
        done = std::min(done, total);
    if (done == m_lastReported)
        return;
    m_lastReport = now;
    m_lastReported = done;
    char text[1024];
    std::snprintf(text, sizeof text, "Converting %s, (%d/%d) frames", m_name.c_str(), (int)done,
                  (int)total);
    int percent = total > 0 ? PercentOf((double)done, (double)total) : 0;
    m_sink->Report(text, percent, kReportStatusBar, kReportGreen);
}

bool CDvdConverter::EmitVideoUntil(int64_t slot)
{
    while (m_nextSlot < slot) {
        if (!m_current)
            m_current = std::make_shared<CConversionPicture>(nullptr); // black
        // At most a second at a time, so that added silence stays interleaved.
        int64_t slots = std::min<int64_t>(slot - m_nextSlot, kDvdFps);
        if (!m_pipeline->PushPicture(m_current, m_nextSlot, slots))
            return false;
        m_nextSlot += slots;
        if (!m_source.HasAudio() && !m_sound.AddSilence(m_nextSlot * kDvdSamplesPerFrame - m_sound.SamplesQueued()))
            return false;
        ReportProgress(false);
    }
    StopIfAsked();
    return !m_encoderFailed.load();
}

bool CDvdConverter::Stopped() const
{
    return m_options.stop && m_options.stop->load();
}

void CDvdConverter::StopIfAsked()
{
    if (Stopped() && !m_encoderFailed.load()) {
        m_trace.Line("error: stopped");
        StopOnFailure();
    }
}

bool CDvdConverter::OnVideoFrame(AVFrame* frame)
{
    // A picture shows from the output slot nearest its time until the next picture's slot:
    // surplus pictures are dropped, missing ones repeat the one before.
    // The first picture also fills the slots before it.
    const int64_t slot = m_source.SlotOf(frame);
    const bool first = !m_current;
    if (first)
        m_current = std::make_shared<CConversionPicture>(frame);
    if (!EmitVideoUntil(slot))
        return false;
    if (!first)
        m_current = std::make_shared<CConversionPicture>(frame);
    ++m_source.VideoCounts().decoded;
    return true;
}

bool CDvdConverter::OnAudioFrame(AVFrame* frame)
{
    // Read on its own, the sound keeps within reach of the pictures.
    while (!m_parts.empty() && m_sound.SamplesQueued() / kDvdSamplesPerFrame > m_writer.FramesDone() + kSoundAheadFrames) {
        StopIfAsked();
        if (m_encoderFailed.load())
            return false;
        ReportProgress(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const int64_t pts = frame->best_effort_timestamp;
    if (!m_sound.Place(frame, pts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : m_source.SampleOf(pts)))
        return false;
    m_source.AudioCounts().decoded += frame->nb_samples;
    if (!m_sound.Resample(frame))
        return false;
    // A title without pictures shows black for as long as its sound lasts.
    if (!m_source.HasVideo() && !EmitVideoUntil(m_sound.SamplesQueued() / kDvdSamplesPerFrame))
        return false;
    return true;
}

void CDvdConverter::DispatchThread()
{
    bool ok = true;
    CConversionPipeline::Item item;
    const AVFrame* picture = nullptr;
    std::string error;
    while (ok && m_pipeline->Pop(item, &picture, error)) {
        if (item.picture) {
            AvFramePtr frame = CloneFrame(picture);
            ok = frame != nullptr;
            if (ok) {
                m_videoCoding.PrepareForEncoder(frame.get());
                ok = m_video->Add(frame.get(), item.firstSlot, item.slots);
            }
            frame.reset();
            item.picture.reset();
        } else if (item.packet) {
            m_writer.AddSound(std::move(item.packet));
        }
    }
    if (!error.empty()) {
        m_trace.Printf("error: %s", error.c_str());
        ok = false;
    }
    if (ok && !m_pipeline->Aborted()) {
        m_video->Close();
    } else {
        StopOnFailure();
    }
    m_writer.CloseSound();
}

void CDvdConverter::StopOnFailure()
{
    m_encoderFailed.store(true);
    m_pipeline->Abort();
    m_video->Abort();
}

bool CDvdConverter::WaitForWriter()
{
    // The encoders finish the last stretches after the source is read: the count goes on.
    m_writer.WaitUntilDone([this] {
        StopIfAsked();
        ReportProgress(false);
    });
    m_dispatcher.join();
    m_writer.Join();
    return !m_encoderFailed.load();
}

int64_t CDvdConverter::TitleEnd(int64_t soundEnd, int64_t picturesEnd)
{
    const StreamCounts& video = m_source.VideoCounts();
    if (video.decoded > 0) {
        // A title lasts as long as its pictures: sound past them is cut, sound short of them
        // made up with silence. Only sound far longer than the pictures (music under a few
        // stills) keeps the last picture showing until it ends.
        picturesEnd = std::max<int64_t>(1, picturesEnd);
        if (soundEnd > picturesEnd && LengthsDifferMuch(soundEnd / (double)kDvdFps, picturesEnd / (double)kDvdFps)) {
            m_trace.Printf("the sound lasts %.2f s, the pictures %.2f s: the last picture shows until the sound ends",
                           soundEnd / (double)kDvdFps, picturesEnd / (double)kDvdFps);
            return soundEnd;
        }
        return picturesEnd;
    }
    // Without pictures the title lasts as long as the source: its stated duration, or its
    // sound if later. Sound a little past the stated end (a decoder's padding) is cut there;
    // a source whose data stops well before its stated end (a cut-off file) ends where its
    // data ends.
    const int64_t totalFrames = m_source.TotalFrames();
    int64_t contentEnd = soundEnd;
    if (m_source.AudioCounts().decoded > 0)
        contentEnd = std::max<int64_t>(contentEnd, 1);
    if (totalFrames > 0 && contentEnd > totalFrames && contentEnd <= totalFrames + kDvdFps / 2)
        return totalFrames;
    if (contentEnd + kDvdFps >= totalFrames)
        return std::max(contentEnd, totalFrames);
    m_trace.Printf("warning: the source's data ends at %.2f s, before its stated %.2f s",
                   contentEnd / (double)kDvdFps, totalFrames / (double)kDvdFps);
    return contentEnd;
}

bool CDvdConverter::Finish()
{
    if (!m_source.Drain(*this) || !m_sound.Drain())
        return false;
    // The encoders go on with the last stretches; the decoders' pictures are no longer needed.
    m_source.CloseDecoders();

    const int64_t soundEnd = (m_sound.SamplesQueued() + kDvdSamplesPerFrame - 1) / kDvdSamplesPerFrame;
    const int64_t endSlot = std::max(TitleEnd(soundEnd, m_source.PicturesEndSlot()), m_nextSlot);
    return EmitVideoUntil(endSlot) && CloseTitle(endSlot);
}

bool CDvdConverter::CloseTitle(int64_t endSlot)
{
    if (m_sound.SamplesQueued() < endSlot * kDvdSamplesPerFrame &&
        !m_sound.AddSilence(endSlot * kDvdSamplesPerFrame - m_sound.SamplesQueued()))
        return false;
    if (!m_sound.Finish(endSlot * kDvdSamplesPerFrame))
        return false;

    m_pipeline->Close();
    m_trace.Printf("source read; %lld frame(s) written so far", (long long)m_writer.FramesDone());
    if (!WaitForWriter())
        return false;
    return m_writer.Finish();
}

bool CDvdConverter::Convert()
{
    m_video = m_videoCoding.StartEncoders();
    const bool parts = PlanParts();
    // Pictures decoded in parts are scaled by their parts' own threads.
    m_pipeline = std::make_unique<CConversionPipeline>(m_source.Fit(), parts ? 1 : ScalingThreads(), 8,
                                                       m_options.encoders->Frames());
    m_dispatcher = std::thread(&CDvdConverter::DispatchThread, this);
    m_writer.Start(*m_video, [this] { StopOnFailure(); });
    if (parts)
        return ConvertInParts();
    return m_source.DecodeAll(*this, m_encoderFailed) && Finish();
}

bool CDvdConverter::PlanParts()
{
    // A long title keeps several decoders busy where the encoders have stretches to spare;
    // its sound is read on its own, so a title needs some to be cut so.
    if (m_videoCoding.PartsAtOnce() <= 1 || !m_source.HasVideo() || !m_source.HasAudio())
        return false;
    // Each part's decoder takes its share of the threads and pictures of its own for
    // reference: no more parts at once than the decoders' room holds, with the room this
    // title's own picture decoder gives back when it leaves the pictures to them. More parts
    // on fewer threads each than that would not be faster than one decoder.
    m_partsAtOnce = DecodersThatFit(m_source.VideoParameters(), m_decoderShare, m_videoCoding.PartsAtOnce(),
                                    m_options.encoders->DecoderRoom() + m_source.PictureDecoderBytes());
    if (m_partsAtOnce <= 1)
        return false;
    m_parts = PlanConversionParts(m_source.KeyPictureSlots(), m_source.TotalFrames(), m_video->SegmentFrames(),
                                  m_video->WarmUpFrames(), kLeastPartFrames);
    if (m_parts.size() < 2) {
        m_parts.clear();
        return false;
    }
    std::string starts;
    for (const ConversionPart& part : m_parts)
        starts += (starts.empty() ? "" : ", ") + std::to_string(part.begin / (double)kDvdFps).substr(0, 5);
    m_trace.Printf("pictures decoded in %zu parts, %d at once, from %s s", m_parts.size(),
                   std::min<int>(m_partsAtOnce, (int)m_parts.size()), starts.c_str());
    return true;
}

void CDvdConverter::PartThread(CConversionPartDecoder* decoder)
{
    bool ok = decoder->Open(m_sourcePath, m_options.frame);
    while (ok) {
        const std::size_t index = m_nextPart++;
        if (index >= m_parts.size())
            break;
        ok = decoder->Run(m_parts[index], m_encoderFailed);
        if (ok && index + 1 == m_parts.size()) {
            std::lock_guard<std::mutex> lock(m_partsMutex);
            m_lastPart = decoder;
        }
    }
    // The encoders go on with the part's last stretches; its decoder is no longer needed.
    decoder->CloseDecoder();
    if (!ok)
        StopOnFailure();
    std::lock_guard<std::mutex> lock(m_partsMutex);
    --m_partsRunning;
    m_partsChanged.notify_all();
}

void CDvdConverter::JoinParts()
{
    for (std::thread& t : m_partThreads)
        if (t.joinable())
            t.join();
}

bool CDvdConverter::ConvertInParts()
{
    const int decoders = std::min<int>(m_partsAtOnce, (int)m_parts.size());
    {
        std::lock_guard<std::mutex> lock(m_partsMutex);
        m_partsRunning = decoders;
    }
    // The title's own reader decodes the sound alone, its picture decoder closed before the
    // parts' decoders take their room in the budget.
    m_source.SkipPictures();
    // The scaling threads a title read whole has, shared by its parts.
    const int scalers = std::max(2, ScalingThreads() / decoders);
    for (int i = 0; i < decoders; ++i) {
        m_partDecoders.push_back(std::make_unique<CConversionPartDecoder>(m_trace, m_videoCoding, *m_video,
                                                                          m_source.Fit(), m_decoderShare * decoders, scalers,
                                                                          m_options.encoders));
        m_partThreads.emplace_back(&CDvdConverter::PartThread, this, m_partDecoders.back().get());
    }
    // The sound, meanwhile, from the start to the end.
    if (!m_source.DecodeAll(*this, m_encoderFailed) || !m_source.Drain(*this) || !m_sound.Drain()) {
        StopOnFailure();
        return false;
    }
    {
        std::unique_lock<std::mutex> lock(m_partsMutex);
        while (m_partsRunning > 0) {
            m_partsChanged.wait_for(lock, std::chrono::milliseconds(50));
            lock.unlock();
            StopIfAsked();
            ReportProgress(false);
            lock.lock();
        }
    }
    JoinParts();
    if (m_encoderFailed.load() || !m_lastPart)
        return false;
    StreamCounts& video = m_source.VideoCounts();
    for (const auto& decoder : m_partDecoders) {
        video.packets += decoder->Counts().packets;
        video.decoded += decoder->Counts().decoded;
        video.errors += decoder->Counts().errors;
    }
    const int64_t soundEnd = (m_sound.SamplesQueued() + kDvdSamplesPerFrame - 1) / kDvdSamplesPerFrame;
    const int64_t endSlot = std::max(TitleEnd(soundEnd, m_lastPart->PicturesEndSlot()), m_lastPart->NextSlot());
    if (!m_lastPart->Finish(endSlot)) {
        StopOnFailure();
        return false;
    }
    return CloseTitle(endSlot);
}

CDvdConverter::Outcome CDvdConverter::Run(const std::string& source, const std::string& output)
{
    m_sourcePath = source;
    if (!m_source.Open(source, m_options.frame))
        return kFailed;
    if (!m_source.HasVideo() && !m_source.HasAudio()) {
        m_trace.Line("the source has neither pictures nor sound: nothing to convert");
        return kNothingToConvert;
    }
    if (!OpenOutput(output))
        return kFailed;
    if (m_sink)
        ReportProgress(true);
    bool ok = Convert();
    const StreamCounts& video = m_source.VideoCounts();
    const StreamCounts& audio = m_source.AudioCounts();
    m_trace.Printf("video: %lld packet(s), %lld picture(s) decoded, %lld error(s); %lld frame(s) written",
                   (long long)video.packets, (long long)video.decoded, (long long)video.errors,
                   (long long)m_writer.FramesDone());
    m_trace.Printf("audio: %lld packet(s), %lld sample(s) decoded, %lld error(s)",
                   (long long)audio.packets, (long long)audio.decoded, (long long)audio.errors);
    if (!ok)
        return kFailed;
    if (video.decoded == 0 && audio.decoded == 0) {
        m_trace.Line(video.errors + audio.errors > 0
                         ? "error: nothing in the source could be decoded"
                         : "error: the source's streams hold no pictures and no sound");
        return kFailed;
    }
    // A stream that had data, none of which decoded, means a damaged source.
    if ((video.packets > 0 && video.decoded == 0 && video.errors > 0) ||
        (audio.packets > 0 && audio.decoded == 0 && audio.errors > 0)) {
        m_trace.Line("error: a stream of the source could not be decoded at all");
        return kFailed;
    }
    // The copy lasts as long as the movie says it does, near enough: a copy far shorter is no
    // copy of it (the movie's file has been cut short, or its data is lost).
    const int64_t written = m_writer.FramesDone();
    const int64_t stated = m_source.StatedFrames();
    if (stated > written && LengthsDifferMuch(stated / (double)kDvdFps, written / (double)kDvdFps)) {
        m_trace.Printf("error: the copy lasts %.2f s, but the movie says it lasts %.2f s: its file is cut short or damaged",
                       written / (double)kDvdFps, stated / (double)kDvdFps);
        return kFailed;
    }
    // A copy is a title only with its pictures in it, all of them on the disk.
    std::error_code ec;
    const auto size = fs::file_size(output, ec);
    if (written == 0 || ec || size == 0 || (int64_t)size != m_writer.BytesWritten()) {
        m_trace.Printf("error: the copy is incomplete: %lld frame(s), %lld of %lld byte(s) on the disk",
                       (long long)written, ec ? -1LL : (long long)size, (long long)m_writer.BytesWritten());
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

// The DVD frames are kept in the job's pool; what is still made and freed on its own (a
// decoder's pictures, made on its threads and held until it closes, each stretch's encoder's
// own pictures and tables) would stay in the heap of the thread that freed it, where
// the next title's decoder, on another thread, cannot use it: a job of several titles at
// once held some 100 MiB more than its pictures. Blocks this large (a picture's plane or
// more, bytes) are mapped on their own and go back to the system as soon as they are freed,
// so a decoder closed once its movie is read leaves its room to the next one.
constexpr int kOwnMappingBytes = 256 * 1024;

void ReturnFreedPictures()
{
    static std::once_flag once;
    std::call_once(once, [] { mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes); });
}

bool SameFile(const std::string& a, const std::string& b)
{
    std::error_code ec;
    return fs::exists(a, ec) && fs::exists(b, ec) && fs::equivalent(a, b, ec);
}

} // namespace

bool ConvertToDvdMpeg(CProgressSink* sink, std::string source, std::string& target,
                      const DvdConversionOptions& options, std::string* cause)
{
    std::string unused;
    if (!cause)
        cause = &unused;
    cause->clear();
    MpgTargetName(target);
    ReturnFreedPictures();

    const std::string name = GetFileNamePart(options.fixingFile.empty() ? source : options.fixingFile);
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
