// The movie probe and both frame grabs, on small movies that ffmpeg makes: facts, the picture
// shown at a time (solid colours per second), the 80x60 fallback and its trace lines.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "engine/pictures/BmpFile.h"
#include "engine/movies/MovieInfo.h"
#include "engine/Utilities.h"
#include "engine/movies/VideoEdit.h"
#include "support/BmpFields.h"
#include "support/GuardedRun.h"
#include "support/MovieCache.h"
#include "support/MovieFixtures.h"
#include "support/ProbeMovies.h"
#include "support/TestEnv.h"
#include "support/TraceLog.h"

namespace fs = std::filesystem;

namespace {

::testing::AssertionResult ColourNear(const RgbPicture& pic, int x, int y, const SolidColour& want)
{
    const std::uint8_t* p = &pic.rgb[((std::size_t)y * pic.width + x) * 3];
    const int tolerance = 24;
    if (std::abs(p[0] - want.red) <= tolerance && std::abs(p[1] - want.green) <= tolerance &&
        std::abs(p[2] - want.blue) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is " << (int)p[0] << "," << (int)p[1] << ","
                                         << (int)p[2] << ", wanted " << want.red << "," << want.green << "," << want.blue;
}

BITMAPINFOHEADER InfoOf(const std::string& bytes)
{
    BITMAPINFOHEADER h;
    std::memcpy(&h, bytes.data() + 14, sizeof h);
    return h;
}

class VideoEditTest : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return m_env.Root() + "/" + name; }
    TestEnv m_env;
    CVideoEdit m_edit;
};

TEST_F(VideoEditTest, ProbeGivesDurationFrameRateAndSize)
{
    const ProbeMovies& m = TestProbeMovies();
    struct Case {
        std::string movie;
        double seconds;
        double fps;
        const char* fpsText;
        const char* size;
    };
    const Case cases[] = {
        {m.coloursMpeg, 4.0, 25.0, "PAL(25.00fps)", "720x576"},
        {m.coloursAvi, 4.0, 25.0, "PAL(25.00fps)", "320x240"},
        {m.wideMpeg, 2.0, 25.0, "PAL(25.00fps)", "720x576"},
        {m.ntscMpeg, 2.0, 29.97, "NTSC(29.97fps)", "720x480"},
        {m.filmAvi, 2.0, 23.976, "23.98fps", "352x240"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.movie);
        EXPECT_TRUE(m_edit.Probe(c.movie).error.empty()) << m_edit.Probe(c.movie).error;
        EXPECT_NEAR(m_edit.GetMovieDuration(c.movie), c.seconds, 0.1);
        EXPECT_NEAR(m_edit.GetMovieFrameRate(c.movie), c.fps, 0.005);
        CMovieInfo info;
        info.SetFrameRate((float)m_edit.GetMovieFrameRate(c.movie));
        EXPECT_EQ(info.m_strFrameRate, c.fpsText);
        char size[32];
        std::snprintf(size, sizeof size, "%dx%d", m_edit.GetMovieWidth(c.movie), m_edit.GetMovieHeight(c.movie));
        EXPECT_STREQ(size, c.size);
    }
}

