// The owners of the FFmpeg libraries' objects free each object once, whichever way it goes:
// a context the library has already freed is not freed again, and a channel map that moves
// has one owner. A second free aborts this test program.
#include <gtest/gtest.h>

#include <utility>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
}

#include "engine/FfmpegHolders.h"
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

    // The library frees a context made beforehand when the open fails.
    AvInputPtr input(avformat_alloc_context());
    ASSERT_TRUE(input);
    EXPECT_LT(OpenInputFormat(input, ("file:" + env.Root() + "/missing.avi").c_str()), 0);
    EXPECT_FALSE(input);

    EXPECT_EQ(OpenInputFormat(input, ("file:" + movies.avi).c_str()), 0);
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
