// The owners of the FFmpeg libraries' objects free each object once, whichever way it goes:
// a context the library has already freed is not freed again, and a channel map that moves
// has one owner. A second free aborts this test program.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <utility>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
}

#include "engine/movies/FfmpegHolders.h"
#include "engine/conversion/MovieConversion.h"
#include "engine/files/RegularFile.h"
#include "engine/movies/TitleStreams.h"
#include "engine/movies/VideoEdit.h"
#include "support/LateWriter.h"
#include "support/MovieFixtures.h"
#include "support/TestEnv.h"

namespace {

// A layout in a custom order, with a channel map from the library's allocator, as a decoder
// gives it for a source with its own channel map.
bool MakeCustomLayout(CChannelLayout& layout, int channels)
{
    AVChannelLayout* l = layout.get();
    l->u.map = (AVChannelCustom*)av_calloc(channels, sizeof(AVChannelCustom));
    if (!l->u.map)
        return false;
    l->order = AV_CHANNEL_ORDER_CUSTOM;
    l->nb_channels = channels;
    for (int i = 0; i < channels; ++i)
        l->u.map[i].id = (AVChannel)(AV_CHAN_FRONT_LEFT + i);
    return true;
}

} // namespace

TEST(FfmpegHolders, AFailedOpenLeavesNothingToFreeAndAGoodOneKeepsItsContext)
{
    TestEnv env;
    const MovieFixtures& movies = TestMovies();
    ASSERT_FALSE(movies.avi.empty());

    // A context made beforehand is freed when the open fails.
    AvInputPtr input(avformat_alloc_context());
    ASSERT_TRUE(input);
    std::string why;
    EXPECT_LT(OpenInputFile(input, env.Root() + "/missing.avi", why), 0);
    EXPECT_FALSE(input);

    EXPECT_EQ(OpenInputFile(input, movies.avi, why), 0) << why;
    ASSERT_TRUE(input);
    EXPECT_EQ(avformat_find_stream_info(input.get(), nullptr), 0);
    EXPECT_GE(input->nb_streams, 2u);
}

TEST(FfmpegHolders, AMovedChannelLayoutKeepsItsMapWithOneOwner)
{
    // Custom orders are the layouts that own memory.
    CChannelLayout first;
    ASSERT_TRUE(MakeCustomLayout(first, 3));
    first.get()->u.map[2].id = AV_CHAN_LOW_FREQUENCY;

    CChannelLayout second(std::move(first));
    EXPECT_EQ(first.get()->nb_channels, 0);
    ASSERT_EQ(second.get()->nb_channels, 3);

    // Moved over a layout with a map of its own: that map goes, the moved one stays.
    CChannelLayout third;
    ASSERT_TRUE(MakeCustomLayout(third, 2));
    third = std::move(second);
    EXPECT_EQ(second.get()->nb_channels, 0);
    ASSERT_EQ(third.get()->nb_channels, 3);
    EXPECT_EQ(third.get()->u.map[2].id, AV_CHAN_LOW_FREQUENCY);
}

// A pipe put where a movie was keeps a reader's open waiting for a writer: every reader of
// movies refuses it at once, the title-stream probe among them.
TEST(FfmpegHolders, MovieReadersRefuseAPipeWithoutWaitingForIt)
{
    TestEnv env;
    const MovieFixtures& movies = TestMovies();
    ASSERT_FALSE(movies.dvdMpeg.empty());
    const std::string pipe = env.Root() + "/holiday.mpg";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    struct Case {
        const char* reader;
        std::function<void()> read;
    } cases[] = {
        {"title streams",
         [&] {
             const TitleStreams t = ProbeTitleStreams(pipe);
             EXPECT_FALSE(t.opened);
         }},
        {"demuxer",
         [&] {
             AvInputPtr input;
             std::string why;
             EXPECT_LT(OpenInputFile(input, pipe, why), 0);
             EXPECT_EQ(why, "it is a pipe, not a file");
             EXPECT_FALSE(input);
         }},
        {"probe", [&] { EXPECT_EQ(CVideoEdit().Probe(pipe).error, "it is a pipe, not a file"); }},
        {"frame grab", [&] { EXPECT_FALSE(CVideoEdit().GrabFrameToBmp(pipe, 0, env.Root() + "/frame.bmp")); }},
        {"conversion",
         [&] {
             std::string target = env.Root() + "/(OmbrelFixedDVD)holiday.mpg", cause;
             DvdConversionOptions options;
             options.traceFolder = env.Root();
             EXPECT_FALSE(ConvertToDvdMpeg(nullptr, pipe, target, options, &cause));
             EXPECT_EQ(cause, "Can not open the movie " + pipe + ": it is a pipe, not a file");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reader);
        CLateWriter writer(pipe);
        c.read();
        EXPECT_FALSE(writer.Came()) << "the reader waited for the pipe's writer";
    }

    // A movie held open is the very file the library later opens, whatever is put at its
    // path meanwhile.
    const std::string movie = env.Root() + "/movie.mpg";
    std::filesystem::copy_file(movies.dvdMpeg, movie);
    CHeldRegularFile held;
    std::string why;
    ASSERT_TRUE(held.Open(movie, why)) << why;
    std::filesystem::remove(movie);
    ASSERT_EQ(mkfifo(movie.c_str(), 0600), 0);
    AvInputPtr input;
    ASSERT_EQ(OpenInputFile(input, held.Path(), why), 0) << why;
    EXPECT_EQ(avformat_find_stream_info(input.get(), nullptr), 0);
    EXPECT_GE(input->nb_streams, 1u);
    EXPECT_FALSE(held.Open(pipe, why));
    EXPECT_EQ(held.Path(), "");
}
