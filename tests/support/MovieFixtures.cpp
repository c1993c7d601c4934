/*
 * Defines the small test movies, has them made once through the movie cache, and derives damaged
 * files from them. Describe maps a folder to file paths and lengths; Build uses it for the
 * temporary folder and TestMovies for the final one, so both agree on the names.
 */
#include "support/MovieFixtures.h"

#include <cctype>
#include <cstdint>

#include <gtest/gtest.h>

#include "support/MovieCache.h"
#include "support/TestEnv.h"

namespace {

// Shared by every test process of the build (ctest runs each test on its own); the number
// changes with the recipe below.
const char kCacheName[] = "test-movies-2";

// Test pattern and a tone, PAL frame rate, 48 kHz.
std::string Sources(const char* size, double seconds)
{
    // Both generated inputs are endless; -t follows them and so limits the output.
    return std::string("-f lavfi -i testsrc=size=") + size + ":rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 -t " +
           std::to_string(seconds) + " ";
}

MovieFixtures Describe(const std::string& folder)
{
    MovieFixtures m;
    m.folder = folder;
    m.dvdMpeg = folder + "/dvd_ready.mpg";
    m.dvdSeconds = 2;
    m.plainMpeg = folder + "/plain.mpg";
    m.plainSeconds = 3;
    m.avi = folder + "/clip.avi";
    m.aviSeconds = 4;
    m.ntscDvdMpeg = folder + "/ntsc_ready.mpg";
    m.wideDvdMpeg = folder + "/wide_ready.mpg";
    m.monoDvdMpeg = folder + "/mono_ready.mpg";
    m.wideAvi = folder + "/wide.avi";
    m.otherSeconds = 2;
    return m;
}

bool Build(const std::string& folder)
{
    return BuildMovieSet(folder, [](const std::string& madeIn) {
        const MovieFixtures m = Describe(madeIn);
        // The first movie that fails ends the chain, and the set is then not kept.
        return MakeMovie(Sources("720x576", m.dvdSeconds) + "-target pal-dvd -aspect 4:3 -ac 2", m.dvdMpeg) &&
               MakeMovie(Sources("320x240", m.plainSeconds) + "-c:v mpeg2video -b:v 1M -c:a mp2 -f vob", m.plainMpeg) &&
               MakeMovie(Sources("320x240", m.aviSeconds) + "-c:v mpeg4 -q:v 5 -c:a mp2 -f avi", m.avi) &&
               MakeMovie(Sources("720x480", m.otherSeconds) + "-target ntsc-dvd -aspect 4:3 -ac 2", m.ntscDvdMpeg) &&
               MakeMovie(Sources("720x576", m.otherSeconds) + "-target pal-dvd -aspect 16:9 -ac 2", m.wideDvdMpeg) &&
               MakeMovie(Sources("720x576", m.otherSeconds) + "-target pal-dvd -aspect 4:3 -ac 1", m.monoDvdMpeg) &&
               MakeMovie(Sources("640x360", m.otherSeconds) + "-c:v mpeg4 -q:v 5 -c:a mp2 -f avi", m.wideAvi);
    });
}

} // namespace

const MovieFixtures& TestMovies()
{
    static const std::string folder = SharedMovieFolder(kCacheName);
    // Built on the first call in each process; later calls reuse the outcome, a failure included.
    static const bool ok = Build(folder);
    static const MovieFixtures movies = ok ? Describe(folder) : MovieFixtures{};
    // Checked on every call, so each test that asks for missing movies fails, not just the first.
    EXPECT_TRUE(ok) << "ffmpeg could not make the test movies in " << folder;
    return movies;
}

void WriteCorruptAvi(const std::string& path)
{
    // The test AVI with the pictures of every video chunk overwritten: its headers and index
    // still describe a movie, but no picture of it can be decoded.
    std::string bytes = ReadWholeFile(TestMovies().avi);
    // The chunks follow this list name, each with a four-character id, a four-byte size and its
    // data.
    std::size_t pos = bytes.find("movi");
    std::uint32_t noise = 12345;
    if (pos != std::string::npos) {
        pos += 4;
        while (pos + 8 <= bytes.size()) {
            const std::string id = bytes.substr(pos, 4);
            // The size is little-endian: bytes 10 27 00 00 (hex) give 0x2710, or 10000. The casts
            // keep bytes above 0x7F from being sign-extended.
            const std::uint32_t size = (std::uint8_t)bytes[pos + 4] | (std::uint8_t)bytes[pos + 5] << 8 |
                                       (std::uint8_t)bytes[pos + 6] << 16 | (std::uint32_t)(std::uint8_t)bytes[pos + 7] << 24;
            // Stream chunks begin with a two-digit stream number, so an id such as idx1 ends the
            // walk.
            if (id.size() < 4 || !std::isdigit((unsigned char)id[0]) || !std::isdigit((unsigned char)id[1]))
                break;
            // Only video chunks such as 00dc are overwritten; audio such as 01wb keeps its data.
            if (id[2] == 'd' && id[3] == 'c')
                for (std::size_t k = pos + 8; k < pos + 8 + size && k < bytes.size(); ++k) {
                    // A fixed seed and wrapping 32-bit arithmetic give the same noise on every
                    // run.
                    noise = noise * 1103515245u + 12345u;
                    bytes[k] = char(noise >> 16);
                }
            // Chunks are padded to even length: a size of 5 moves on by 8 + 5 + 1 = 14 bytes.
            pos += 8 + size + (size & 1);
        }
    }
    WriteWholeFile(path, bytes);
}

void WriteMpegFragment(const std::string& path)
{
    const std::string bytes = ReadWholeFile(TestMovies().dvdMpeg);
    // The length of 4 is needed because the literal starts with zero bytes, which would otherwise
    // end the string at once.
    const std::size_t sequence = bytes.find(std::string("\x00\x00\x01\xB3", 4));
    // Searches backwards from the first sequence header for the pack header before it; if either
    // is missing, the fragment starts at the beginning of the file.
    std::size_t pack = sequence == std::string::npos ? 0 : bytes.rfind(std::string("\x00\x00\x01\xBA", 4), sequence);
    if (pack == std::string::npos)
        pack = 0;
    WriteWholeFile(path, bytes.substr(pack, 100));
}

const std::string& LongTestAvi()
{
    // A set of its own, so tests that need only the short movies do not wait for this one.
    static const std::string folder = SharedMovieFolder("test-movies-long-1");
    static const bool ok = BuildMovieSet(folder, [](const std::string& madeIn) {
        return MakeMovie(Sources("640x480", 30) + "-c:v mpeg4 -q:v 5 -c:a mp2 -f avi", madeIn + "/long.avi");
    });
    static const std::string movie = ok ? folder + "/long.avi" : std::string();
    EXPECT_TRUE(ok) << "ffmpeg could not make the long movie in " << folder;
    return movie;
}
