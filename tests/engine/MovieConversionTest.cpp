// Movie conversion: real FFmpeg conversions of small generated movies, checked by reading the
// results back with libavformat and by running the real authoring tool on them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <numeric>
#include <sys/stat.h>
#include <thread>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "engine/pictures/BmpFile.h"
#include "engine/menu/DVDMenuBuilder.h"
#include "engine/conversion/DiscVideoRate.h"
#include "engine/conversion/ConversionTrace.h"
#include "engine/conversion/MovieConversion.h"
#include "engine/ProgressSink.h"
#include "engine/movies/VideoEdit.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

struct Report {
    std::string text;
    int percent, mode, colour;
};

class RecordingSink : public CProgressSink {
public:
    void Report(const std::string& text, int percent, int mode, int colour) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reports.push_back({text, percent, mode, colour});
    }
    std::vector<::Report> Reports()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_reports;
    }

private:
    std::mutex m_mutex;
    std::vector<::Report> m_reports;
};

// What a movie file holds, as libavformat reads it.
struct Probe {
    bool opened = false;
    std::string format;
    double duration = 0.0;
    std::string videoCodec;
    int width = 0, height = 0;
    double fps = 0.0;
    double displayAspect = 0.0;
    AVFieldOrder fieldOrder = AV_FIELD_UNKNOWN;
    int64_t videoFrames = 0;
    std::string audioCodec;
    int sampleRate = 0, channels = 0;
    double audioSeconds = 0.0;
    double videoEnd = 0.0, audioEnd = 0.0; // seconds on the file's clock where each stream ends
    std::vector<int> pictureBytes;         // each picture's size, in display order
    std::vector<bool> pictureIntra;        // and whether it is an I picture
};

Probe ProbeFile(const std::string& path)
{
    Probe p;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0)
        return p;
    if (avformat_find_stream_info(fmt, nullptr) < 0) {
        avformat_close_input(&fmt);
        return p;
    }
    p.opened = true;
    p.format = fmt->iformat->name;
    p.duration = fmt->duration == AV_NOPTS_VALUE ? 0.0 : fmt->duration / (double)AV_TIME_BASE;
    int v = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    int a = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (v >= 0) {
        AVStream* st = fmt->streams[v];
        p.videoCodec = avcodec_get_name(st->codecpar->codec_id);
        p.width = st->codecpar->width;
        p.height = st->codecpar->height;
        p.fps = av_q2d(av_guess_frame_rate(fmt, st, nullptr));
        AVRational sar = av_guess_sample_aspect_ratio(fmt, st, nullptr);
        double s = sar.num > 0 && sar.den > 0 ? av_q2d(sar) : 1.0;
        p.displayAspect = p.height ? p.width * s / p.height : 0.0;
        p.fieldOrder = st->codecpar->field_order;
    }
    if (a >= 0) {
        AVStream* st = fmt->streams[a];
        p.audioCodec = avcodec_get_name(st->codecpar->codec_id);
        p.sampleRate = st->codecpar->sample_rate;
        p.channels = st->codecpar->ch_layout.nb_channels;
    }
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(fmt, pkt) >= 0) {
        const double base = av_q2d(fmt->streams[pkt->stream_index]->time_base);
        const double end = pkt->pts == AV_NOPTS_VALUE ? 0.0 : (pkt->pts + pkt->duration) * base;
        if (pkt->stream_index == v) {
            ++p.videoFrames;
            p.videoEnd = std::max(p.videoEnd, end);
            p.pictureBytes.push_back(pkt->size);
            p.pictureIntra.push_back(pkt->flags & AV_PKT_FLAG_KEY);
        } else if (pkt->stream_index == a && pkt->duration > 0) {
            p.audioSeconds += pkt->duration * base;
            p.audioEnd = std::max(p.audioEnd, end);
        }
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&fmt);
    return p;
}

// The bright area of the picture at about `second` into the movie: left, top, width, height.
struct Box {
    int x = 0, y = 0, width = 0, height = 0;
};

// Decodes the movie's pictures in display order and hands each to take until it returns false.
void ForEachPicture(const std::string& path, const std::function<bool(const AVFrame*)>& take)
{
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0)
        return;
    avformat_find_stream_info(fmt, nullptr);
    int v = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = avcodec_find_decoder(fmt->streams[v]->codecpar->codec_id);
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dec, fmt->streams[v]->codecpar);
    avcodec_open2(dec, codec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool more = true;
    auto receive = [&] {
        while (more && avcodec_receive_frame(dec, frame) >= 0)
            more = take(frame);
    };
    while (more && av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == v && avcodec_send_packet(dec, pkt) >= 0)
            receive();
        av_packet_unref(pkt);
    }
    if (more && avcodec_send_packet(dec, nullptr) >= 0)
        receive();
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
}

Box BrightArea(const std::string& path, double second)
{
    Box box;
    const int wanted = (int)(second * 25);
    int seen = 0;
    ForEachPicture(path, [&](const AVFrame* frame) {
        if (seen++ < wanted)
            return true;
        int left = frame->width, right = -1, top = frame->height, bottom = -1;
        for (int y = 0; y < frame->height; ++y)
            for (int x = 0; x < frame->width; ++x)
                if (frame->data[0][y * frame->linesize[0] + x] > 128) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        if (right >= left)
            box = {left, top, right - left + 1, bottom - top + 1};
        return false;
    });
    return box;
}

// Every picture of the movie as 16x16-block means of its brightness, in display order.
std::vector<std::vector<int>> BlockMeans(const std::string& path)
{
    std::vector<std::vector<int>> pictures;
    ForEachPicture(path, [&](const AVFrame* frame) {
        std::vector<int> means;
        for (int by = 0; by + 16 <= frame->height; by += 16)
            for (int bx = 0; bx + 16 <= frame->width; bx += 16) {
                int sum = 0;
                for (int y = by; y < by + 16; ++y)
                    for (int x = bx; x < bx + 16; ++x)
                        sum += frame->data[0][y * frame->linesize[0] + x];
                means.push_back(sum / 256);
            }
        pictures.push_back(std::move(means));
        return true;
    });
    return pictures;
}

double MeanDifference(const std::vector<int>& a, const std::vector<int>& b)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        sum += std::abs(a[i] - b[i]);
    return a.empty() ? 0.0 : sum / a.size();
}

