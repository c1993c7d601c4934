// The MPEG-2 video of a converted title: its encoders' settings (720x576 at 25 fps, 4:3 or
// 16:9, DVD rates, GOPs of 15 without B-pictures, interlaced where the source is) and how
// many encoders make its stretches at once.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/conversion/ConversionGeometry.h"
#include "engine/conversion/DiscVideoRate.h"
#include "engine/conversion/ConversionSegments.h"
#include "engine/movies/FfmpegHolders.h"

class CConversionTrace;
class CEncoderPool;

// The encoders a job's conversions share: as many as the machine's cores allow (or
// OMBREL_CONVERSION_ENCODERS says), with the memory budget of the pictures waiting for them,
// and the parts of a long title decoded at once for them (OMBREL_CONVERSION_PARTS; 1: none).
std::shared_ptr<CEncoderPool> NewConversionEncoders();

struct DvdVideoSettings {
    ConversionPictureFit fit;   // its wide decides the title's aspect
    bool interlaced = false;
    bool topFieldFirst = false;
    int64_t bitRate = kUsualVideoRate;  // average bits a second
    int64_t titleFrames = 0;    // the frames the title is expected to have
};

class CConversionVideo {
public:
    explicit CConversionVideo(CConversionTrace& trace) : m_trace(trace) {}
    CConversionVideo(const CConversionVideo&) = delete;
    CConversionVideo& operator=(const CConversionVideo&) = delete;

    // Opens the one encoder that describes the stream; the stretches go to the encoders of
    // pool, or of a pool of the title's own when there is none. False with the reason in the
    // trace.
    bool Open(const DvdVideoSettings& settings, std::shared_ptr<CEncoderPool> pool = nullptr);
    // The stream's size, rate, aspect and time base, for the program stream.
    const AVCodecContext* Description() const { return m_description.get(); }
    // Readies a picture on the DVD frame for the encoders: the title's pixel shape and field
    // order, and none of the decoded picture's extras.
    void PrepareForEncoder(AVFrame* picture) const;
    // Parts of a long title decoded at once for these encoders.
    int PartsAtOnce() const;
    // The encoders of the title's stretches, started.
    std::unique_ptr<CSegmentedVideoEncoder> StartEncoders() const;

private:
    CConversionTrace& m_trace;
    DvdVideoSettings m_settings;
    AvCodecContextPtr m_description;
    std::shared_ptr<CEncoderPool> m_pool;
    int m_encoders = 1;
    int64_t m_segmentFrames = 0;
};
