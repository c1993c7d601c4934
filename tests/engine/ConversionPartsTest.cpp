// Where a long title is cut into parts decoded on their own.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "engine/conversion/ConversionEncoderPool.h"
#include "engine/conversion/ConversionParts.h"
#include "engine/conversion/ConversionTrace.h"
#include "engine/conversion/ConversionVideo.h"
#include "support/TestEnv.h"

TEST(ConversionParts, PartsBeginAtStretchesAfterKeyPicturesAndLastLongEnough)
{
    struct Case {
        const char* name;
        std::vector<int64_t> keys;
        int64_t frames;
        std::vector<int64_t> begins; // of every part, the last one open-ended
    };
    // Stretches of 45 frames, 8 frames of warm-up before each, parts of 150 frames at least.
    const Case cases[] = {
        {"no index", {}, 1000, {0}},
        // A key picture at 250 may show 8 frames late, then 8 frames warm up: 266, the
        // stretch from 270.
        {"keys every 10 s", {250, 500, 750}, 1000, {0, 270, 540, 810}},
        // Every 2 s: the first key at least 150 frames on from the part before.
        {"keys every 2 s", {50, 100, 150, 200, 250, 300, 350, 400, 450, 500}, 600, {0, 180, 360}},
        // A key exactly where the warm-up would begin a stretch: the next stretch.
        {"key on a boundary", {164, 300}, 400, {0, 180}},
        // The part after the last boundary would be shorter than 150 frames.
        {"short tail", {250, 500}, 600, {0, 270}},
        {"too short for two", {100}, 280, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<ConversionPart> parts = PlanConversionParts(c.keys, c.frames, 45, 8, 150);
        std::vector<int64_t> begins;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            begins.push_back(parts[i].begin);
            EXPECT_EQ(parts[i].end, i + 1 < parts.size() ? parts[i + 1].begin : INT64_MAX);
        }
        EXPECT_EQ(begins, c.begins);
    }
}

namespace {

// A part's pictures: black DVD frames numbered by their time.
bool Feed(CSegmentedVideoEncoder& encoder, CSegmentedVideoEncoder::Feed& feed, int64_t from, int64_t to,
          CDvdFramePool& frames)
{
    AvFramePtr black = NewBlackDvdFrame(frames);
    if (!black)
        return false;
    const int64_t warmUp = std::max<int64_t>(0, from - encoder.WarmUpFrames());
    if (warmUp < from && !encoder.Prime(feed, black.get(), warmUp, from - warmUp))
        return false;
    for (int64_t frame = from; frame < to; ++frame)
        if (!encoder.Add(feed, black.get(), frame, 1))
            return false;
    encoder.CloseFeed(feed);
    return true;
}

} // namespace

// Parts reach the encoders in any order: one may begin after every stretch before it is
// written out, and a part before it may come later still; the stream holds every frame once,
// in order.
TEST(ConversionParts, PartsThatBeginAfterEveryStretchIsWrittenStillJoinInOrder)
{
    TestEnv env;
    CConversionTrace trace(env.Root() + "/mcltrace.txt");
    CConversionVideo video(trace);
    DvdVideoSettings settings;
    settings.titleFrames = 135;
    // No decoders here: the budget holds the waiting pictures alone.
    auto pool = std::make_shared<CEncoderPool>(3, 64, 0);
    ASSERT_TRUE(video.Open(settings, pool));
    std::unique_ptr<CSegmentedVideoEncoder> encoder = video.StartEncoders();
    ASSERT_EQ(encoder->SegmentFrames(), 45);

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int64_t> times;
    std::string error;
    std::thread taker([&] {
        AvPacketPtr packet;
        while (encoder->Next(packet, error)) {
            std::lock_guard<std::mutex> lock(mutex);
            times.push_back(packet->pts);
            changed.notify_all();
        }
    });
    // The first stretch, written out whole before the others come.
    ASSERT_TRUE(Feed(*encoder, *encoder->NewFeed(), 0, 45, pool->Frames()));
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return times.size() == 45; }));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // taken out by now
    // The third stretch's part, then the second's.
    CSegmentedVideoEncoder::Feed* second = encoder->NewFeed();
    ASSERT_TRUE(Feed(*encoder, *encoder->NewFeed(), 90, 135, pool->Frames()));
    ASSERT_TRUE(Feed(*encoder, *second, 45, 90, pool->Frames()));
    encoder->Close();
    taker.join();
    EXPECT_EQ(error, "");
    ASSERT_EQ(times.size(), 135u);
    for (std::size_t i = 0; i < times.size(); ++i)
        EXPECT_EQ(times[i], (int64_t)i);
}