// The time codes (in frames) of the GOP headers of an MPEG-2 program stream, in order.
std::vector<int> GopTimeCodes(const std::string& path)
{
    const std::string bytes = ReadWholeFile(path);
    const std::string start("\x00\x00\x01\xB8", 4);
    std::vector<int> codes;
    for (std::size_t at = bytes.find(start); at != std::string::npos && at + 8 <= bytes.size();
         at = bytes.find(start, at + 4)) {
        uint32_t v = (uint8_t)bytes[at + 4] << 24 | (uint8_t)bytes[at + 5] << 16 | (uint8_t)bytes[at + 6] << 8 |
                     (uint8_t)bytes[at + 7];
        int hours = v >> 26 & 31, minutes = v >> 20 & 63, seconds = v >> 13 & 63, frames = v >> 7 & 63;
        codes.push_back(((hours * 60 + minutes) * 60 + seconds) * 25 + frames);
    }
    return codes;
}

// Sets an environment variable for as long as it lives.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = getenv(name))
            m_old = old, m_had = true;
        setenv(name, value, 1);
    }
    ~ScopedEnv()
    {
        if (m_had)
            setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }

private:
    std::string m_name, m_old;
    bool m_had = false;
};

// What the authoring tool says of the copy as a title: its exit code and its output.
std::pair<int, std::string> AuthorTitle(const std::string& movie, const std::string& dvd)
{
    const std::string log = dvd + ".log";
    int rc = RunShell("VIDEO_FORMAT=PAL dvdauthor -o " + ShellQuoteForTest(dvd) + " -t " + ShellQuoteForTest(movie) +
                      " >" + ShellQuoteForTest(log) + " 2>&1 && VIDEO_FORMAT=PAL dvdauthor -o " +
                      ShellQuoteForTest(dvd) + " -T >>" + ShellQuoteForTest(log) + " 2>&1");
    return {rc, ReadWholeFile(log)};
}

// Converts with this many encoders at once (OMBREL_CONVERSION_ENCODERS).
bool ConvertOnEncoders(const char* count, const std::string& source, std::string& target,
                       const DvdConversionOptions& options = DvdConversionOptions())
{
    ScopedEnv encoders("OMBREL_CONVERSION_ENCODERS", count);
    return ConvertToDvdMpeg(nullptr, source, target, options);
}

// The authoring run's own test of a DVD-ready file.
bool HasBothNavPacks(const std::string& path)
{
    return fs::exists(path) && CDVDMenuBuilder::HasNavPacks(path);
}

// Generated sources, made once for all tests of this file.
class MovieConversion : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        char pattern[] = "/tmp/ombrel-conversion-sources-XXXXXX";
        s_dir = mkdtemp(pattern);
        s_dir += "/";
    }
    static void TearDownTestSuite()
    {
        std::error_code ec;
        if (!getenv("OMBREL_KEEP_TEST_FILES"))
            fs::remove_all(s_dir, ec);
    }

    // A source made by the ffmpeg program from args, on first use.
    static std::string Source(const std::string& name, const std::string& args)
    {
        std::string path = s_dir + name;
        if (!fs::exists(path)) {
            int rc = RunShell("ffmpeg -nostdin -hide_banner -loglevel error " + args + " -y " +
                              ShellQuoteForTest(path));
            EXPECT_EQ(rc, 0) << "could not generate " << name;
        }
        return path;
    }

    // Busy pictures under grain, which take every bit they are given.
    static std::string GrainSource(int seconds = 12)
    {
        const std::string name = seconds == 12 ? "grain.avi" : "grain-" + std::to_string(seconds) + ".avi";
        return Source(name, "-f lavfi -i testsrc2=size=720x576:rate=25 -t " + std::to_string(seconds) +
                                " -vf noise=alls=12:allf=t -c:v mpeg4 -q:v 2");
    }

    static std::string s_dir;
};

std::string MovieConversion::s_dir;

struct SourceCase {
    const char* name;
    const char* args;
    double aspect; // display aspect of the title: 4:3 or 16:9
};

const SourceCase kSources[] = {
    // MPEG-4 AVI with MP3 stereo sound, 30 fps: frames dropped, sound resampled.
    {"plain.avi",
     "-f lavfi -i testsrc=size=640x480:rate=30 -f lavfi -i sine=sample_rate=44100 -ac 2 -t 2 "
     "-c:v mpeg4 -c:a libmp3lame",
     4.0 / 3.0},
    // Wide AVI with mono 22.05 kHz PCM sound.
    {"wide.avi",
     "-f lavfi -i testsrc=size=854x480:rate=30 -f lavfi -i sine=sample_rate=22050 -ac 1 -t 2 "
     "-c:v mpeg4 -c:a pcm_s16le",
     16.0 / 9.0},
    // MPEG-1 program stream: an MPEG file without navigation packs.
    {"system.mpg",
     "-f lavfi -i testsrc=size=352x288:rate=25 -f lavfi -i sine=sample_rate=44100 -ac 2 -t 2 "
     "-c:v mpeg1video -c:a mp2 -f mpeg",
     4.0 / 3.0},
    // No sound at all, 24 fps: frames repeated, a silent track added.
    {"mute.avi", "-f lavfi -i testsrc=size=320x240:rate=24 -t 2 -c:v mpeg4", 4.0 / 3.0},
    // Sound only: a black picture for as long as the sound lasts.
    {"sound.avi", "-f lavfi -i sine=sample_rate=48000 -ac 2 -t 2 -c:a mp2", 4.0 / 3.0},
};

} // namespace

