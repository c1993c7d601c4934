/*
 * Runs ffmpeg recipes to fill a shared folder with movies and hands out their paths. The first
 * call to TestProbeMovies finds the folder, has the set built there and keeps the result in
 * function statics, so later calls in the same process only read it. Describe is the single source
 * of file names, used both while making the set and when handing it out. The sizeless AVI is
 * derived from the finished raw movie by overwriting header fields.
 */
#include "support/ProbeMovies.h"

#include <gtest/gtest.h>

#include "support/MovieCache.h"
#include "support/TestEnv.h"

// Same order as the names in ColourSources: index k is the colour shown from second k to k + 1.
const SolidColour kSecondColours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};

namespace {

// Shared by every test process of the build; the number changes with the recipes below.
const char kCacheName[] = "test-movies-probe-2";

// Four seconds of solid colours (red, green, blue, yellow) with silence beside them.
std::string ColourSources(const char* size)
{
    std::string graph;
    // ffmpeg's "green" is only half bright (0, 128, 0); "lime" is the full 0, 255, 0 that
    // kSecondColours expects.
    const char* names[] = {"red", "lime", "blue", "yellow"};
    for (int i = 0; i < 4; ++i)
        graph += std::string("color=c=") + names[i] + ":s=" + size + ":r=25:d=1[c" + std::to_string(i) + "];";
    // The silence is the only -i input, hence 0:a in the mapping; it has no end of its own, so -t
    // 4 stops it with the pictures.
    graph += "[c0][c1][c2][c3]concat=n=4:v=1:a=0[v]";
    return "-filter_complex '" + graph + "' -f lavfi -i anullsrc=r=48000:cl=stereo -map '[v]' -map 0:a -t 4 ";
}

std::string Pattern(const char* size, const char* rate, int seconds)
{
    return std::string("-f lavfi -i testsrc=size=") + size + ":rate=" + rate +
           " -f lavfi -i sine=frequency=440:sample_rate=48000 -t " + std::to_string(seconds) + " ";
}

ProbeMovies Describe(const std::string& folder)
{
    ProbeMovies m;
    m.folder = folder;
    m.coloursMpeg = folder + "/colours.mpg";
    m.coloursAvi = folder + "/colours.avi";
    m.wideMpeg = folder + "/wide.mpg";
    m.ntscMpeg = folder + "/ntsc.mpg";
    m.filmAvi = folder + "/film.avi";
    m.soundOnly = folder + "/sound.mpg";
    m.noPictures = folder + "/no-pictures.avi";
    m.rawAvi = folder + "/raw.avi";
    return m;
}

bool Build(const std::string& folder)
{
    // Paths come from the folder passed to the callback, not from the outer one. The && chain
    // stops at the first recipe that fails and reports the whole set as failed.
    return BuildMovieSet(folder, [](const std::string& madeIn) {
        const ProbeMovies m = Describe(madeIn);
        return MakeMovie(ColourSources("720x576") + "-c:v mpeg2video -b:v 3M -g 12 -c:a mp2 -f vob", m.coloursMpeg) &&
               MakeMovie(ColourSources("320x240") + "-c:v mpeg4 -q:v 3 -g 12 -c:a mp2 -f avi", m.coloursAvi) &&
               MakeMovie(Pattern("720x576", "25", 2) + "-c:v mpeg2video -b:v 3M -aspect 16:9 -c:a mp2 -f vob", m.wideMpeg) &&
               MakeMovie(Pattern("720x480", "30000/1001", 2) + "-c:v mpeg2video -b:v 3M -c:a mp2 -f vob", m.ntscMpeg) &&
               MakeMovie(Pattern("352x240", "24000/1001", 2) + "-c:v mpeg4 -q:v 5 -c:a mp2 -f avi", m.filmAvi) &&
               MakeMovie("-f lavfi -i sine=frequency=440:sample_rate=48000 -t 2 -c:a mp2 -f vob", m.soundOnly) &&
               MakeMovie("-f lavfi -i testsrc=size=320x240:rate=25 -frames:v 0 -c:v mpeg4 -f avi", m.noPictures) &&
               MakeMovie("-f lavfi -i testsrc=size=64x48:rate=25 -t 1 -c:v rawvideo -pix_fmt bgr24 -f avi", m.rawAvi);
    });
}

} // namespace

const ProbeMovies& TestProbeMovies()
{
    static const std::string folder = SharedMovieFolder(kCacheName);
    static const bool ok = Build(folder);
    static const ProbeMovies movies = ok ? Describe(folder) : ProbeMovies{};
    // Checked on each call, not just the first, so every test that asks for a failed set fails
    // itself.
    EXPECT_TRUE(ok) << "ffmpeg could not make the test movies in " << folder;
    return movies;
}

namespace {

// Overwrites four bytes in place, lowest first: 320 (0x140) becomes 40 01 00 00. The string must
// already reach at + 3.
void PutLe32(std::string& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}

} // namespace

void WriteSizelessAvi(const std::string& path)
{
    std::string bytes = ReadWholeFile(TestProbeMovies().rawAvi);
    // The main header's width and height, then the picture format's.
    const std::size_t main = bytes.find("avih");
    const std::size_t format = bytes.find("strf");
    // Without both tags, as with the empty bytes read after a failed build, the bytes are written
    // as they were read.
    if (main != std::string::npos && format != std::string::npos) {
        // The 8 skips the chunk's tag and length; width and height lie 32 and 36 bytes into the
        // main header's data.
        PutLe32(bytes, main + 8 + 32, 0);
        PutLe32(bytes, main + 8 + 36, 0);
        // In the picture format, width and height follow its 4-byte size field.
        PutLe32(bytes, format + 8 + 4, 0);
        PutLe32(bytes, format + 8 + 8, 0);
    }
    WriteWholeFile(path, bytes);
}
