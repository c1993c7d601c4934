// Converted titles read back off an authored disc as a player reads them: which source picture
// each of the title's pictures shows (the source's pictures carry their numbers), how long the
// title lasts, and whether its sound keeps time with the pictures and runs on without a break.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <unistd.h>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include "engine/conversion/MovieConversion.h"
#include "support/MovieCache.h"
#include "support/TestEnv.h"
#include "tests/burn/DvdAttributes.h"

namespace fs = std::filesystem;

namespace {

// Picture n shows n in binary as twelve upright stripes, stripe b (from the left) white when
// bit b is set: wide enough to survive scaling and encoding.
constexpr int kNumberBits = 12;
const std::string kNumbered = "format=yuv420p,geq=lum='if(mod(floor(N/pow(2,floor(X*" + std::to_string(kNumberBits) +
                              "/W))),2),235,16)':cb=128:cr=128";
// A click of 20 ms every two seconds, from 0.5 s on, over silence.
const std::string kClicks = "aevalsrc='if(lt(mod(t-0.5,2),0.02)*gte(t,0.5),0.8*sin(2*PI*1000*t),0)':s=48000:c=stereo";

int NumberInRow(const std::uint8_t* row, int width)
{
    int n = 0;
    for (int b = 0; b < kNumberBits; ++b)
        if (row[(std::size_t)((2 * b + 1) * width / (2 * kNumberBits))] > 128)
            n |= 1 << b;
    return n;
}

// The left channel's sample s of a decoded frame, from -1 to 1.
double LeftSample(const AVFrame* frame, int s)
{
    const int channels = frame->ch_layout.nb_channels;
    switch (frame->format) {
    case AV_SAMPLE_FMT_FLTP: return ((const float*)frame->extended_data[0])[s];
    case AV_SAMPLE_FMT_FLT: return ((const float*)frame->extended_data[0])[s * channels];
    case AV_SAMPLE_FMT_S16P: return ((const int16_t*)frame->extended_data[0])[s] / 32768.0;
    case AV_SAMPLE_FMT_S16: return ((const int16_t*)frame->extended_data[0])[s * channels] / 32768.0;
    default: return 0;
    }
}

// What a title holds, decoded from its program stream.
struct TitleContents {
    std::vector<int> numbers;     // the number each picture shows, in display order
    double firstPicture = NAN;    // seconds on the stream's clock
    double PicturesEnd() const { return firstPicture + numbers.size() / 25.0; } // of a title
    double soundStart = NAN, soundEnd = NAN;
    std::vector<double> clicks;   // where each click starts, on the stream's clock
    std::string soundBreaks;      // decoded sound that does not follow on from the sound before
};

TitleContents ReadContents(const std::string& path)
{
    TitleContents t;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0)
        return t;
    avformat_find_stream_info(fmt, nullptr);
    const int v = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int a = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    AVCodecContext* decoders[2] = {nullptr, nullptr};
    for (int i = 0; i < 2; ++i) {
        const int index = i == 0 ? v : a;
        if (index < 0)
            continue;
        const AVCodec* codec = avcodec_find_decoder(fmt->streams[index]->codecpar->codec_id);
        decoders[i] = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoders[i], fmt->streams[index]->codecpar);
        decoders[i]->pkt_timebase = fmt->streams[index]->time_base;
        avcodec_open2(decoders[i], codec, nullptr);
    }
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int64_t soundSamples = 0;
    double quietSince = -1e9;
    bool loud = false;
    auto receive = [&](int i) {
        AVCodecContext* dec = decoders[i];
        while (avcodec_receive_frame(dec, frame) >= 0) {
            const double base = av_q2d(fmt->streams[i == 0 ? v : a]->time_base);
            const double at = frame->best_effort_timestamp * base;
            if (i == 0) {
                t.numbers.push_back(NumberInRow(frame->data[0] + frame->height / 2 * frame->linesize[0], frame->width));
                if (std::isnan(t.firstPicture))
                    t.firstPicture = at;
            } else {
                if (std::isnan(t.soundStart))
                    t.soundStart = at;
                // Sound that runs on without a break is where its samples so far put it. The
                // reader gives an AC-3 frame now and then the time of the one after it (as it
                // does in ffmpeg's own DVD streams): a frame's time off by one frame is no break.
                const double expected = t.soundStart + soundSamples / (double)frame->sample_rate;
                if (std::fabs(at - expected) > 1536.0 / frame->sample_rate + 0.0005)
                    t.soundBreaks += std::to_string(at - expected) + " s at " + std::to_string(at) + " s; ";
                soundSamples += frame->nb_samples;
                t.soundEnd = t.soundStart + soundSamples / (double)frame->sample_rate;
                for (int s = 0; s < frame->nb_samples; ++s) {
                    const double when = at + s / (double)frame->sample_rate;
                    if (std::fabs(LeftSample(frame, s)) > 0.1) {
                        if (!loud && when - quietSince > 0.5)
                            t.clicks.push_back(when);
                        loud = true;
                    } else if (loud) {
                        loud = false;
                        quietSince = when;
                    }
                }
            }
        }
    };
    // AVI states only when each picture is decoded: its first picture shows with the first
    // packet, however late a decoder that reorders pictures gives it out.
    const bool decodingTimes = std::string(fmt->iformat->name) == "avi";
    double firstPacket = NAN;
    while (av_read_frame(fmt, pkt) >= 0) {
        const int i = pkt->stream_index == v ? 0 : pkt->stream_index == a ? 1 : -1;
        if (i == 0 && std::isnan(firstPacket))
            firstPacket = pkt->dts * av_q2d(fmt->streams[v]->time_base);
        if (i >= 0 && avcodec_send_packet(decoders[i], pkt) >= 0)
            receive(i);
        av_packet_unref(pkt);
    }
    for (int i = 0; i < 2; ++i)
        if (decoders[i] && avcodec_send_packet(decoders[i], nullptr) >= 0)
            receive(i);
    if (decodingTimes)
        t.firstPicture = firstPacket;
    av_frame_free(&frame);
    av_packet_free(&pkt);
    for (AVCodecContext*& dec : decoders)
        avcodec_free_context(&dec);
    avformat_close_input(&fmt);
    return t;
}