TEST_F(MovieConversion, WritesDvdReadyPalProgramStreams)
{
    TestEnv env;
    ASSERT_EQ(chdir(env.Root().c_str()), 0);
    for (const SourceCase& c : kSources) {
        SCOPED_TRACE(c.name);
        const std::string source = Source(c.name, c.args);
        const std::string before = ReadWholeFile(source);
        const Probe in = ProbeFile(source);
        ASSERT_TRUE(in.opened);

        std::string target = env.TempPath() + "/(OmbrelFixedDVD)" + c.name;
        fs::create_directories(env.TempPath());
        ASSERT_TRUE(ConvertToDvdMpeg(nullptr, source, target));
        EXPECT_EQ(fs::path(target).extension(), ".mpg");
        EXPECT_EQ(ReadWholeFile(source), before) << "the source was changed";
        EXPECT_FALSE(fs::exists(target + ".part"));

        const Probe out = ProbeFile(target);
        ASSERT_TRUE(out.opened);
        EXPECT_EQ(out.format, "mpeg");
        EXPECT_EQ(out.videoCodec, "mpeg2video");
        EXPECT_EQ(out.width, 720);
        EXPECT_EQ(out.height, 576);
        EXPECT_DOUBLE_EQ(out.fps, 25.0);
        EXPECT_NEAR(out.displayAspect, c.aspect, 1e-6);
        EXPECT_EQ(out.audioCodec, "ac3");
        EXPECT_EQ(out.sampleRate, 48000);
        EXPECT_EQ(out.channels, 2);
        EXPECT_NEAR(out.videoFrames / 25.0, in.duration, 0.2);
        EXPECT_NEAR(out.audioSeconds, in.duration, 0.2);
        EXPECT_NEAR(out.duration, in.duration, 0.2);
        EXPECT_TRUE(HasBothNavPacks(target));

        // The authoring tool takes it as a title.
        const std::string dvd = env.Root() + "/dvd-" + c.name;
        EXPECT_EQ(RunShell("VIDEO_FORMAT=PAL dvdauthor -o " + ShellQuoteForTest(dvd) + " -t " +
                           ShellQuoteForTest(target) + " >/dev/null 2>&1 && VIDEO_FORMAT=PAL dvdauthor -o " +
                           ShellQuoteForTest(dvd) + " -T >/dev/null 2>&1"),
                  0);
        EXPECT_TRUE(fs::exists(dvd + "/VIDEO_TS/VTS_01_1.VOB"));
        EXPECT_TRUE(fs::exists(dvd + "/VIDEO_TS/VIDEO_TS.IFO"));
    }
}

TEST_F(MovieConversion, KeepsThePictureShapeWithBars)
{
    struct Case {
        const char* name;
        const char* size;
        const char* sar;
        double sourceAspect;
        double titleAspect;
        DvdFrameShape frame = DvdFrameShape::NearestPicture;
    };
    const Case cases[] = {
        {"full43", "640x480", "1", 4.0 / 3.0, 4.0 / 3.0},
        {"full169", "1024x576", "1", 16.0 / 9.0, 16.0 / 9.0},
        {"anamorphic", "720x576", "64/45", 16.0 / 9.0, 16.0 / 9.0},
        {"scope", "960x408", "1", 960.0 / 408.0, 16.0 / 9.0},  // letterboxed
        {"square", "480x480", "1", 1.0, 4.0 / 3.0},           // pillarboxed
        {"threetwo", "720x480", "1", 1.5, 4.0 / 3.0},         // nearer 4:3: letterboxed
        {"pal43", "720x576", "16/15", 4.0 / 3.0, 4.0 / 3.0},  // a whole PAL frame as it is
        // A 4:3 disc: wide pictures letterboxed, a whole wide PAL frame too.
        {"full169-on43", "1024x576", "1", 16.0 / 9.0, 4.0 / 3.0, DvdFrameShape::Narrow},
        {"anamorphic-on43", "720x576", "64/45", 16.0 / 9.0, 4.0 / 3.0, DvdFrameShape::Narrow},
        {"full43-on43", "640x480", "1", 4.0 / 3.0, 4.0 / 3.0, DvdFrameShape::Narrow},
        // A 16:9 disc: narrow pictures pillarboxed, a whole 4:3 PAL frame too.
        {"full43-on169", "640x480", "1", 4.0 / 3.0, 16.0 / 9.0, DvdFrameShape::Wide},
        {"pal43-on169", "720x576", "16/15", 4.0 / 3.0, 16.0 / 9.0, DvdFrameShape::Wide},
        {"scope-on169", "960x408", "1", 960.0 / 408.0, 16.0 / 9.0, DvdFrameShape::Wide},
    };
    TestEnv env;
    ASSERT_EQ(chdir(env.Root().c_str()), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source =
            Source(std::string(c.name) + ".avi", std::string("-f lavfi -i color=c=white:size=") + c.size +
                                                     ":rate=25 -t 0.6 -vf setsar=" + c.sar + " -c:v mpeg4");
        std::string target = env.Root() + "/" + c.name + ".mpg";
        DvdConversionOptions options;
        options.frame = c.frame;
        ASSERT_TRUE(ConvertToDvdMpeg(nullptr, source, target, options));
        const Probe out = ProbeFile(target);
        EXPECT_NEAR(out.displayAspect, c.titleAspect, 1e-6);

        const Box box = BrightArea(target, 0.2);
        ASSERT_GT(box.width, 0);
        // The bright picture, shown at the title's aspect, has the source's shape, centred.
        const double pixelAspect = c.titleAspect * 576.0 / 720.0;
        EXPECT_NEAR(box.width * pixelAspect / box.height, c.sourceAspect, c.sourceAspect * 0.02);
        EXPECT_NEAR(box.x + box.width / 2.0, 360.0, 2.0);
        EXPECT_NEAR(box.y + box.height / 2.0, 288.0, 2.0);
    }
}

// A source without a picture shows black at the shape of the disc's other titles.
TEST_F(MovieConversion, ASourceWithoutAPictureTakesTheDiscsShape)
{
    TestEnv env;
    ASSERT_EQ(chdir(env.Root().c_str()), 0);
    const std::string source = Source("sound-only.avi", "-f lavfi -i sine=sample_rate=48000 -ac 2 -t 1 -c:a mp2");
    for (const auto& [frame, aspect] : {std::pair{DvdFrameShape::Narrow, 4.0 / 3.0}, std::pair{DvdFrameShape::Wide, 16.0 / 9.0}}) {
        std::string target = env.Root() + "/sound-" + std::to_string((int)frame) + ".mpg";
        DvdConversionOptions options;
        options.frame = frame;
        ASSERT_TRUE(ConvertToDvdMpeg(nullptr, source, target, options));
        EXPECT_NEAR(ProbeFile(target).displayAspect, aspect, 1e-6);
    }
}

