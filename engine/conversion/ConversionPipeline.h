// The middle of a movie conversion: decoded pictures are put onto the 720x576 DVD frame by a
// few scaling threads, while the encoding side takes pictures and sound packets in the
// order the decoding thread handed them over.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/conversion/ConversionGeometry.h"
#include "engine/conversion/DvdFramePool.h"
#include "engine/movies/FfmpegHolders.h"

// Puts decoded pictures of any size and pixel format onto the DVD frame, inside the area
// given by the fit, with black around it, on frames of the pool. One per thread.
class CPictureScaler {
public:
    CPictureScaler(const ConversionPictureFit& fit, CDvdFramePool& frames) : m_fit(fit), m_frames(frames) {}
    CPictureScaler(const CPictureScaler&) = delete;
    CPictureScaler& operator=(const CPictureScaler&) = delete;

    // The picture on a new DVD frame; empty with the reason in error. A picture that is
    // already a whole DVD frame comes back as a new reference to itself, unscaled.
    AvFramePtr Scale(const AVFrame* source, std::string& error);

private:
    bool FillsTheFrameAsItIs(const AVFrame* source) const;
    bool SetUp(const AVFrame* source, std::string& error);

    ConversionPictureFit m_fit;
    CDvdFramePool& m_frames;
    SwsContextPtr m_sws;
    int m_width = 0, m_height = 0, m_format = -1, m_range = -1, m_space = -1;
};

// One source picture, shown in one or more output slots.
class CConversionPicture {
public:
    // Takes a new reference to the decoded picture; null source means black.
    explicit CConversionPicture(const AVFrame* source);
    CConversionPicture(const CConversionPicture&) = delete;
    CConversionPicture& operator=(const CConversionPicture&) = delete;

private:
    friend class CConversionPipeline;
    AvFramePtr m_source;
    AvFramePtr m_frame; // on the DVD frame, once scaled
    bool m_scheduled = false;
    bool m_done = false;
    std::string m_error;
};

class CConversionPipeline {
public:
    // What the encoding thread gets, in order: a picture for slots [firstSlot, firstSlot +
    // slots), or one encoded sound packet.
    struct Item {
        std::shared_ptr<CConversionPicture> picture;
        int64_t firstSlot = 0;
        int64_t slots = 0;
        AvPacketPtr packet;
    };

    // scalers: number of scaling threads; maxPictures: pictures waiting at most (memory);
    // frames: where the DVD frames come from, which must outlast the pipeline.
    CConversionPipeline(const ConversionPictureFit& fit, int scalers, std::size_t maxPictures,
                        CDvdFramePool& frames);
    ~CConversionPipeline();
    CConversionPipeline(const CConversionPipeline&) = delete;
    CConversionPipeline& operator=(const CConversionPipeline&) = delete;

    // Decoding side. Both wait while the pipeline is full; false once it was aborted.
    bool PushPicture(const std::shared_ptr<CConversionPicture>& picture, int64_t firstSlot, int64_t slots);
    bool PushPacket(AvPacketPtr packet);
    // No more items will come.
    void Close();

    // Encoding side: the next item once it is ready; for a picture, frame is its DVD frame
    // (shared, not to be changed). False when closed and drained, or aborted; error is set
    // when a picture could not be scaled.
    bool Pop(Item& item, const AVFrame** frame, std::string& error);

    // Stops everything and drops what is waiting; safe from any thread.
    void Abort();
    bool Aborted();

private:
    void ScalerThread();

    ConversionPictureFit m_fit;
    std::size_t m_maxPictures;
    CDvdFramePool& m_frames;
    void WakeAll();

    std::mutex m_mutex;
    std::condition_variable m_roomChanged;  // for the decoding side
    std::condition_variable m_workChanged;  // for the scalers
    std::condition_variable m_readyChanged; // for the encoding side
    std::deque<Item> m_items;
    std::deque<std::shared_ptr<CConversionPicture>> m_toScale;
    std::size_t m_pictureItems = 0;
    bool m_closed = false;
    bool m_aborted = false;
    std::vector<std::thread> m_scalers;
};