class TitlePicturesOnDisc : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(chdir(env.Root().c_str()), 0); }

    // A source made once per build folder.
    static std::string Source(const std::string& name, const std::string& args)
    {
        const std::string folder = SharedMovieFolder("numbered");
        const bool made = BuildMovieSet(folder + "-" + name, [&](const std::string& in) {
            return MakeMovie(args, in + "/" + name);
        });
        EXPECT_TRUE(made) << name;
        return folder + "-" + name + "/" + name;
    }

    // Converts source (on that many encoders, the parts as the pool decides unless parts
    // says), authors the copy as the one title of a disc and reads the title back off it.
    TitleContents ConvertAndReadOffDisc(const std::string& source, const char* encoders, const char* parts = nullptr,
                                        std::string* copyBytes = nullptr)
    {
        setenv("OMBREL_CONVERSION_ENCODERS", encoders, 1);
        if (parts)
            setenv("OMBREL_CONVERSION_PARTS", parts, 1);
        std::string copy = env.Root() + "/copy.mpg";
        const bool converted = ConvertToDvdMpeg(nullptr, source, copy);
        unsetenv("OMBREL_CONVERSION_ENCODERS");
        unsetenv("OMBREL_CONVERSION_PARTS");
        EXPECT_TRUE(converted) << ReadWholeFile(env.Root() + "/mcltrace.txt");
        if (copyBytes)
            *copyBytes = ReadWholeFile(copy);
        const std::string disc = env.Root() + "/disc";
        fs::remove_all(disc);
        WriteWholeFile(env.Root() + "/dvd.xml", "<dvdauthor dest=\"" + disc +
                                                    "\"><vmgm/><titleset><titles><pgc><vob file=\"" + copy +
                                                    "\"/></pgc></titles></titleset></dvdauthor>");
        EXPECT_EQ(RunShell("VIDEO_FORMAT=PAL dvdauthor -x " + ShellQuoteForTest(env.Root() + "/dvd.xml") +
                           " >/dev/null 2>&1"),
                  0);
        const std::string title = env.Root() + "/title.mpg";
        WriteWholeFile(title, ReadTitleStream(disc, 1));
        return ReadContents(title);
    }

    std::string Trace() const { return ReadWholeFile(env.Root() + "/mcltrace.txt"); }

    TestEnv env;
};

std::string Listed(const std::vector<int>& numbers)
{
    std::string all;
    for (int n : numbers)
        all += std::to_string(n) + " ";
    return all;
}

// Every source picture from first on in steps of step, each once, in order.
void ExpectPictures(const std::vector<int>& shown, int count, int step)
{
    ASSERT_EQ(shown.size(), (std::size_t)count) << Listed(shown);
    std::string faults;
    for (int i = 0; i < count; ++i)
        if (shown[(std::size_t)i] != i * step)
            faults += "picture " + std::to_string(i) + " shows " + std::to_string(shown[(std::size_t)i]) + "; ";
    EXPECT_EQ(faults, "") << Listed(shown);
}

// The sound lasts as long as the pictures (to within the last AC-3 frame, 32 ms, which is
// filled with silence), starts with them, runs on without a break, and each click comes where
// it comes in the source against its first picture, within 5 ms.
void ExpectSoundWithThePictures(const TitleContents& t, const TitleContents& source, std::size_t clicks)
{
    // The AC-3 encoder's first 256 samples are its lead-in, which a player does not play.
    EXPECT_NEAR(t.soundStart + 256 / 48000.0, t.firstPicture, 0.005);
    EXPECT_GE(t.soundEnd, t.PicturesEnd() - 0.005);
    EXPECT_LE(t.soundEnd, t.PicturesEnd() + 0.032 + 0.005);
    EXPECT_EQ(t.soundBreaks, "");
    ASSERT_EQ(source.clicks.size(), clicks);
    ASSERT_EQ(t.clicks.size(), clicks);
    for (std::size_t i = 0; i < clicks; ++i)
        EXPECT_NEAR(t.clicks[i] - t.firstPicture, source.clicks[i] - source.firstPicture, 0.005) << "click " << i;
}

} // namespace

