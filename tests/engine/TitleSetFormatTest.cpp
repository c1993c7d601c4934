// The one title set of a disc: its shape and sound chosen from the titles, which titles go in
// as they are, and the video rate that makes a list up to the gauge's red line fit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/DiscVideoRate.h"
#include "engine/TitleSetFormat.h"

namespace {

TitleCandidate Ready(int width, int height, double fps, double aspect, const char* codec = "ac3", int channels = 2)
{
    TitleCandidate t;
    t.navPacks = true;
    t.streams.opened = true;
    t.streams.seconds = 60;
    t.streams.hasVideo = true;
    t.streams.mpeg2 = true;
    t.streams.width = width;
    t.streams.height = height;
    t.streams.fps = fps;
    t.streams.displayAspect = aspect;
    t.streams.audioStreams = 1;
    t.streams.audioCodec = codec;
    t.streams.channels = channels;
    t.streams.sampleRate = 48000;
    return t;
}

TitleCandidate Pal43(const char* codec = "ac3", int channels = 2) { return Ready(720, 576, 25, 4.0 / 3, codec, channels); }
TitleCandidate Pal169() { return Ready(720, 576, 25, 16.0 / 9); }

TitleCandidate Avi(double aspect)
{
    TitleCandidate t = Ready(640, 360, 25, aspect, "mp3", 2);
    t.navPacks = false;
    t.avi = true;
    t.streams.mpeg2 = false;
    return t;
}

} // namespace

