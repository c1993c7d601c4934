// The memory of a job's conversions: DVD frames from a pool that hands the same buffers out
// again and keeps none past the job, and a budget that counts the decoders' pictures.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

#include "engine/conversion/ConversionDecoder.h"
#include "engine/conversion/ConversionEncoderPool.h"
#include "engine/conversion/ConversionTrace.h"
#include "engine/conversion/ConversionVideo.h"
#include "engine/conversion/DvdFramePool.h"
#include "engine/conversion/MovieConversion.h"
#include "support/MovieCache.h"
#include "support/TestEnv.h"

namespace {

TEST(DvdFramePool, ABufferGivenBackIsTheOneTakenNext)
{
    CDvdFramePool pool;
    const auto counts = pool.BufferCounts();
    AvFramePtr first = pool.Take();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->format, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(first->width, 720);
    EXPECT_EQ(first->height, 576);
    // Every plane lies inside the one buffer.
    const uint8_t* start = first->buf[0]->data;
    const uint8_t* end = start + first->buf[0]->size;
    for (int plane = 0; plane < 3; ++plane) {
        const int rows = plane ? 288 : 576, width = plane ? 360 : 720;
        ASSERT_GE(first->linesize[plane], width);
        EXPECT_GE(first->data[plane], start);
        EXPECT_LE(first->data[plane] + (rows - 1) * first->linesize[plane] + width, end);
    }
    const uint8_t* firstPixels = first->data[0];

    // A copy of the frame keeps its buffer taken: the next frame gets another.
    AvFramePtr copy = CloneFrame(first.get());
    first.reset();
    EXPECT_EQ(counts->taken.load(), 1u);
    AvFramePtr second = pool.Take();
    ASSERT_TRUE(second);
    EXPECT_NE(second->data[0], firstPixels);
    EXPECT_EQ(counts->made.load(), 2u);
    // Once the last copy is gone, the buffer is handed out again, and no new one is made.
    copy.reset();
    EXPECT_EQ(counts->taken.load(), 1u);
    AvFramePtr third = pool.Take();
    ASSERT_TRUE(third);
    EXPECT_EQ(third->data[0], firstPixels);
    EXPECT_EQ(counts->made.load(), 2u);
    EXPECT_EQ(counts->taken.load(), 2u);
}

TEST(DvdFramePool, NoBufferOutlivesThePoolAndItsFrames)
{
    auto pool = std::make_unique<CDvdFramePool>();
    const auto counts = pool->BufferCounts();
    AvFramePtr kept = pool->Take();
    AvFramePtr black = NewBlackDvdFrame(*pool);
    ASSERT_TRUE(kept && black);
    EXPECT_EQ(black->data[0][0], 16);
    EXPECT_EQ(black->data[1][359], 128);
    black.reset();
    EXPECT_EQ(counts->alive.load(), 2u); // the pool keeps the one given back
    pool.reset();
    // A frame held past the pool's end stays whole until it goes.
    std::memset(kept->data[0], 200, 720);
    EXPECT_EQ(kept->data[0][719], 200);
    EXPECT_EQ(counts->alive.load(), 1u);
    kept.reset();
    EXPECT_EQ(counts->alive.load(), 0u);
    EXPECT_EQ(counts->taken.load(), 0u);
}

// A movie opened for reading, with its video stream.
struct OpenMovie {
    AvInputPtr in;
    int video = -1;
};

OpenMovie Open(const std::string& path)
{
    OpenMovie movie;
    std::string why;
    if (OpenInputFile(movie.in, path, why) < 0 || avformat_find_stream_info(movie.in.get(), nullptr) < 0)
        return OpenMovie();
    movie.video = av_find_best_stream(movie.in.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    return movie;
}

// Decodes every picture of the movie's video stream; the number decoded.
int DecodeAll(OpenMovie& movie, AVCodecContext* decoder)
{
    AvPacketPtr packet(av_packet_alloc());
    AvFramePtr frame(av_frame_alloc());
    int pictures = 0;
    auto receive = [&] {
        while (avcodec_receive_frame(decoder, frame.get()) == 0) {
            ++pictures;
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(movie.in.get(), packet.get()) >= 0) {
        if (packet->stream_index == movie.video && avcodec_send_packet(decoder, packet.get()) >= 0)
            receive();
        av_packet_unref(packet.get());
    }
    avcodec_send_packet(decoder, nullptr);
    receive();
    return pictures;
}

class ConversionBudget : public ::testing::Test {
protected:
    static std::string HdMovie(const TestEnv& env)
    {
        const std::string path = env.Root() + "/hd.mkv";
        EXPECT_TRUE(MakeMovie("-f lavfi -i testsrc2=size=1280x720:rate=25 -t 2 -c:v libx264 -preset ultrafast", path));
        return path;
    }
};

TEST_F(ConversionBudget, CountsADecodersPicturesWhileItIsOpen)
{
    TestEnv env;
    ASSERT_EQ(chdir(env.Root().c_str()), 0);
    OpenMovie movie = Open(HdMovie(env));
    ASSERT_TRUE(movie.in);
    ASSERT_GE(movie.video, 0);
    const AVCodecParameters* stream = movie.in->streams[movie.video]->codecpar;
    auto pool = std::make_shared<CEncoderPool>(2, 16, 256u << 20);
    CConversionTrace trace(env.Root() + "/trace.txt");
    const std::size_t room = pool->DecoderRoom();
    EXPECT_EQ(room, 256u << 20);
    {
        CConversionDecoder decoder;
        ASSERT_TRUE(OpenConversionDecoder(movie.in.get(), movie.video, 1, pool, trace, decoder));
        // Before it decodes anything: its estimate, from its size and threads.
        const std::size_t estimate = EstimatedDecoderBytes(stream, decoder.get()->thread_count);
        EXPECT_GE(estimate, 1280u * 720 * 3 / 2 * 2);
        EXPECT_EQ(decoder.ChargedBytes(), estimate);
        EXPECT_EQ(pool->DecoderBytes(), estimate);
        EXPECT_EQ(pool->DecoderRoom(), room - estimate);
        // Decoded: at least what its buffers take.
        EXPECT_EQ(DecodeAll(movie, decoder.get()), 50);
        EXPECT_GE(decoder.ChargedBytes(), estimate);
        EXPECT_EQ(pool->DecoderBytes(), decoder.ChargedBytes());
    }
    EXPECT_EQ(pool->DecoderBytes(), 0u);
    EXPECT_EQ(pool->DecoderRoom(), room);
}

TEST_F(ConversionBudget, ADecoderGetsTheThreadsItsRoomHoldsAndWaitsWhenThereIsNone)
{
    TestEnv env;
    ASSERT_EQ(chdir(env.Root().c_str()), 0);
    const std::string path = HdMovie(env);
    OpenMovie first = Open(path), second = Open(path), third = Open(path);
    ASSERT_TRUE(first.in && second.in && third.in);
    const AVCodecParameters* stream = first.in->streams[first.video]->codecpar;
    const int hardware = (int)std::max(1u, std::thread::hardware_concurrency());
    CConversionTrace trace(env.Root() + "/trace.txt");
    const std::size_t one = EstimatedDecoderBytes(stream, 1), two = EstimatedDecoderBytes(stream, 2);

    // Another movie's decoder takes part of the room: what is left holds two threads.
    auto pool = std::make_shared<CEncoderPool>(2, 16, one + two);
    pool->ChargeDecoders((std::ptrdiff_t)one);
    CConversionDecoder a, b;
    ASSERT_TRUE(OpenConversionDecoder(first.in.get(), first.video, 1, pool, trace, a));
    EXPECT_EQ(a.get()->thread_count, std::min(hardware, 2));
    EXPECT_EQ(a.ChargedBytes(), EstimatedDecoderBytes(stream, a.get()->thread_count));

    // No room left: the next one waits until a decoder closes.
    auto opened = std::async(std::launch::async, [&] {
        return OpenConversionDecoder(second.in.get(), second.video, 1, pool, trace, b);
    });
    EXPECT_EQ(opened.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    EXPECT_EQ(pool->DecoderBytes(), one + a.ChargedBytes());
    a.Close();
    ASSERT_EQ(opened.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_TRUE(opened.get());
    EXPECT_EQ(b.get()->thread_count, std::min(hardware, 2));
    EXPECT_EQ(pool->DecoderBytes(), one + b.ChargedBytes());

    // One that must not wait opens at once beside it, with one thread, over the budget.
    CConversionDecoder extra;
    ASSERT_TRUE(OpenConversionDecoder(third.in.get(), third.video, 1, pool, trace, extra, false));
    EXPECT_EQ(extra.get()->thread_count, 1);
    EXPECT_EQ(extra.ChargedBytes(), one);
    EXPECT_EQ(pool->DecoderRoom(), 0u);
    extra.Close();
    b.Close();
    pool->ChargeDecoders(-(std::ptrdiff_t)one);
    EXPECT_EQ(pool->DecoderBytes(), 0u);

    // Alone, a decoder has its threads whatever the budget: nothing else waits on its room.
    auto tight = std::make_shared<CEncoderPool>(2, 16, 1);
    CConversionDecoder alone;
    ASSERT_TRUE(OpenConversionDecoder(first.in.get(), first.video, 1, tight, trace, alone));
    EXPECT_EQ(alone.get()->thread_count, std::min(hardware, 12));
}

// A conversion on the job's encoders takes its DVD frames from their pool, which hands the
// same few out again, and leaves none once the job's encoders are gone.
TEST_F(ConversionBudget, AJobsFramesAreReusedAndGoneAtItsEnd)
{
    TestEnv env;
    ASSERT_EQ(chdir(env.Root().c_str()), 0);
    const std::string source = env.Root() + "/pal.avi";
    ASSERT_TRUE(MakeMovie("-f lavfi -i testsrc2=size=720x480:rate=25 -t 20 -c:v mpeg4 -q:v 5", source));
    DvdConversionOptions options;
    options.traceFolder = env.Root();
    options.encoders = NewConversionEncoders();
    const auto counts = options.encoders->Frames().BufferCounts();
    std::string target = env.Root() + "/pal.mpg";
    ASSERT_TRUE(ConvertToDvdMpeg(nullptr, source, target, options));
    // 500 pictures were put onto DVD frames.
    EXPECT_GT(counts->made.load(), 0u);
    EXPECT_LT(counts->made.load(), 250u);
    EXPECT_EQ(counts->taken.load(), 0u);
    EXPECT_EQ(options.encoders->DecoderBytes(), 0u);
    options.encoders.reset();
    EXPECT_EQ(counts->alive.load(), 0u);
}

} // namespace
