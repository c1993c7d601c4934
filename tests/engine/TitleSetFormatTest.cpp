// The one title set of a disc: its shape and sound chosen from the titles, which titles go in
// as they are, and the video rate that makes a list of any length fit, as far as it can.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/conversion/DiscVideoRate.h"
#include "engine/conversion/TitleSetFormat.h"

namespace {

// Builds a title that by default passes as ready for the disc: navigation packs, MPEG-2 picture,
// one AC-3 stereo track at 48 kHz. Tests then spoil single properties of it. The fixed 60 seconds
// give titles equal weight in the choice of shape unless Lasting changes it.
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

// Turns a ready title into one that has to be converted. The frame stays 640x360 whatever aspect
// is passed, so a 4:3 one is 4:3 only through displayAspect; a choice made from width and height
// would take it for 16:9 and fail the tie case below.
TitleCandidate Avi(double aspect)
{
    TitleCandidate t = Ready(640, 360, 25, aspect, "mp3", 2);
    t.navPacks = false;
    t.avi = true;
    t.streams.mpeg2 = false;
    return t;
}

// Works on its own copy, so a title can be given another length inside a case list. The length is
// the title's weight when the shape is chosen; 0 stands for an unknown one.
TitleCandidate Lasting(TitleCandidate t, double seconds)
{
    t.streams.seconds = seconds;
    return t;
}

// Lasts 1000 seconds and keeps a 4:3 aspect on purpose: if it were counted, it would outweigh a
// 60-second 16:9 title. Only hasVideo keeps it out of the choice.
TitleCandidate SoundOnly()
{
    TitleCandidate t = Avi(4.0 / 3);
    t.streams.hasVideo = false;
    t.streams.seconds = 1000;
    return t;
}

} // namespace