TEST_F(MovieConversion, ReportsPreparationThenFramesDoneUpToTheTotal)
{
    TestEnv env;
    ASSERT_EQ(chdir(env.Root().c_str()), 0);
    const std::string source = Source(kSources[0].name, kSources[0].args);
    // The texts name the file being fixed, not the source or target paths passed in.
    DvdConversionOptions options;
    options.fixingFile = "/movies/Holiday 2009.avi";
    RecordingSink sink;
    std::string target = env.Root() + "/converted.avi";
    ASSERT_TRUE(ConvertToDvdMpeg(&sink, source, target, options));
    const Probe out = ProbeFile(target);

    const std::vector<Report> reports = sink.Reports();
    ASSERT_GE(reports.size(), 2u);
    EXPECT_EQ(reports[0].text, "Preparing conversion Holiday 2009.avi");
    EXPECT_EQ(reports[0].percent, 0);
    const std::regex converting(R"(Converting Holiday 2009\.avi, \((\d+)/(\d+)\) frames)");
    long last = -1, total = -1;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        SCOPED_TRACE(reports[i].text);
        EXPECT_EQ(reports[i].mode, 2);
        EXPECT_EQ(reports[i].colour, 1);
        if (i == 0)
            continue;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(reports[i].text, m, converting));
        long done = std::stol(m[1]);
        long all = std::stol(m[2]);
        if (total < 0)
            total = all;
        EXPECT_EQ(all, total);
        EXPECT_GT(done, last);
        EXPECT_EQ(reports[i].percent, (int)((double)done / all * 100.0));
        last = done;
    }
    // The total is the output's frame count at 25 fps; the last report reaches it.
    EXPECT_EQ(last, total);
    EXPECT_EQ(reports.back().percent, 100);
    EXPECT_EQ(total, out.videoFrames);
    EXPECT_EQ(total, std::lround(ProbeFile(source).duration * 25));
}

TEST_F(MovieConversion, InterlacedPalSourcesKeepTheirFieldOrder)
{
    struct Case {
        const char* name;
        const char* args;
        AVFieldOrder expected;
    };
    const Case cases[] = {
        // A TV capture: interlaced MPEG-2, top field first, without navigation packs.
        {"capture.mpg",
         "-f lavfi -i testsrc=size=720x576:rate=25 -t 1 -vf setfield=tff -c:v mpeg2video "
         "-flags +ildct+ilme -top 1 -f vob",
         AV_FIELD_TT},
        // Camcorder DV: bottom field first.
        {"camcorder.avi",
         "-f lavfi -i testsrc=size=720x576:rate=25 -f lavfi -i sine=sample_rate=48000 -ac 2 -t 1 "
         "-c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le",
         AV_FIELD_BB},
        // Interlaced, but with fewer lines: scaled, so made progressive.
        {"small.mpg",
         "-f lavfi -i testsrc=size=704x480:rate=25 -t 1 -vf setfield=tff -c:v mpeg2video "
         "-flags +ildct+ilme -top 1 -f vob",
         AV_FIELD_PROGRESSIVE},
    };
    TestEnv env;
    ASSERT_EQ(chdir(env.Root().c_str()), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = Source(c.name, c.args);
        std::string target = env.Root() + "/dvd-" + c.name;
        ASSERT_TRUE(ConvertToDvdMpeg(nullptr, source, target));
        EXPECT_EQ(ProbeFile(target).fieldOrder, c.expected);
    }
}

TEST_F(MovieConversion, AviTargetsBecomeMpg)
{
    TestEnv env;
    ASSERT_EQ(chdir(env.Root().c_str()), 0);
    const std::pair<std::string, std::string> names[] = {
        {"a.AVI", "a.mpg"},         {"a.b.avi", "a.b.mpg"},   {"Movie.Avi", "Movie.mpg"},
        {"x.mpg", "x.mpg"},         {"x.mpeg", "x.mpeg"},     {"x.avi.mpg", "x.avi.mpg"},
        {"dir.avi/clip", "dir.avi/clip"}, {"aviator", "aviator"},
    };
    for (const auto& [given, expected] : names) {
        std::string target = env.Root() + "/" + given;
        ConvertToDvdMpeg(nullptr, env.Root() + "/no-such-movie.avi", target);
        EXPECT_EQ(target, env.Root() + "/" + expected);
    }
}

TEST_F(MovieConversion, BadSourcesFailVisiblyAndLeaveNoFile)
{
    TestEnv env;
    const std::string good = Source(kSources[0].name, kSources[0].args);
    const std::string bytes = ReadWholeFile(good);
    struct Case {
        const char* name;
        std::string content;
    };
    std::string garbage = bytes.substr(0, 12);
    for (std::size_t i = 0; garbage.size() < 40000; ++i)
        garbage += (char)(i * 7919 % 251);
    // Whole headers and index, but every picture chunk overwritten with noise.
    std::string noisy = bytes;
    for (std::size_t at = noisy.find("movi"); at != std::string::npos && at + 8 <= noisy.size();) {
        at = noisy.find("00dc", at + 4);
        if (at == std::string::npos || at + 8 > noisy.size())
            break;
        std::uint32_t size = (std::uint8_t)noisy[at + 4] | (std::uint8_t)noisy[at + 5] << 8 |
                             (std::uint8_t)noisy[at + 6] << 16 | (std::uint32_t)(std::uint8_t)noisy[at + 7] << 24;
        for (std::size_t k = at + 8; k < at + 8 + size && k < noisy.size(); ++k)
            noisy[k] = (char)((k * 2654435761u) >> 13);
        at += 8 + size;
    }
    const Case cases[] = {
        {"noise-pictures.avi", noisy},
        {"empty.avi", ""},
        {"cut-in-header.avi", bytes.substr(0, 5000)},
        {"garbage.avi", garbage},
        {"tiny.mpg", std::string("\x00\x00\x01\xBA", 4)},
    };
    const std::string tools = env.CacheDir() + "TEMP";
    fs::create_directories(tools);
    ASSERT_EQ(chdir(tools.c_str()), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = env.Root() + "/" + c.name;
        WriteWholeFile(source, c.content);
        std::string target = env.Root() + "/out-" + c.name;
        // A copy from an earlier job at the target does not survive as if it were this one's.
        WriteWholeFile(env.Root() + "/out-" + fs::path(c.name).stem().string() + ".mpg", "old copy");
        std::string cause;
        EXPECT_FALSE(ConvertToDvdMpeg(nullptr, source, target, DvdConversionOptions(), &cause));
        // What the user is told names the movie and what is wrong with it.
        EXPECT_EQ(cause.rfind("Can not convert " + source + ": ", 0), 0u) << cause;
        EXPECT_GT(cause.size(), ("Can not convert " + source + ": ").size() + 10) << cause;
        EXPECT_FALSE(fs::exists(target));
        EXPECT_FALSE(fs::exists(target + ".part"));
        EXPECT_EQ(ReadWholeFile(source), c.content);
        // The reason is in the trace of the current directory.
        const std::string trace = ReadWholeFile(tools + "/mcltrace.txt");
        EXPECT_NE(trace.find(source), std::string::npos);
        EXPECT_NE(trace.find("error"), std::string::npos) << trace;
    }
    // A target folder that cannot be written to: a failure, and the source stays.
    std::string target = env.Root() + "/no-such-folder/out.avi";
    std::string cause;
    EXPECT_FALSE(ConvertToDvdMpeg(nullptr, good, target, DvdConversionOptions(), &cause));
    EXPECT_EQ(cause, "Can not write " + env.Root() + "/no-such-folder/out.mpg: No such file or directory");
    EXPECT_FALSE(fs::exists(env.Root() + "/no-such-folder"));
    EXPECT_EQ(ReadWholeFile(good), bytes);
}