// Files that are no movie, or only look like one, are refused with the reason, without a
// crash or a hang, and neither grab writes a picture of them.
TEST_F(VideoEditTest, FilesThatAreNoMovieAreRefusedWithTheReason)
{
    const ProbeMovies& m = TestProbeMovies();
    WriteWholeFile(Path("notes.mpg"), "These are my notes, not a movie.\n");
    std::string notes;
    for (int i = 1; i <= 50; ++i)
        notes += "Line " + std::to_string(i) + " of the notes about the trip, which was a nice one.\n";
    WriteWholeFile(Path("notes.txt"), notes);
    std::string noise(200000, '\0');
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = (char)((i * 2654435761u) >> 13);
    WriteWholeFile(Path("noise.mpg"), noise);
    WriteWholeFile(Path("empty.mpg"), "");
    WriteCorruptAvi(Path("broken.avi"));
    WriteMpegFragment(Path("fragment.mpg"));
    WriteSizelessAvi(Path("sizeless.avi"));
    ASSERT_EQ(::mkfifo(Path("pipe.mpg").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", Path("zero.mpg"));
    fs::create_directory(Path("folder.mpg"));
    // Still pictures, under their own names and under a movie's.
    const std::string picture = "-f lavfi -i testsrc=size=64x48 -frames:v 1 -update 1 ";
    for (const char* name : {"one.gif", "one.jpg", "one.png", "one.bmp", "one.tiff", "one.pcx"})
        ASSERT_EQ(RunShell("ffmpeg -nostdin -v error " + picture + ShellQuoteForTest(Path(name))), 0) << name;
    fs::copy_file(Path("one.gif"), Path("gif.avi"));
    fs::copy_file(Path("one.jpg"), Path("jpeg.mpg"));
    fs::copy_file(Path("one.png"), Path("png.avi"));
    struct Case {
        std::string path;
        std::string error;
    };
    const Case cases[] = {
        {Path("gif.avi"), "it is a picture (GIF), not a movie"},
        {Path("one.gif"), "it is a picture (GIF), not a movie"},
        {Path("one.jpg"), "it is a picture (JPEG), not a movie"},
        {Path("jpeg.mpg"), "it is a picture (JPEG), not a movie"},
        {Path("one.png"), "it is a picture (PNG), not a movie"},
        {Path("png.avi"), "it is a picture (PNG), not a movie"},
        {Path("one.bmp"), "it is a picture (BMP), not a movie"},
        {Path("one.tiff"), "it is a picture (TIFF), not a movie"},
        {Path("one.pcx"), "it is a picture (PCX), not a movie"},
        {Path("notes.mpg"), "it can not be read as a movie"},
        {Path("noise.mpg"), "it can not be read as a movie"},
        {Path("empty.mpg"), "it can not be read as a movie"},
        {Path("notes.txt"), "it is a text file, not a movie"},
        {Path("missing.mpg"), "the file can not be found"},
        {Path("folder.mpg"), "it is a folder, not a file"},
        {Path("pipe.mpg"), "it is a pipe, not a file"},
        {Path("zero.mpg"), "it is a device, not a file"},
        {m.soundOnly, "it holds no video picture"},
        {Path("broken.avi"), "none of its pictures can be decoded"},
        {Path("fragment.mpg"), "none of its pictures can be decoded"},
        {m.noPictures, "it has no length (0 seconds)"},
        {Path("sizeless.avi"), "its picture has no size (0x0)"},
    };
    const std::string bmp = Path("x.bmp");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        fs::remove(bmp);
        const GuardedRun run = RunGuarded(kHangLimitSeconds, [&] {
            CVideoEdit edit;
            std::string answer = edit.Probe(c.path).error;
            answer += edit.GrabFrameToBmp(c.path, 0.0, bmp) ? " | grabbed" : "";
            answer += edit.GrabFrameToBmp(c.path, 0.0, bmp, 80, 60) ? " | grabbed small" : "";
            answer += SaveFrameAsBmp(c.path, 0.0, bmp) ? " | poster" : "";
            return answer;
        });
        ASSERT_TRUE(run.finished && !run.crashed) << Describe(run);
        EXPECT_EQ(run.answer, c.error);
        EXPECT_FALSE(fs::exists(bmp));
    }
    // The probe keeps no figures of a file it refuses.
    EXPECT_EQ(m_edit.GetMovieWidth(Path("notes.txt")), 0);
    EXPECT_EQ(m_edit.GetMovieDuration(Path("notes.txt")), 0.0);
    EXPECT_EQ(m_edit.GetMovieWidth(Path("folder.mpg")), 0);
    // A movie of one picture is still a movie.
    CVideoEdit edit;
    const std::string one = Path("one.avi");
    fs::copy_file(m.coloursAvi, Path("colours.avi"));
    ASSERT_EQ(RunShell("ffmpeg -nostdin -v error -i " + ShellQuoteForTest(Path("colours.avi")) +
                       " -frames:v 1 -c copy -an -y " + ShellQuoteForTest(one)),
              0);
    EXPECT_EQ(edit.Probe(one).error, "");
    EXPECT_GT(edit.GetMovieDuration(one), 0.0);
}

// The libraries' complaints about a damaged movie are kept in the trace log; the terminal
// sees none of them.
TEST_F(VideoEditTest, LibraryMessagesGoToTheTraceLogNotTheTerminal)
{
    WriteCorruptAvi(Path("broken.avi"));
    WriteWholeFile(Path("notes.avi"), "not a movie");
    const std::string terminal = Path("terminal.txt");
    const GuardedRun run = RunGuarded(kHangLimitSeconds, [&] {
        const int fd = ::open(terminal.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        CVideoEdit edit;
        edit.Probe(Path("broken.avi"));
        edit.Probe(Path("notes.avi"));
        edit.GrabFrameToBmp(Path("broken.avi"), 1.0, Path("x.bmp"));
        SaveFrameAsBmp(Path("broken.avi"), 0.0, Path("x.bmp"));
        return std::string("done");
    });
    ASSERT_TRUE(run.finished && !run.crashed) << Describe(run);
    EXPECT_EQ(ReadWholeFile(terminal), "");
    const std::string log = ReadWholeFile(TraceLogPath());
    EXPECT_NE(log.find("FFmpeg: [mpeg4 @ "), std::string::npos) << log;
    EXPECT_NE(log.find("FFmpeg: (further messages left out)"), std::string::npos) << log;
}

TEST_F(VideoEditTest, GrabShowsThePictureOnScreenAtTheTime)
{
    const ProbeMovies& m = TestProbeMovies();
    struct Case {
        double at;
        int second; // whose colour shows
    };
    // Just before and after the changes too: a seek that lands late, or a frame taken one
    // too early or too late, shows the wrong colour there.
    const Case cases[] = {{0.0, 0}, {0.5, 0}, {0.95, 0}, {1.06, 1}, {1.5, 1}, {1.95, 1}, {2.06, 2},
                          {2.5, 2}, {3.5, 3}, {3.95, 3}};
    for (const std::string& movie : {m.coloursMpeg, m.coloursAvi}) {
        const std::string before = ReadWholeFile(movie);
        const int width = m_edit.GetMovieWidth(movie), height = m_edit.GetMovieHeight(movie);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << movie << " at " << c.at);
            const std::string bmp = Path("grab.bmp");
            fs::remove(bmp);
            ASSERT_TRUE(m_edit.GrabFrameToBmp(movie, c.at, bmp));
            const std::string bytes = ReadWholeFile(bmp);
            const BITMAPINFOHEADER h = InfoOf(bytes);
            EXPECT_EQ(h.biBitCount, 24);
            EXPECT_EQ(h.biWidth, width);
            EXPECT_EQ(h.biHeight, height);
            RgbPicture pic;
            ASSERT_TRUE(LoadBmpPicture(bmp, pic));
            EXPECT_TRUE(ColourNear(pic, width / 2, height / 2, kSecondColours[c.second]));
            EXPECT_TRUE(ColourNear(pic, 2, 2, kSecondColours[c.second]));

            // The grab at the thumbnail's size, and the thumbnail of the full grab.
            ASSERT_TRUE(m_edit.GrabFrameToBmp(movie, c.at, Path("small.bmp"), 80, 60));
            ASSERT_TRUE(LoadBmpPicture(Path("small.bmp"), pic));
            EXPECT_EQ(pic.width, 80);
            EXPECT_EQ(pic.height, 60);
            EXPECT_TRUE(ColourNear(pic, 40, 30, kSecondColours[c.second]));
            EXPECT_TRUE(ColourNear(pic, 4, 1, kSecondColours[c.second]));
            ASSERT_TRUE(MakeThumbnailFile(bmp, 80, 60, bmp));
            ASSERT_TRUE(LoadBmpPicture(bmp, pic));
            EXPECT_EQ(pic.width, 80);
            EXPECT_EQ(pic.height, 60);
            EXPECT_TRUE(ColourNear(pic, 40, 30, kSecondColours[c.second]));
        }
        EXPECT_TRUE(ReadWholeFile(movie) == before) << "the movie was changed";
    }
}