TEST(TitleSetFormat, WhichTitlesGoInUnconverted)
{
    // The titles up to squarePixels each start from one that would be taken and lose a single
    // property, so a wrong answer points at the check that slipped.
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
    // 720 / 576 = 1.25, which is neither 4:3 nor 16:9, so the title is refused although its size
    // and frame rate are right for PAL.
    TitleCandidate squarePixels = Ready(720, 576, 25, 1.25); // mpeg2enc's aspect code 1
    // Its stream facts stay at their defaults, since nothing could be read. It is still expected
    // to go in as it is, while the same title marked as an AVI is not.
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

// The shape is decided by seconds: 121 s of 4:3 beat 60 + 60 s of 16:9, and 120 s against 120 s is
// a tie, which 4:3 wins. Where the lengths are all 0, the number of titles decides. The sound of
// the titles is kept only if every one is ready for that shape and they agree; otherwise it is
// AC-3 stereo.
TEST(TitleSetFormat, ShapeAndSoundComeFromEveryTitle)
{
    // The columns depend on each other. In the last case an MP2 4:3 title ties with a 16:9 one, so
    // the set is 4:3; the 16:9 title must then be converted, which makes the sound AC-3 stereo,
    // and now the MP2 title does not match either. That leaves 0 unconverted.
    struct Case {
        const char* name;
        std::vector<TitleCandidate> titles;
        bool wide;
        std::string codec;
        int channels;
        int unconverted; // titles that go in as they are
    } cases[] = {
        {"all 16:9, ready and converted", {Pal169(), Avi(16.0 / 9), Avi(2.35)}, true, "ac3", 2, 1},
        {"two 16:9 titles and one 4:3 of the same length", {Pal169(), Avi(16.0 / 9), Pal43()}, true, "ac3", 2, 1},
        {"two 16:9 ready and one 4:3 to convert", {Pal169(), Pal169(), Avi(4.0 / 3)}, true, "ac3", 2, 2},
        {"a long 4:3 title outweighs two short 16:9 ones",
         {Lasting(Pal43(), 121), Pal169(), Pal169()}, false, "ac3", 2, 1},
        {"a 4:3 title as long as two 16:9 ones: a tie goes to 4:3",
         {Lasting(Pal43(), 120), Pal169(), Pal169()}, false, "ac3", 2, 1},
        {"a tie of one title each goes to 4:3", {Pal169(), Avi(4.0 / 3)}, false, "ac3", 2, 0},
        {"a title without a picture has no say", {Pal169(), SoundOnly()}, true, "ac3", 2, 1},
        {"no known length: the titles count", {Lasting(Pal169(), 0), Lasting(Pal169(), 0), Lasting(Pal43(), 0)},
         true, "ac3", 2, 2},
        {"an NTSC 16:9 title is converted 16:9", {Pal169(), Ready(720, 480, 29.97, 16.0 / 9)}, true, "ac3", 2, 1},
        {"all ready with MP2 stereo keep it", {Pal43("mp2", 2), Pal43("mp2", 2)}, false, "mp2", 2, 2},
        {"all ready mono keep mono", {Pal43("ac3", 1), Pal43("ac3", 1)}, false, "ac3", 1, 2},
        {"a converted title brings AC-3 stereo", {Pal43("ac3", 1), Avi(4.0 / 3)}, false, "ac3", 2, 0},
        {"different sounds: AC-3 stereo", {Pal43("ac3", 1), Pal43("mp2", 2)}, false, "ac3", 2, 0},
        {"a 16:9 title on a 4:3 set is converted", {Pal43("mp2", 2), Pal169()}, false, "ac3", 2, 0},
    };
    for (const Case& c : cases) {
        // The format is chosen once from the whole list, and each title is then judged against
        // that result, not against its neighbours.
        const TitleSetFormat set = ChooseTitleSetFormat(c.titles);
        EXPECT_EQ(set.wide, c.wide) << c.name;
        EXPECT_EQ(set.audio.codec, c.codec) << c.name;
        EXPECT_EQ(set.audio.channels, c.channels) << c.name;
        // Whatever goes in unconverted matches the set; the rest is converted onto its frame.
        int unconverted = 0;
        for (const TitleCandidate& t : c.titles) {
            // Filled in by IsPalDvdVideo. The assertion on that call ends the whole test when it
            // fails, because the shape compared after it would mean nothing.
            bool wide = false;
            if (GoesInUnconverted(t, set)) {
                ++unconverted;
                ASSERT_TRUE(IsPalDvdVideo(t.streams, &wide)) << c.name;
                EXPECT_EQ(wide, set.wide) << c.name;
                EXPECT_EQ(t.streams.audioCodec, set.audio.codec) << c.name;
            }
        }
        // Without this count a set that matched no title would pass, as the checks inside the loop
        // would never run.
        EXPECT_EQ(unconverted, c.unconverted) << c.name;
    }
}

// The highest rate up to the usual one at which the disc fits, for lists of every length:
// up to the gauge's red line, just past it, well past it; down to the lowest rate, below
// which a list is told that it does not fit.
TEST(DiscVideoRate, HighestRateAtWhichTheDiscFitsForEveryLength)
{
    const double disc = (double)kDvdCapacityBytes;
    // An image has less room than a folder, because its own file system lies on the same disc.
    const double image = disc - (double)kImageFileSystemBytes;
    // Menu bytes are passed as ready bytes, so they get the margin too: 1,200,000 bytes count as
    // 1,224,000.
    const double menus = 3 * 400000.0;
    // List and converted seconds differ when some titles are ready. In the 110-minute case with 30
    // ready minutes, 80 minutes are converted and the rest counts as bytes: 1800 s at 8 Mbit/s is
    // 1,800,000,000 bytes, plus the menus.
    struct Case {
        const char* name;
        double listSeconds, convertedSeconds, readyBytes;
        // The two flags are independent: with nothing to convert the rate stays the usual one even
        // if the ready files are too large.
        bool usual, fits;
        // Cases that leave this out are measured against a folder's disc; the image cases give the
        // smaller room.
        double capacity = (double)kDvdCapacityBytes;
    } cases[] = {
        {"90 minutes, all converted", 90 * 60, 90 * 60, menus, true, true},
        {"99 minutes, all converted", 99 * 60, 99 * 60, menus, false, true},
        {"110 minutes, all converted", 110 * 60, 110 * 60, menus, false, true},
        {"110 minutes, 30 of them ready at 8 Mbit/s", 110 * 60, 80 * 60, 30 * 60 * 8e6 / 8 + menus, false, true},
        {"eleven movies of 600.04 s", 11 * 600.04, 11 * 600.04, menus, false, true},
        {"6595 s", 6595, 6595, menus, false, true},
        {"115 minutes", 115 * 60, 115 * 60, menus, false, true},
        {"120 minutes", 120 * 60, 120 * 60, menus, false, true},
        {"200 minutes", 200 * 60, 200 * 60, menus, false, true},
        {"300 minutes: too long even at the lowest rate", 300 * 60, 300 * 60, menus, false, false},
        {"ready titles that fill the disc alone", 100 * 60, 10 * 60, disc, false, false},
        {"nothing to convert", 100 * 60, 0, 4e9, true, true},
        {"nothing to convert, too much ready", 100 * 60, 0, 5e9, true, false},
        // What goes in as it is has the converted titles' margin too.
        {"ready files just within the disc, not with their margin", 100 * 60, 0, disc - 1e6, true, false},
        {"ready files within the disc with their margin", 100 * 60, 0, disc / 1.02 - 1, true, true},
        // An image's file system takes its part of the disc.
        {"ready files that fit a folder's disc", 100 * 60, 0, (disc - 1000) / 1.02, true, true},
        {"the same ready files as an image", 100 * 60, 0, (disc - 1000) / 1.02, true, false, image},
        {"110 minutes as an image", 110 * 60, 110 * 60, menus, false, true, image},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DiscContents contents{c.listSeconds, c.convertedSeconds, c.readyBytes};
        contents.capacityBytes = c.capacity;
        const VideoRateChoice choice = ChooseVideoRate(contents);
        const double limit = c.capacity;
        // Recomputes the disc's size independently of the choice. Ready bytes carry a margin of 2
        // percent: 4,699,372,992 of them are less than the disc holds, but count as about
        // 4,793,360,452 and do not fit. With no seconds to convert, the first part is 0.
        const double bytes = (c.convertedSeconds > 0 ? ConvertedTitleBytes(c.convertedSeconds, choice.rate) : 0) +
                             c.readyBytes * 1.02;
        // Compared with a tolerance of a few rounding steps, since the sum may be formed in
        // another order.
        EXPECT_DOUBLE_EQ(choice.discBytes, bytes);
        EXPECT_EQ(choice.fits, c.fits);
        // A disc filled to the last byte still fits.
        EXPECT_EQ(choice.fits, bytes <= limit);
        EXPECT_EQ(choice.rate == kUsualVideoRate, c.usual);
        EXPECT_GE(choice.rate, kLowestVideoRate);
        EXPECT_LE(choice.rate, kUsualVideoRate);
        // Rates are whole kbit/s, which makes rate + 1000 the next candidate in the check for the
        // highest one below.
        EXPECT_EQ(choice.rate % 1000, 0);
        // The lowest rate is expected only where there is something to convert; otherwise the rate
        // has no effect on the size and stays as usual.
        if (!c.fits && c.convertedSeconds > 0)
            EXPECT_EQ(choice.rate, kLowestVideoRate);
        // The highest such rate: 1 kbit/s more would not fit.
        if (c.fits && !c.usual)
            EXPECT_GT(ConvertedTitleBytes(c.convertedSeconds, choice.rate + 1000) + c.readyBytes * 1.02, limit);
        std::printf("%s: %.3f Mbit/s, disc %.2f MB\n", c.name, choice.rate / 1e6, bytes / 1048576.0);
    }
    // The usual rate would not have fitted 110 minutes.
    EXPECT_GT(ConvertedTitleBytes(110 * 60, kUsualVideoRate), disc);
    // A single-layer DVD's sectors, and an image's file system of about 1 MB.
    EXPECT_EQ(kDvdCapacityBytes, 4'700'372'992LL);
    // The pair of cases with 1000 bytes to spare tells a folder from an image only while the file
    // system takes more than those 1000 bytes.
    EXPECT_GT(kImageFileSystemBytes, 900'000);
    EXPECT_LT(kImageFileSystemBytes, 1'100'000);
}

TEST(DiscVideoRate, ADiscThatDoesNotFitSaysHowLargeItIs)
{
    const DiscContents tooLong{300 * 60, 300 * 60, 0};
    const VideoRateChoice choice = ChooseVideoRate(tooLong);
    // The wording tested next exists only for a disc that does not fit, so the test stops here if
    // this one does.
    ASSERT_FALSE(choice.fits);
    // The size needed is rounded up to a whole MB of 1,048,576 bytes, so the text does not give a
    // figure smaller than the real one.
    const std::string mb = std::to_string((long long)std::ceil(choice.discBytes / 1048576.0));
    EXPECT_EQ(DiscTooLargeText(tooLong, choice),
              "The movies do not fit one DVD, even at the lowest video rate: the disc takes about " + mb +
                  " MB of 4482.62 MB");
    // Their margin counts: 5,100,000,000 bytes.
    DiscContents ready{60 * 60, 0, 5e9};
    // Nothing is converted here, so the text does not mention the video rate. 5,100,000,000 /
    // 1,048,576 is about 4863.74, shown as 4864. The disc is exactly 4482.625 MB and is shown as
    // 4482.62.
    EXPECT_EQ(DiscTooLargeText(ready, ChooseVideoRate(ready)),
              "The movies do not fit one DVD: the disc takes about 4864 MB of 4482.62 MB");
    // Only the room changes for an image; the size needed stays at 4864 MB.
    ready.capacityBytes = (double)(kDvdCapacityBytes - kImageFileSystemBytes);
    EXPECT_EQ(DiscTooLargeText(ready, ChooseVideoRate(ready)),
              "The movies do not fit one DVD: the disc takes about 4864 MB of 4481.65 MB");
}

TEST(DiscVideoRate, ARateBelowTheUsualOneIsSaid)
{
    // A choice as constructed carries no lowered rate, so there is nothing to tell the user and
    // the text is empty.
    VideoRateChoice choice;
    EXPECT_EQ(LowerRateText(choice), "");
    // Three decimals show a rate of whole kbit/s exactly: 4,512,000 bit/s is 4.512 Mbit/s. They
    // are kept for round values too, as 2.000 below.
    choice.rate = 4512000;
    EXPECT_EQ(LowerRateText(choice), "Converted at 4.512 Mbit/s to fit one DVD (usually 6 Mbit/s)");
    choice.rate = kLowestVideoRate;
    EXPECT_EQ(LowerRateText(choice), "Converted at 2.000 Mbit/s to fit one DVD (usually 6 Mbit/s)");
}

TEST(DiscVideoRate, AResultOneDiscCannotHoldSaysItsSize)
{
    // Sizes are given in full bytes with commas here, as a difference of a few bytes would vanish
    // in MB. The last argument is joined on after a semicolon.
    EXPECT_EQ(ResultTooLargeText("VIDEO_TS", 4750862336.0, (double)kDvdCapacityBytes, "the folder is kept: /x/VIDEO_TS"),
              "Too large for one single-layer DVD: VIDEO_TS takes 4,750,862,336 bytes, the disc holds "
              "4,700,372,992; the folder is kept: /x/VIDEO_TS");
    // An empty last argument leaves out the semicolon as well, and numbers below 1000 get no
    // comma.
    EXPECT_EQ(ResultTooLargeText("the ISO image", 999.0, 100.0, ""),
              "Too large for one single-layer DVD: the ISO image takes 999 bytes, the disc holds 100");
}