// A movie cut short after its headers were written (a download or a copy that stopped): its
// copy would end where its data ends, far before the length the file states, so the
// conversion fails and says both lengths.
TEST_F(MovieConversion, CutOffSourceFailsNamingBothLengths)
{
    TestEnv env;
    ASSERT_EQ(chdir(env.Root().c_str()), 0);
    const std::string whole = Source(kSources[0].name, kSources[0].args);
    const std::string source = env.Root() + "/cut.avi";
    const std::string bytes = ReadWholeFile(whole);
    WriteWholeFile(source, bytes.substr(0, bytes.size() / 2));
    std::string target = env.Root() + "/cut.mpg";
    std::string cause;
    EXPECT_FALSE(ConvertToDvdMpeg(nullptr, source, target, DvdConversionOptions(), &cause));
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(fs::exists(target + ".part"));
    double copySeconds = 0, statedSeconds = 0;
    ASSERT_EQ(std::sscanf(cause.c_str(), ("Can not convert " + source + ": the copy lasts %lf s, but the movie says it lasts %lf s").c_str(),
                          &copySeconds, &statedSeconds),
              2)
        << cause;
    EXPECT_NE(cause.find("cut short"), std::string::npos) << cause;
    // Half the data: about half the length, no frozen tail up to the whole movie's end.
    const Probe in = ProbeFile(whole);
    EXPECT_GT(copySeconds, 0.0);
    EXPECT_LT(copySeconds, in.duration * 0.75);
    EXPECT_NEAR(statedSeconds, in.duration, 0.1);
    // One that only lacks its last few frames still converts.
    const std::string nearlyWhole = env.Root() + "/nearly.avi";
    WriteWholeFile(nearlyWhole, bytes.substr(0, bytes.size() - bytes.size() / 40));
    std::string nearlyTarget = env.Root() + "/nearly.mpg";
    EXPECT_TRUE(ConvertToDvdMpeg(nullptr, nearlyWhole, nearlyTarget, DvdConversionOptions(), &cause)) << cause;
    EXPECT_EQ(cause, "");
    EXPECT_NEAR(ProbeFile(nearlyTarget).videoFrames / 25.0, in.duration, 0.2);
}

TEST_F(MovieConversion, JoinedMpegRecordingsPlayOneAfterTheOther)
{
    TestEnv env;
    ASSERT_EQ(chdir(env.Root().c_str()), 0);
    // Two program streams one after the other: the clock starts again in the middle.
    const std::string piece = Source(kSources[2].name, kSources[2].args);
    const std::string source = env.Root() + "/joined.mpg";
    WriteWholeFile(source, ReadWholeFile(piece) + ReadWholeFile(piece));
    const double pieceSeconds = ProbeFile(piece).duration;
    std::string target = env.Root() + "/joined-dvd.mpg";
    ASSERT_TRUE(ConvertToDvdMpeg(nullptr, source, target));
    const Probe out = ProbeFile(target);
    EXPECT_NEAR(out.videoFrames / 25.0, 2 * pieceSeconds, 0.3);
    EXPECT_NEAR(out.audioSeconds, 2 * pieceSeconds, 0.3);
}

TEST_F(MovieConversion, SourceWithoutPicturesOrSoundIsNotConverted)
{
    TestEnv env;
    ASSERT_EQ(chdir(env.Root().c_str()), 0);
    // A subtitle file: readable, but neither frames nor samples.
    const std::string source = env.Root() + "/words.srt";
    WriteWholeFile(source, "1\n00:00:00,000 --> 00:00:01,000\nHello\n\n");
    std::string target = env.Root() + "/words.mpg";
    std::string cause;
    EXPECT_TRUE(ConvertToDvdMpeg(nullptr, source, target, DvdConversionOptions(), &cause));
    EXPECT_EQ(cause, "Can not convert " + source + ": it holds neither pictures nor sound");
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(fs::exists(target + ".part"));
    EXPECT_TRUE(fs::exists(env.Root() + "/mcltrace.txt"));
}

TEST_F(MovieConversion, NamesThatLookLikeProtocolsAreReadAndWrittenAsFiles)
{
    TestEnv env;
    ASSERT_EQ(chdir(env.Root().c_str()), 0);
    const std::string good = ReadWholeFile(Source(kSources[0].name, kSources[0].args));
    // Relative names, as the converter may be given them: read as protocols, the first would
    // be the movie twice over and the folders would not open at all.
    struct Case {
        const char* source;
        const char* target;
    };
    const Case cases[] = {
        {"concat:movie.avi|movie.avi", "concat-copy.mpg"},
        {"movie.avi", "cache:out/copy.avi"},
        {"data:in/movie.avi", "data:in/copy.mpg"},
    };
    fs::create_directories(env.Root() + "/cache:out");
    fs::create_directories(env.Root() + "/data:in");
    WriteWholeFile(env.Root() + "/movie.avi", good);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        WriteWholeFile(env.Root() + "/" + c.source, good);
        std::string target = c.target;
        ASSERT_TRUE(ConvertToDvdMpeg(nullptr, c.source, target));
        const std::string written = env.Root() + "/" + target;
        EXPECT_TRUE(HasBothNavPacks(written));
        EXPECT_NEAR(ProbeFile(written).videoFrames, 50, 2); // 2 s, not 4
        EXPECT_FALSE(fs::exists(written + ".part"));
    }
}