// The columns and rows of a picture that are not black from edge to edge: where the movie's
// picture lies between the bars.
struct PictureSpan {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const PictureSpan&) const = default;
};

std::ostream& operator<<(std::ostream& out, const PictureSpan& s)
{
    return out << "(" << s.left << ", " << s.top << ") to (" << s.right << ", " << s.bottom << ")";
}

PictureSpan SpanOfPicture(const RgbPicture& pic)
{
    auto black = [&](int x, int y) {
        const std::uint8_t* p = &pic.rgb[((std::size_t)y * pic.width + x) * 3];
        return p[0] == 0 && p[1] == 0 && p[2] == 0;
    };
    PictureSpan s{pic.width, pic.height, 0, 0};
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x)
            if (!black(x, y)) {
                s.left = std::min(s.left, x);
                s.right = std::max(s.right, x + 1);
                s.top = std::min(s.top, y);
                s.bottom = std::max(s.bottom, y + 1);
            }
    return s;
}

// Both grabs at the thumbnail's size keep the movie's display shape inside 80x60 square
// pixels, from the pixel shape its header gives (square where it gives none), with black bars.
TEST_F(VideoEditTest, ThumbnailGrabsKeepTheMovieShapeBetweenBlackBars)
{
    const ProbeMovies& m = TestProbeMovies();
    struct Case {
        std::string movie;
        double aspect;
        PictureSpan span;
    };
    const Case cases[] = {
        {m.coloursAvi, 4.0 / 3.0, {0, 0, 80, 60}},       // 320x240, square pixels
        {m.coloursMpeg, 5.0 / 4.0, {2, 0, 77, 60}},      // 720x576, square pixels: 75 wide
        {m.wideMpeg, 16.0 / 9.0, {0, 7, 80, 52}},        // 720x576 shown 16:9: 45 tall
        {m.ntscMpeg, 3.0 / 2.0, {0, 3, 80, 56}},         // 720x480, square pixels: 53 tall
        {m.filmAvi, 352.0 / 240.0, {0, 2, 80, 57}},      // 352x240, square pixels: 55 tall
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.movie);
        CVideoEdit edit;
        EXPECT_NEAR(edit.Probe(c.movie).displayAspect, c.aspect, 1e-3);
        // At 0 s from the probe's first picture, later from a reader of its own, and the
        // fallback.
        for (double at : {0.0, 1.0}) {
            SCOPED_TRACE(at);
            RgbPicture pic;
            ASSERT_TRUE(edit.GrabFrameToBmp(c.movie, at, Path("small.bmp"), 80, 60));
            ASSERT_TRUE(LoadBmpPicture(Path("small.bmp"), pic));
            ASSERT_EQ(pic.width, 80);
            EXPECT_EQ(SpanOfPicture(pic), c.span);
            ASSERT_TRUE(SaveFrameAsBmp(c.movie, at, Path("poster.bmp")));
            ASSERT_TRUE(LoadBmpPicture(Path("poster.bmp"), pic));
            EXPECT_EQ(SpanOfPicture(pic), c.span);
        }
        // The picture at its stored size has no bars.
        RgbPicture full;
        ASSERT_TRUE(edit.GrabFrameToBmp(c.movie, 1.0, Path("full.bmp")));
        ASSERT_TRUE(LoadBmpPicture(Path("full.bmp"), full));
        EXPECT_EQ(full.width, edit.GetMovieWidth(c.movie));
        EXPECT_EQ(full.height, edit.GetMovieHeight(c.movie));
    }
}