TEST(TitleSetFormat, WhichTitlesGoInUnconverted)
{
    TitleCandidate mpeg1 = Pal43();
    mpeg1.streams.mpeg2 = false;
    TitleCandidate noNavPacks = Pal43();
    noNavPacks.navPacks = false;
    TitleCandidate at44k = Pal43();
    at44k.streams.sampleRate = 44100;
    TitleCandidate twoSounds = Pal43();
    twoSounds.streams.audioStreams = 2;
    TitleCandidate silent = Pal43();
    silent.streams.audioStreams = 0;
    TitleCandidate squarePixels = Ready(720, 576, 25, 1.25); // mpeg2enc's aspect code 1
    TitleCandidate unreadable;
    unreadable.navPacks = true;
    unreadable.unreadable = true;
    TitleCandidate unreadableAvi = unreadable;
    unreadableAvi.avi = true;

    const TitleSetFormat set; // PAL 4:3, AC-3 stereo
    struct Case {
        const char* name;
        TitleCandidate title;
        bool unconverted;
    } cases[] = {
        {"PAL 4:3 AC-3 stereo", Pal43(), true},
        {"PAL 704x576", Ready(704, 576, 25, 4.0 / 3), true},
        {"PAL 352x288", Ready(352, 288, 25, 4.0 / 3), true},
        {"NTSC 720x480", Ready(720, 480, 29.97, 4.0 / 3), false},
        {"PAL size at 29.97 fps", Ready(720, 576, 29.97, 4.0 / 3), false},
        {"16:9 on a 4:3 set", Pal169(), false},
        {"square pixels", squarePixels, false},
        {"mono", Pal43("ac3", 1), false},
        {"MP2 sound", Pal43("mp2", 2), false},
        {"44.1 kHz", at44k, false},
        {"two sound tracks", twoSounds, false},
        {"no sound", silent, false},
        {"MPEG-1 video", mpeg1, false},
        {"no navigation packs", noNavPacks, false},
        {"AVI", Avi(4.0 / 3), false},
        {"cannot be opened", unreadable, true},
        {"AVI that cannot be opened", unreadableAvi, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GoesInUnconverted(c.title, set), c.unconverted) << c.name;
}

TEST(TitleSetFormat, ShapeAndSoundComeFromEveryTitle)
{
    struct Case {
        const char* name;
        std::vector<TitleCandidate> titles;
        bool wide;
        std::string codec;
        int channels;
    } cases[] = {
        {"all 16:9, ready and converted", {Pal169(), Avi(16.0 / 9), Avi(2.35)}, true, "ac3", 2},
        {"one 4:3 title makes the set 4:3", {Pal169(), Avi(16.0 / 9), Pal43()}, false, "ac3", 2},
        {"a 4:3 source to convert makes it 4:3", {Pal169(), Avi(4.0 / 3)}, false, "ac3", 2},
        {"an NTSC 16:9 title is converted 16:9", {Pal169(), Ready(720, 480, 29.97, 16.0 / 9)}, true, "ac3", 2},
        {"all ready with MP2 stereo keep it", {Pal43("mp2", 2), Pal43("mp2", 2)}, false, "mp2", 2},
        {"all ready mono keep mono", {Pal43("ac3", 1), Pal43("ac3", 1)}, false, "ac3", 1},
        {"a converted title brings AC-3 stereo", {Pal43("ac3", 1), Avi(4.0 / 3)}, false, "ac3", 2},
        {"different sounds: AC-3 stereo", {Pal43("ac3", 1), Pal43("mp2", 2)}, false, "ac3", 2},
        {"a 16:9 title on a 4:3 set is converted", {Pal43("mp2", 2), Pal169()}, false, "ac3", 2},
    };
    for (const Case& c : cases) {
        const TitleSetFormat set = ChooseTitleSetFormat(c.titles);
        EXPECT_EQ(set.wide, c.wide) << c.name;
        EXPECT_EQ(set.audio.codec, c.codec) << c.name;
        EXPECT_EQ(set.audio.channels, c.channels) << c.name;
        // Whatever goes in unconverted matches the set, whatever is converted gets its shape.
        for (const TitleCandidate& t : c.titles) {
            bool wide = false;
            if (GoesInUnconverted(t, set)) {
                ASSERT_TRUE(IsPalDvdVideo(t.streams, &wide)) << c.name;
                EXPECT_EQ(wide, set.wide) << c.name;
                EXPECT_EQ(t.streams.audioCodec, set.audio.codec) << c.name;
            }
        }
    }
}

// The rate for the gauge's red line, and what the disc then holds.
TEST(DiscVideoRate, ListUpToTheRedLineFitsOneDvd)
{
    const double limit = kDvdCapacityMB * 1048576.0;
    const double menus = 3 * 400000.0;
    struct Case {
        const char* name;
        double listMinutes, convertedMinutes, readyBytes;
    } cases[] = {
        {"110 minutes, all converted", 110, 110, 0},
        {"110 minutes, 30 of them ready at 8 Mbit/s", 110, 80, 30 * 60 * 8e6 / 8},
        {"99 minutes, all converted", 99, 99, 0},
        {"90 minutes, all converted", 90, 90, 0},
    };
    for (const Case& c : cases) {
        const DiscContents disc{c.listMinutes * 60, c.convertedMinutes * 60, c.readyBytes + menus};
        const std::int64_t rate = ChooseVideoRate(disc);
        const double bytes = ConvertedTitleBytes(disc.convertedSeconds, rate) + disc.fixedBytes;
        EXPECT_LE(rate, kUsualVideoRate) << c.name;
        EXPECT_GE(rate, kLowestVideoRate) << c.name;
        EXPECT_LE(bytes, limit) << c.name;
        // The highest such rate: 1 kbit/s more would not fit, unless the usual rate fits.
        if (rate < kUsualVideoRate) {
            EXPECT_GT(ConvertedTitleBytes(disc.convertedSeconds, rate + 1000) + disc.fixedBytes, limit) << c.name;
        }
        std::printf("%s: %.3f Mbit/s, disc %.2f MB\n", c.name, rate / 1e6, bytes / 1048576.0);
    }
    EXPECT_EQ(ChooseVideoRate({90 * 60, 90 * 60, menus}), kUsualVideoRate);
    // 110 minutes all converted: the usual rate would not fit.
    EXPECT_LT(ChooseVideoRate({110 * 60, 110 * 60, menus}), kUsualVideoRate);
    EXPECT_GT(ConvertedTitleBytes(110 * 60, kUsualVideoRate), limit);
}

TEST(DiscVideoRate, LongListsKeepTheUsualRateAndFullDiscsTheLowest)
{
    EXPECT_EQ(ChooseVideoRate({111 * 60, 111 * 60, 0}), kUsualVideoRate);
    EXPECT_EQ(ChooseVideoRate({200 * 60, 200 * 60, 0}), kUsualVideoRate);
    // Ready titles that fill the disc alone: the converted ones get the lowest rate.
    EXPECT_EQ(ChooseVideoRate({100 * 60, 10 * 60, kDvdCapacityMB * 1048576.0}), kLowestVideoRate);
    // Nothing to convert.
    EXPECT_EQ(ChooseVideoRate({100 * 60, 0, 4e9}), kUsualVideoRate);
}