// A title lasts as long as its movie's pictures: sound that runs on past them is cut, and
// from 50 pictures a second every other one is kept, beginning with the first.
TEST_F(TitlePicturesOnDisc, ATitleLastsAsLongAsItsPictures)
{
    struct Case {
        const char* name;
        std::string make;
        int pictures, step;
        std::size_t clicks;
    };
    const Case cases[] = {
        // 9.00 s of pictures, 9.096 s of MP3 sound.
        {"hd-longer-sound.avi",
         "-f lavfi -t 9 -i color=c=black:size=1920x1080:rate=25 -f lavfi -t 9.096 -i " + ShellQuoteForTest(kClicks) +
             " -vf " + ShellQuoteForTest(kNumbered) + " -c:v libx264 -preset veryfast -c:a libmp3lame",
         225, 1, 5},
        // 400 pictures, 8.00 s.
        {"p50-hevc.mp4",
         "-f lavfi -t 8 -i color=c=black:size=1280x720:rate=50 -f lavfi -t 8 -i " + ShellQuoteForTest(kClicks) + " -vf " +
             ShellQuoteForTest(kNumbered) + " -c:v libx265 -preset ultrafast -x265-params log-level=error -c:a aac",
         200, 2, 4},
        // MPEG streams start their clock late, the sound a little before the pictures.
        {"p50.mpg",
         "-f lavfi -t 8 -i color=c=black:size=720x576:rate=50 -f lavfi -t 8 -i " + ShellQuoteForTest(kClicks) + " -vf " +
             ShellQuoteForTest(kNumbered) + " -c:v mpeg2video -q:v 3 -c:a mp2 -f mpeg",
         200, 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = Source(c.name, c.make);
        const TitleContents t = ConvertAndReadOffDisc(source, "4");
        ExpectPictures(t.numbers, c.pictures, c.step);
        ExpectSoundWithThePictures(t, ReadContents(source), c.clicks);
    }
}

// A long title is decoded in parts, each from a key picture of its own, and the parts join
// exactly: every picture once and in order, the sound one stream in time with them; the copy
// is the one a single decoder makes, byte for byte, on every run.
TEST_F(TitlePicturesOnDisc, ATitleDecodedInPartsJoinsExactly)
{
    struct Case {
        const char* name;
        std::string make;
        int pictures, step;
    };
    // 40 s each, a key picture every 2 s; AVI times its pictures by when they are decoded,
    // which with B-pictures is later than when they show.
    const Case cases[] = {
        {"long-bframes.avi",
         "-f lavfi -t 40 -i color=c=black:size=320x240:rate=25 -f lavfi -t 40 -i " + ShellQuoteForTest(kClicks) +
             " -vf " + ShellQuoteForTest(kNumbered) + " -c:v libx264 -preset veryfast -bf 3 -g 50 -c:a libmp3lame",
         1000, 1},
        {"long-p50.mkv",
         "-f lavfi -t 40 -i color=c=black:size=640x360:rate=50 -f lavfi -t 40 -i " + ShellQuoteForTest(kClicks) +
             " -vf " + ShellQuoteForTest(kNumbered) +
             " -c:v libx265 -preset ultrafast -x265-params log-level=error:keyint=100 -c:a aac",
         1000, 2},
        // Every picture a key picture, decoded faster than the encoders take them.
        {"long-dv.avi",
         "-f lavfi -t 24 -i color=c=black:size=720x576:rate=25 -f lavfi -t 24 -i " + ShellQuoteForTest(kClicks) +
             " -vf " + ShellQuoteForTest(kNumbered + ",noise=alls=12:allf=t") +
             " -c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le",
         600, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = Source(c.name, c.make);
        std::string whole;
        ConvertAndReadOffDisc(source, "6", "1", &whole);
        EXPECT_EQ(Trace().find("decoded in"), std::string::npos);
        // Twice with three parts at once, then once with two.
        for (const char* parts : {"3", "3", "2"}) {
            SCOPED_TRACE(std::string(parts) + " parts at once");
            std::string bytes;
            const TitleContents t = ConvertAndReadOffDisc(source, "6", parts, &bytes);
            const std::string trace = Trace();
            EXPECT_NE(trace.find("pictures decoded in"), std::string::npos) << trace;
            ExpectPictures(t.numbers, c.pictures, c.step);
            ExpectSoundWithThePictures(t, ReadContents(source), (std::size_t)c.pictures / 50);
            EXPECT_TRUE(bytes == whole) << bytes.size() << " bytes against " << whole.size() << " from one decoder";
        }
    }
}