TEST_F(VideoEditTest, GrabPastTheEndFailsButTheFallbackGivesTheLastPicture)
{
    const ProbeMovies& m = TestProbeMovies();
    for (const std::string& movie : {m.coloursMpeg, m.coloursAvi}) {
        SCOPED_TRACE(movie);
        fs::remove(Path("late.bmp"));
        EXPECT_FALSE(m_edit.GrabFrameToBmp(movie, 10.0, Path("late.bmp")));
        EXPECT_FALSE(fs::exists(Path("late.bmp")));
        ASSERT_TRUE(SaveFrameAsBmp(movie, 10.0, Path("late.bmp")));
        RgbPicture pic;
        ASSERT_TRUE(LoadBmpPicture(Path("late.bmp"), pic));
        EXPECT_TRUE(ColourNear(pic, 40, 30, kSecondColours[3]));
    }
}

TEST_F(VideoEditTest, FallbackWritesTheNearestPictureAtEightyBySixty)
{
    const ProbeMovies& m = TestProbeMovies();
    for (const std::string& movie : {m.coloursMpeg, m.coloursAvi, m.wideMpeg}) {
        SCOPED_TRACE(movie);
        std::vector<std::uint8_t> buffer;
        std::uint32_t size = 0;
        ASSERT_EQ(GrabPosterFrame(movie, buffer, size, 1.5), kGrabOk);
        EXPECT_EQ(size, 14440u);
        EXPECT_EQ(buffer.size(), 14440u);

        const std::string bmp = Path("poster.bmp");
        ASSERT_TRUE(SaveFrameAsBmp(movie, 1.5, bmp));
        const std::string bytes = ReadWholeFile(bmp);
        ASSERT_EQ(bytes.size(), 14454u);
        BITMAPFILEHEADER f;
        std::memcpy(&f, bytes.data(), 14);
        EXPECT_EQ(FieldsOf(f).type, 0x4D42);
        EXPECT_EQ(FieldsOf(f).size, 14454u);
        EXPECT_EQ(FieldsOf(f).offBits, 54u);
        EXPECT_EQ(bytes.substr(14), std::string(buffer.begin(), buffer.end()));
        const BITMAPINFOHEADER h = InfoOf(bytes);
        EXPECT_EQ(h.biWidth, 80);
        EXPECT_EQ(h.biHeight, 60);
        EXPECT_EQ(h.biBitCount, 24);
    }
    RgbPicture pic;
    for (double at : {0.0, 1.5, 2.5, 3.6}) {
        SCOPED_TRACE(at);
        ASSERT_TRUE(SaveFrameAsBmp(m.coloursMpeg, at, Path("poster.bmp")));
        ASSERT_TRUE(LoadBmpPicture(Path("poster.bmp"), pic));
        EXPECT_TRUE(ColourNear(pic, 40, 30, kSecondColours[(int)at]));
    }
}

