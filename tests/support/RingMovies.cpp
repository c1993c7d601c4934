/*
 * Draws the ring movies with ffmpeg's geq filter and hands out their paths. Describe pairs each
 * file with the aspect a screen should show, and Build encodes the matching stored size and pixel
 * shape, so the two must change together. TestRingMovies runs both once per process, through
 * function statics initialised in order.
 */
#include "support/RingMovies.h"

#include <gtest/gtest.h>

#include "support/MovieCache.h"

namespace {

// Shared by every test process of the build; the number changes with the recipes below.
const char kCacheName[] = "test-movies-ring-1";

// A ring between 0.27 and 0.40 of the picture height from the centre, measured on the screen:
// stored pixels are sar as wide as tall. Grey (luma 110) around it, a tone beside it.
std::string RingSources(int width, int height, const char* sar, double seconds)
{
    // Scaling the horizontal distance by sar makes the ring round on the screen, not in the stored
    // pixels. At 720x576 with 64/45 the outer radius is 0.4 * 576 = 230.4 rows but only 162
    // columns. Chroma 128 keeps it all colourless, and setsar passes the pixel shape on to the
    // encoder.
    const std::string graph = "color=c=black:s=" + std::to_string(width) + "x" + std::to_string(height) +
                              ":r=25:d=" + std::to_string(seconds) +
                              ",format=yuv420p,geq=lum='if(between(hypot((X-W/2)*" + sar +
                              "\\,Y-H/2)\\,0.27*H\\,0.4*H)\\,235\\,110)':cb=128:cr=128,setsar=" + sar;
    // Double quotes for the shell, because the graph itself holds single quotes.
    return "-f lavfi -i \"" + graph + "\" -f lavfi -i sine=frequency=440:sample_rate=48000 -t " +
           std::to_string(seconds) + " ";
}

RingMovies Describe(const std::string& folder)
{
    RingMovies m;
    m.folder = folder;
    m.narrowSquareAvi = {folder + "/ring_4x3_square.avi", 4.0 / 3.0, "4:3 AVI, square pixels"};
    m.narrowReadyMpeg = {folder + "/ring_4x3_dvd.mpg", 4.0 / 3.0, "4:3 DVD-ready MPEG"};
    // 720 / 576 * 64 / 45 = 16 / 9, the pixel shape Build gives this file.
    m.wideAnamorphicMpeg = {folder + "/ring_16x9_anamorphic.mpg", 16.0 / 9.0, "16:9 MPEG-2, wide pixels"};
    m.wideAnamorphicAvi = {folder + "/ring_16x9_anamorphic.avi", 16.0 / 9.0, "16:9 AVI, wide pixels"};
    m.wideSquareAvi = {folder + "/ring_16x9_square.avi", 16.0 / 9.0, "16:9 AVI, square pixels"};
    return m;
}

bool Build(const std::string& folder)
{
    return BuildMovieSet(folder, [](const std::string& madeIn) {
        const RingMovies m = Describe(madeIn);
        const double s = m.seconds;
        return MakeMovie(RingSources(320, 240, "1", s) + "-c:v mpeg4 -q:v 3 -c:a mp2 -f avi", m.narrowSquareAvi.path) &&
               MakeMovie(RingSources(720, 576, "16/15", s) + "-target pal-dvd -aspect 4:3 -ac 2",
                         m.narrowReadyMpeg.path) &&
               MakeMovie(RingSources(720, 576, "64/45", s) + "-c:v mpeg2video -b:v 4M -c:a mp2 -f vob",
                         m.wideAnamorphicMpeg.path) &&
               MakeMovie(RingSources(720, 576, "64/45", s) + "-c:v mpeg4 -q:v 3 -c:a mp2 -f avi",
                         m.wideAnamorphicAvi.path) &&
               MakeMovie(RingSources(640, 360, "1", s) + "-c:v mpeg4 -q:v 3 -c:a mp2 -f avi", m.wideSquareAvi.path);
    });
}

} // namespace

const RingMovies& TestRingMovies()
{
    static const std::string folder = SharedMovieFolder(kCacheName);
    static const bool ok = Build(folder);
    // After a failure the paths are empty, each displayAspect is 0 and each what is null, while
    // seconds keeps its default of 2.
    static const RingMovies movies = ok ? Describe(folder) : RingMovies{};
    EXPECT_TRUE(ok) << "ffmpeg could not make the ring movies in " << folder;
    return movies;
}