TEST_F(MovieConversion, StretchesEncodedAtOnceJoinIntoOneWholeTitle)
{
    TestEnv env;
    ASSERT_EQ(chdir(env.Root().c_str()), 0);
    // 4 s at 30 fps: 100 frames at 25 fps, that is three stretches of three 15-frame GOPs (the
    // last one shorter) on three encoders, whatever the machine's cores.
    const std::string source =
        Source("split.avi", "-f lavfi -i testsrc=size=640x480:rate=30 -f lavfi -i sine=sample_rate=44100 -ac 2 "
                            "-t 4 -c:v mpeg4 -q:v 3 -c:a libmp3lame");
    const Probe in = ProbeFile(source);
    std::string split = env.Root() + "/split.mpg", whole = env.Root() + "/whole.mpg";
    ASSERT_TRUE(ConvertOnEncoders("3", source, split));
    EXPECT_NE(ReadWholeFile(env.Root() + "/mcltrace.txt").find("3 encoder(s) at once on stretches of 45 frames"),
              std::string::npos);
    ASSERT_TRUE(ConvertOnEncoders("1", source, whole));

    const Probe out = ProbeFile(split);
    // Every frame of the source's length at 25 fps, and the sound ends with the pictures.
    EXPECT_EQ(out.videoFrames, std::lround(in.duration * 25));
    EXPECT_NEAR(out.audioEnd, out.videoEnd, 1.0 / 25);
    EXPECT_EQ(out.videoFrames, ProbeFile(whole).videoFrames);

    // One GOP header every 15 frames, its time code counting on across the joins.
    const std::vector<int> codes = GopTimeCodes(split);
    ASSERT_EQ(codes.size(), (std::size_t)((out.videoFrames + 14) / 15));
    for (std::size_t i = 0; i < codes.size(); ++i)
        EXPECT_EQ(codes[i], (int)i * 15) << "GOP " << i;

    // The pictures come in their order: each one looks like the one-encoder copy's picture
    // of the same number, also on both sides of each join, and unlike its neighbours.
    const auto a = BlockMeans(split), b = BlockMeans(whole);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_EQ((int64_t)a.size(), out.videoFrames);
    for (int at : {0, 44, 45, 46, 89, 90, 99}) {
        SCOPED_TRACE(at);
        EXPECT_LT(MeanDifference(a[at], b[at]), 2.0);
        EXPECT_GT(MeanDifference(a[at], b[at > 0 ? at - 3 : at + 3]), 2.0 * MeanDifference(a[at], b[at]));
    }

    // The authoring tool takes the joined copy without a word of warning.
    const auto [rc, said] = AuthorTitle(split, env.Root() + "/dvd-split");
    EXPECT_EQ(rc, 0) << said;
    EXPECT_EQ(said.find("WARN"), std::string::npos) << said;
    EXPECT_EQ(said.find("ERR"), std::string::npos) << said;
}

TEST_F(MovieConversion, LowerRateGivesASmallerCopyOfTheSameLength)
{
    TestEnv env;
    ASSERT_EQ(chdir(env.Root().c_str()), 0);
    // Noise: a picture that takes every bit it is given.
    const std::string source =
        Source("noisy.avi", "-f lavfi -i testsrc=size=720x576:rate=25 -t 3 -vf noise=alls=30:allf=t -c:v mpeg4 -q:v 2");
    std::string full = env.Root() + "/full.mpg", low = env.Root() + "/low.mpg";
    ASSERT_TRUE(ConvertToDvdMpeg(nullptr, source, full));
    DvdConversionOptions options;
    options.videoBitRate = 2500000;
    ASSERT_TRUE(ConvertToDvdMpeg(nullptr, source, low, options));
    EXPECT_EQ(ProbeFile(low).videoFrames, ProbeFile(full).videoFrames);
    const double fullRate = fs::file_size(full) * 8.0 / 3, lowRate = fs::file_size(low) * 8.0 / 3;
    EXPECT_LT(lowRate, 0.65 * fullRate) << fullRate << " against " << lowRate;
    EXPECT_LT(lowRate, 2500000 * 1.3);
    const auto [rc, said] = AuthorTitle(low, env.Root() + "/dvd-low");
    EXPECT_EQ(rc, 0) << said;
}

TEST_F(MovieConversion, BusyCopiesTakeWhatTheDiscRateModelSaysAtEveryRate)
{
    TestEnv env;
    ASSERT_EQ(chdir(env.Root().c_str()), 0);
    // Half a minute, as the rate matters for the titles of a full disc: the stretches' rate
    // correction has the room it has in them (in the first seconds the stretches that start
    // at once have no settled pictures to go by).
    constexpr int kSeconds = 30;
    const std::string source = GrainSource(kSeconds);
    struct Case {
        const char* encoders;
        std::int64_t rate;
    };
    // The lowest rate a job may choose, one in the middle and the usual one; stretches encoded
    // at once and one encoder for the whole title.
    const Case cases[] = {
        {"4", kLowestVideoRate}, {"1", kLowestVideoRate}, {"4", 4500000}, {"4", kUsualVideoRate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.encoders) + " encoder(s) at " + std::to_string(c.rate));
        DvdConversionOptions options;
        options.videoBitRate = c.rate;
        std::string target = env.Root() + "/grain-" + std::to_string(c.rate) + "-" + c.encoders + ".mpg";
        ASSERT_TRUE(ConvertOnEncoders(c.encoders, source, target, options));
        ASSERT_EQ(ProbeFile(target).videoFrames, kSeconds * 25);
        // Within the model, so that the chosen rate fills the disc without passing it, and not
        // far under it, or the model wastes the disc.
        const double model = ConvertedTitleBytes(kSeconds, c.rate), bytes = (double)fs::file_size(target);
        EXPECT_LE(bytes, model);
        EXPECT_GT(bytes, 0.95 * model);
    }
}

TEST_F(MovieConversion, SourcesThatAreNoPlainFileOrHoldNoPictureFailAtOnce)
{
    TestEnv env;
    const std::string tools = env.AppDir() + "TEMP";
    fs::create_directories(tools);
    ASSERT_EQ(chdir(tools.c_str()), 0);
    const std::string fifo = env.Root() + "/pipe.avi";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = env.Root() + "/folder.avi";
    fs::create_directories(folder);
    const std::string device = env.Root() + "/zero.mpg";
    fs::create_symlink("/dev/zero", device);
    // An AVI with a video stream but not one picture in it.
    const std::string empty = Source("noframes.avi", "-f lavfi -i testsrc=size=320x240:rate=25 -frames:v 0 -c:v mpeg4");
    struct Case {
        std::string source;
        const char* reason;
    };
    const Case cases[] = {
        {fifo, "a pipe"},
        {folder, "a folder"},
        {device, "a device"},
        {empty, "no pictures and no sound"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        std::string target = env.Root() + "/out-" + fs::path(c.source).stem().string() + ".avi";
        const std::string copy = env.Root() + "/out-" + fs::path(c.source).stem().string() + ".mpg";
        WriteWholeFile(copy, "old copy");
        auto result = std::make_shared<std::promise<bool>>();
        std::future<bool> done = result->get_future();
        std::thread([result, source = c.source, target]() mutable {
            result->set_value(ConvertToDvdMpeg(nullptr, source, target));
        }).detach();
        if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "the conversion blocks";
            // Let a reader stuck on the pipe see its end, so that the test can finish.
            int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                close(fd);
            done.wait();
        }
        EXPECT_FALSE(done.get());
        EXPECT_FALSE(fs::exists(copy));
        EXPECT_FALSE(fs::exists(copy + ".part"));
        const std::string trace = ReadWholeFile(tools + "/mcltrace.txt");
        EXPECT_NE(trace.find(std::string("error: ")), std::string::npos) << trace;
        EXPECT_NE(trace.find(c.reason), std::string::npos) << trace;
    }
}