TEST_F(VideoEditTest, FailedFallbackLeavesItsTraceLines)
{
    struct Case {
        std::string movie;
        std::vector<std::string> lines;
    };
    WriteWholeFile(Path("notes.avi"), "not a movie");
    WriteCorruptAvi(Path("broken.avi"));
    const Case cases[] = {
        {TestProbeMovies().soundOnly, {"SampGrab", "GetBitmap", "Fail: bFound"}},
        {Path("notes.avi"), {"SampGrab", "GetBitmap", "Fail: hr = pDet->put_Filename(bstrFilename);"}},
        {Path("broken.avi"),
         {"SampGrab", "GetBitmap", "Fail: hr = pDet->GetBitmapBits(timeline, NULL, pBuffer, width, height);"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.movie);
        fs::remove(TraceLogPath());
        EXPECT_FALSE(SaveFrameAsBmp(c.movie, 0.0, Path("x.bmp")));
        EXPECT_FALSE(fs::exists(Path("x.bmp")));
        std::vector<std::string> texts;
        for (const std::string& text : TraceLogTexts())
            if (text.rfind("FFmpeg: ", 0) != 0) // the library's own complaints stand between them
                texts.push_back(text);
        EXPECT_EQ(texts, c.lines);
    }
}

TEST_F(VideoEditTest, ProbeNoticesAChangedFile)
{
    const ProbeMovies& m = TestProbeMovies();
    const std::string copy = Path("movie.mpg");
    fs::copy_file(m.ntscMpeg, copy);
    EXPECT_EQ(m_edit.GetMovieHeight(copy), 480);
    fs::remove(copy);
    fs::copy_file(m.coloursMpeg, copy);
    EXPECT_EQ(m_edit.GetMovieHeight(copy), 576);

    // The picture the probe keeps for the next grab at 0 s serves only that file, unchanged.
    auto grab = [this](CVideoEdit& edit, const std::string& movie) {
        const std::string bmp = Path("first.bmp");
        fs::remove(bmp);
        EXPECT_TRUE(edit.GrabFrameToBmp(movie, 0.0, bmp, 80, 60));
        return ReadWholeFile(bmp);
    };
    CVideoEdit fresh;
    const std::string ntscFirst = grab(fresh, m.ntscMpeg);
    const std::string coloursFirst = grab(fresh, m.coloursMpeg);
    ASSERT_NE(ntscFirst, coloursFirst);
    CVideoEdit edit;
    edit.Probe(m.coloursMpeg);
    EXPECT_EQ(grab(edit, m.ntscMpeg), ntscFirst);
    edit.Probe(copy);
    fs::remove(copy);
    fs::copy_file(m.ntscMpeg, copy);
    EXPECT_EQ(grab(edit, copy), ntscFirst);
    edit.Probe(m.coloursMpeg);
    EXPECT_EQ(grab(edit, m.coloursMpeg), coloursFirst);
}

TEST_F(VideoEditTest, PreparedGrabShowsTheFileAsItIsWhenTheGrabComes)
{
    // The property sheet opens the movie while the user works in it; the grab after its OK
    // takes the opened movie only while the file is what was opened.
    const ProbeMovies& m = TestProbeMovies();
    const std::string movie = Path("prepared.mpg");
    auto grab = [this](CVideoEdit& edit, const std::string& path, double at) {
        const std::string bmp = Path("prepared.bmp");
        fs::remove(bmp);
        EXPECT_TRUE(edit.GrabFrameToBmp(path, at, bmp, 80, 60));
        return ReadWholeFile(bmp);
    };
    CVideoEdit fresh;
    const std::string colours = grab(fresh, m.coloursMpeg, 1.5), ntsc = grab(fresh, m.ntscMpeg, 1.5);
    ASSERT_NE(colours, ntsc);

    fs::copy_file(m.coloursMpeg, movie);
    CVideoEdit edit;
    edit.PrepareGrab(movie);
    EXPECT_EQ(grab(edit, movie, 1.5), colours);
    // Another file in its place meanwhile; then a preparation for another movie.
    edit.PrepareGrab(movie);
    fs::remove(movie);
    fs::copy_file(m.ntscMpeg, movie);
    EXPECT_EQ(grab(edit, movie, 1.5), ntsc);
    edit.PrepareGrab(m.coloursMpeg);
    EXPECT_EQ(grab(edit, movie, 1.5), ntsc);
    // A preparation no grab follows, and one of a file that is no movie, leave the next grab
    // as it would be without them.
    edit.PrepareGrab(movie);
    edit.PrepareGrab(Path("missing.mpg"));
    EXPECT_EQ(grab(edit, movie, 1.5), ntsc);
}

} // namespace

