#include "support/ProbeMovies.h"

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "support/TestEnv.h"

namespace fs = std::filesystem;

const SolidColour kSecondColours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};

namespace {

// Shared by every test process of the build; the number changes with the recipes below.
const char kCacheName[] = "/../test-movies-probe-1";

bool Make(const std::string& args, const std::string& out)
{
    return RunShell("ffmpeg -nostdin -loglevel error -y " + args + " " + ShellQuoteForTest(out)) == 0 &&
           fs::exists(out) && fs::file_size(out) > 0;
}

// Four seconds of solid colours (red, green, blue, yellow) with silence beside them.
std::string ColourSources(const char* size)
{
    std::string graph;
    const char* names[] = {"red", "lime", "blue", "yellow"};
    for (int i = 0; i < 4; ++i)
        graph += std::string("color=c=") + names[i] + ":s=" + size + ":r=25:d=1[c" + std::to_string(i) + "];";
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
    return m;
}

bool Complete(const std::string& folder)
{
    return fs::exists(folder + "/complete");
}

// Made in a folder of its own and renamed into place whole, so parallel tests never see a
// half-made set.
bool Build(const std::string& folder)
{
    if (Complete(folder))
        return true;
    std::string tmpl = folder + ".XXXXXX";
    if (!mkdtemp(tmpl.data()))
        return false;
    const ProbeMovies m = Describe(tmpl);
    bool ok = Make(ColourSources("720x576") + "-c:v mpeg2video -b:v 3M -g 12 -c:a mp2 -f vob", m.coloursMpeg) &&
              Make(ColourSources("320x240") + "-c:v mpeg4 -q:v 3 -g 12 -c:a mp2 -f avi", m.coloursAvi) &&
              Make(Pattern("720x576", "25", 2) + "-c:v mpeg2video -b:v 3M -aspect 16:9 -c:a mp2 -f vob", m.wideMpeg) &&
              Make(Pattern("720x480", "30000/1001", 2) + "-c:v mpeg2video -b:v 3M -c:a mp2 -f vob", m.ntscMpeg) &&
              Make(Pattern("352x240", "24000/1001", 2) + "-c:v mpeg4 -q:v 5 -c:a mp2 -f avi", m.filmAvi) &&
              Make("-f lavfi -i sine=frequency=440:sample_rate=48000 -t 2 -c:a mp2 -f vob", m.soundOnly);
    std::error_code ec;
    if (ok) {
        WriteWholeFile(tmpl + "/complete", "");
        fs::rename(tmpl, folder, ec);
    }
    fs::remove_all(tmpl, ec); // the loser of a race, or a failed set
    return Complete(folder);
}

} // namespace

const ProbeMovies& TestProbeMovies()
{
    static const std::string folder = fs::weakly_canonical(std::string(OMBREL_TEST_OUTPUT_DIR) + kCacheName).string();
    static const bool ok = Build(folder);
    static const ProbeMovies movies = ok ? Describe(folder) : ProbeMovies{};
    EXPECT_TRUE(ok) << "ffmpeg could not make the test movies in " << folder;
    return movies;
}