namespace {

// Frame-numbered sources: picture n shows n in binary as eight upright stripes, stripe b
// (from the left) white when bit b is set, black otherwise; big enough to survive scaling and
// encoding.
constexpr int kNumberBits = 8;
const char* const kNumberedPictures =
    "format=yuv420p,geq=lum='if(mod(floor(N/pow(2,floor(X*8/W))),2),235,16)':cb=128:cr=128";

// The number a picture's row shows: samples of brightness step bytes apart, width of them.
int NumberInRow(const std::uint8_t* row, int width, int step)
{
    int n = 0;
    for (int b = 0; b < kNumberBits; ++b)
        if (row[(std::size_t)((2 * b + 1) * width / (2 * kNumberBits)) * step] > 128)
            n |= 1 << b;
    return n;
}

// The source picture number that each picture of the copy shows, in display order.
std::vector<int> ShownNumbers(const std::string& copy)
{
    std::vector<int> numbers;
    ForEachPicture(copy, [&](const AVFrame* frame) {
        numbers.push_back(NumberInRow(frame->data[0] + frame->height / 2 * frame->linesize[0], frame->width, 1));
        return true;
    });
    return numbers;
}

} // namespace

TEST_F(MovieConversion, EachOutputFrameShowsTheSourcePictureOfItsTime)
{
    struct Case {
        const char* name;
        const char* rate;   // source pictures a second, as ffmpeg takes it
        double fps;
        const char* coding; // codec and container options
    };
    // Containers with their own clocks: Matroska counts milliseconds (29.97 fps then jitters by
    // half a millisecond), MPEG streams 90 kHz, AVI and MP4 in whole frames.
    const Case cases[] = {
        {"p50.mkv", "50", 50.0, "-c:v libx264 -preset veryfast -g 50"},
        {"p50.ts", "50", 50.0, "-c:v mpeg2video -q:v 3 -f mpegts"},
        {"p30.avi", "30", 30.0, "-c:v mpeg4 -q:v 3"},
        {"p2997.mp4", "30000/1001", 30000.0 / 1001, "-c:v libx264 -preset veryfast"},
        {"p2997.mkv", "30000/1001", 30000.0 / 1001, "-c:v mpeg4 -q:v 3"},
        {"p25.mpg", "25", 25.0, "-c:v mpeg2video -q:v 3 -f mpeg"},
        {"p25.avi", "25", 25.0, "-c:v mpeg4 -q:v 3"},
        // AVI knows only when each picture is decoded: with B-pictures that is later than when
        // it is shown.
        {"p25-bframes.avi", "25", 25.0, "-c:v libx264 -preset veryfast -bf 3"},
        {"p30-bframes.avi", "30", 30.0, "-c:v mpeg4 -q:v 3 -bf 2"},
    };
    TestEnv env;
    ASSERT_EQ(chdir(env.Root().c_str()), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 4 s, fewer pictures than the eight stripes can count.
        const std::string source = Source(c.name, std::string("-f lavfi -i color=c=black:size=320x240:rate=") +
                                                      c.rate + " -t 4 -vf " + ShellQuoteForTest(kNumberedPictures) +
                                                      " " + c.coding);
        std::string target = env.Root() + "/shown-" + c.name + ".mpg";
        ASSERT_TRUE(ConvertToDvdMpeg(nullptr, source, target));
        const std::vector<int> shown = ShownNumbers(target);
        EXPECT_EQ(shown.size(), 100u);
        std::string all;
        for (int n : shown)
            all += std::to_string(n) + " ";
        SCOPED_TRACE(all);
        // Output frame i is shown at i / 25 s: it shows the source picture of that moment, give
        // or take one, and the pictures go forward in even steps, repeating none and leaving out
        // only those the lower rate has no room for: after each long step (a picture dropped,
        // one in six from 30 fps) come four or five short ones.
        const double perFrame = c.fps / 25;
        const int shortStep = (int)std::floor(perFrame), longStep = (int)std::ceil(perFrame);
        std::string faults;
        int longSteps = 0, shortRun = -1;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const int step = i > 0 ? shown[i] - shown[i - 1] : 0;
            std::string fault;
            if (std::fabs(shown[i] - i * perFrame) > 1.0)
                fault = "off its time";
            else if (i > 0 && step != shortStep && step != longStep)
                fault = "step " + std::to_string(step);
            else if (i > 0 && shortStep != longStep && step == longStep) {
                if (shortRun >= 0 && shortRun < 4)
                    fault = "a long step after " + std::to_string(shortRun) + " short ones";
                shortRun = 0;
                ++longSteps;
            } else if (i > 0 && shortStep != longStep && shortRun >= 0 && ++shortRun > 5) {
                fault = "no long step for " + std::to_string(shortRun) + " frames";
            }
            if (!fault.empty())
                faults += "frame " + std::to_string(i) + ": " + fault + "; ";
        }
        EXPECT_EQ(faults, "");
        if (shortStep != longStep) {
            EXPECT_NEAR(longSteps, 99 * (perFrame - shortStep), 1.5);
        }
    }
}