namespace {

// A decoded picture with its time in seconds from the movie's start.
struct TimedPicture {
    double seconds = 0;
    RgbPicture picture;
};

// Every picture of the movie's video stream in display order, decoded from the start without
// skipping any, converted to RGB as the grab converts a picture it does not scale.
std::vector<TimedPicture> DecodeEveryPicture(const std::string& movie)
{
    std::vector<TimedPicture> pictures;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, movie.c_str(), nullptr, nullptr) < 0)
        return pictures;
    avformat_find_stream_info(fmt, nullptr);
    const int v = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    AVStream* st = fmt->streams[v];
    const double start = fmt->start_time != AV_NOPTS_VALUE ? fmt->start_time / (double)AV_TIME_BASE
                                                           : st->start_time * av_q2d(st->time_base);
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dec, st->codecpar);
    avcodec_open2(dec, codec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto take = [&] {
        while (avcodec_receive_frame(dec, frame) == 0) {
            TimedPicture shown;
            shown.seconds = frame->best_effort_timestamp * av_q2d(st->time_base) - start;
            RgbPicture& rgb = shown.picture;
            rgb.width = frame->width;
            rgb.height = frame->height;
            rgb.rgb.assign((std::size_t)rgb.width * rgb.height * 3 + 64, 0);
            SwsContext* sws = sws_getContext(frame->width, frame->height, (AVPixelFormat)frame->format, frame->width,
                                             frame->height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
            int *inv = nullptr, *table = nullptr;
            int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
            sws_getColorspaceDetails(sws, &inv, &srcRange, &table, &dstRange, &brightness, &contrast, &saturation);
            const int space = frame->colorspace != AVCOL_SPC_UNSPECIFIED ? frame->colorspace : SWS_CS_DEFAULT;
            sws_setColorspaceDetails(sws, sws_getCoefficients(space), frame->color_range == AVCOL_RANGE_JPEG ? 1 : srcRange,
                                     table, 1, brightness, contrast, saturation);
            std::uint8_t* planes[4] = {rgb.rgb.data(), nullptr, nullptr, nullptr};
            int strides[4] = {rgb.width * 3, 0, 0, 0};
            sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
            sws_freeContext(sws);
            rgb.rgb.resize((std::size_t)rgb.width * rgb.height * 3);
            pictures.push_back(std::move(shown));
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == v && avcodec_send_packet(dec, pkt) >= 0)
            take();
        av_packet_unref(pkt);
    }
    avcodec_send_packet(dec, nullptr);
    take();
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
    return pictures;
}

// The largest difference of one colour value between two pictures of the same size.
int LargestDifference(const RgbPicture& a, const RgbPicture& b)
{
    if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size())
        return 256;
    int largest = 0;
    for (std::size_t i = 0; i < a.rgb.size(); ++i)
        largest = std::max(largest, std::abs(a.rgb[i] - b.rgb[i]));
    return largest;
}

} // namespace

TEST_F(VideoEditTest, GrabInALongGroupOfPicturesGivesThePictureOfAFullDecode)
{
    // H.264 with B-pictures and one key frame for the whole movie, the way cameras and
    // downloads come: the grab decodes only what the picture needs, and must show exactly the
    // picture that decoding every one shows at that time.
    struct Movie {
        const char* name;
        const char* args;
    };
    const Movie movies[] = {
        {"long-gop.mkv", "-f lavfi -i testsrc2=size=640x360:rate=25 -t 4 -c:v libx264 -preset veryfast -g 250 -bf 3 "
                         "-pix_fmt yuv420p"},
        {"long-gop.mp4", "-f lavfi -i testsrc2=size=640x360:rate=30000/1001 -t 4 -c:v libx264 -preset veryfast "
                         "-g 250 -bf 3 -pix_fmt yuv420p"},
        // Grain in every picture: each decoding thread's picture refers to the one before.
        {"grain.mkv", "-f lavfi -i testsrc2=size=640x360:rate=25,noise=alls=20:allf=t+u -t 4 -c:v libx264 "
                      "-preset veryfast -g 250 -bf 3 -pix_fmt yuv420p"},
    };
    const double times[] = {0.5, 0.52, 0.99, 1.0, 2.37, 3.2, 3.95};
    for (const Movie& movie : movies) {
        SCOPED_TRACE(movie.name);
        const std::string path = Path(movie.name);
        ASSERT_TRUE(MakeMovie(movie.args, path));
        const std::vector<TimedPicture> every = DecodeEveryPicture(path);
        ASSERT_GT(every.size(), 90u);
        CVideoEdit edit;
        for (double at : times) {
            SCOPED_TRACE(at);
            std::size_t shown = 0;
            for (std::size_t i = 0; i < every.size(); ++i)
                if (every[i].seconds <= at + 1e-3)
                    shown = i;
            const std::string bmp = Path("long-gop.bmp");
            fs::remove(bmp);
            ASSERT_TRUE(edit.GrabFrameToBmp(path, at, bmp));
            RgbPicture grabbed;
            ASSERT_TRUE(LoadBmpPicture(bmp, grabbed));
            EXPECT_LE(LargestDifference(grabbed, every[shown].picture), 1);
            // Neighbouring pictures differ: the comparison tells one picture from the next.
            EXPECT_GT(LargestDifference(grabbed, every[shown + 1].picture), 16);
            EXPECT_GT(LargestDifference(grabbed, every[shown - 1].picture), 16);
        }
    }
}