TEST_F(MovieConversion, ThumbnailGrabShowsThePictureTheCopyShowsAtItsTime)
{
    TestEnv env;
    ASSERT_EQ(chdir(env.Root().c_str()), 0);
    // AVI states only when each picture is decoded, which with B-pictures is later than when
    // it is shown; the grab at a time must show what the copy shows then.
    const std::string source = Source("p25-bframes.avi", std::string("-f lavfi -i color=c=black:size=320x240:rate=25 "
                                                                     "-t 4 -vf ") +
                                                             ShellQuoteForTest(kNumberedPictures) +
                                                             " -c:v libx264 -preset veryfast -bf 3");
    std::string target = env.Root() + "/grabbed.mpg";
    ASSERT_TRUE(ConvertToDvdMpeg(nullptr, source, target));
    const std::vector<int> shown = ShownNumbers(target);
    ASSERT_EQ(shown.size(), 100u);
    CVideoEdit edit;
    for (int frame : {10, 37, 62, 90}) {
        SCOPED_TRACE(frame);
        const std::string bmp = env.Root() + "/grab.bmp";
        ASSERT_TRUE(edit.GrabFrameToBmp(source, frame / 25.0, bmp));
        RgbPicture picture;
        ASSERT_TRUE(LoadBmpPicture(bmp, picture));
        // Red stands for brightness in black and white stripes.
        EXPECT_EQ(NumberInRow(&picture.rgb[(std::size_t)picture.height / 2 * picture.width * 3], picture.width, 3),
                  shown[frame]);
    }
}

TEST_F(MovieConversion, StretchesStartLikeOneEncoderAndKeepItsRate)
{
    TestEnv env;
    ASSERT_EQ(chdir(env.Root().c_str()), 0);
    // Busy pictures under grain, which take every bit they are given: 12 s, that is seven
    // stretches of 45 frames after the first.
    const std::string source = GrainSource();
    std::string split = env.Root() + "/grain-split.mpg", whole = env.Root() + "/grain-whole.mpg";
    ASSERT_TRUE(ConvertOnEncoders("4", source, split));
    ASSERT_TRUE(ConvertOnEncoders("1", source, whole));
    const Probe ours = ProbeFile(split), one = ProbeFile(whole);
    ASSERT_EQ(ours.pictureBytes.size(), 300u);
    ASSERT_EQ(one.pictureBytes.size(), ours.pictureBytes.size());

    // The first picture of a stretch is an I picture no larger than the title's other I
    // pictures by more than a fifth, and the pictures after it get their share: no stretch
    // begins by spending twice as much and then starving. An I picture's quantiser lies on
    // one of two steps here, either of which one encoder also takes, so the sizes are
    // compared with the title's own I pictures and, after a start, over all the stretches.
    std::vector<double> otherIntra;
    for (std::size_t i = 0; i < ours.pictureBytes.size(); ++i)
        if (ours.pictureIntra[i] && i % 45 != 0)
            otherIntra.push_back(ours.pictureBytes[i]);
    ASSERT_GE(otherIntra.size(), 10u);
    std::sort(otherIntra.begin(), otherIntra.end());
    const double ninetieth = otherIntra[otherIntra.size() * 9 / 10];
    const double median = otherIntra[otherIntra.size() / 2];
    double oursAfter = 0, oneAfter = 0;
    for (std::size_t start = 45; start < ours.pictureBytes.size(); start += 45) {
        SCOPED_TRACE("stretch at frame " + std::to_string(start));
        EXPECT_TRUE(ours.pictureIntra[start]);
        EXPECT_LE(ours.pictureBytes[start], 1.2 * ninetieth);
        EXPECT_GT(ours.pictureBytes[start], 0.6 * median);
        for (std::size_t next = start + 1; next <= start + 3; ++next) {
            oursAfter += ours.pictureBytes[next];
            oneAfter += one.pictureBytes[next];
        }
    }
    EXPECT_GT(oursAfter, 0.85 * oneAfter) << "the pictures after the stretches' starts";
    // Together the stretches spend what one encoder spends.
    const double oursBytes = std::accumulate(ours.pictureBytes.begin(), ours.pictureBytes.end(), 0.0);
    const double oneBytes = std::accumulate(one.pictureBytes.begin(), one.pictureBytes.end(), 0.0);
    EXPECT_NEAR(oursBytes / oneBytes, 1.0, 0.02);
}

TEST_F(MovieConversion, TheSameSourceGivesTheSameBytesOnEveryRun)
{
    TestEnv env;
    ASSERT_EQ(chdir(env.Root().c_str()), 0);
    // Busy pictures take every bit, so the stretches' rates and starts show in every byte; a
    // 30 fps source drops pictures on the way. Each is converted three times on several
    // encoders, whose stretches end in whatever order the threads make them.
    struct Case {
        std::string source;
        const char* encoders;
        std::int64_t rate;
    };
    const Case cases[] = {
        {GrainSource(), "4", kUsualVideoRate},
        {GrainSource(), "7", 3500000},
        {Source("ntsc.avi", "-f lavfi -i testsrc2=size=720x480:rate=30000/1001 -t 10 -vf noise=alls=10:allf=t "
                            "-c:v mpeg4 -q:v 3"),
         "5", kUsualVideoRate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source + " on " + c.encoders + " encoder(s)");
        DvdConversionOptions options;
        options.videoBitRate = c.rate;
        std::string first;
        for (int run = 0; run < 3; ++run) {
            std::string target = env.Root() + "/same-" + std::to_string(run) + ".mpg";
            ASSERT_TRUE(ConvertOnEncoders(c.encoders, c.source, target, options));
            const std::string bytes = ReadWholeFile(target);
            ASSERT_GT(bytes.size(), 100000u);
            if (run == 0)
                first = bytes;
            else
                EXPECT_TRUE(bytes == first) << "run " << run << ": " << bytes.size() << " bytes (hash "
                                            << std::hash<std::string>()(bytes) << ") against " << first.size()
                                            << " (hash " << std::hash<std::string>()(first) << ")";
        }
    }
}

// Titles converted at once write one trace file: the first starts it afresh, and neither
// writes over the other's lines.
TEST(ConversionTraceFile, TracesOpenAtOnceKeepEachOthersLines)
{
    TestEnv env;
    const std::string path = env.Root() + "/mcltrace.txt";
    WriteWholeFile(path, "a line of an earlier job\n");
    {
        CConversionTrace first(path);
        first.Line("first title, line 1");
        CConversionTrace second(path);
        second.Line("second title, line 1");
        first.Line("first title, line 2");
        second.Line("second title, line 2");
    }
    const std::string text = ReadWholeFile(path);
    EXPECT_EQ(text.find("earlier job"), std::string::npos) << text;
    for (const char* line : {"first title, line 1", "second title, line 1", "first title, line 2", "second title, line 2"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}
