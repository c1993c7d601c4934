// The MPEG-2 video of a converted title: its encoders' settings (720x576 at 25 fps, 4:3 or
// 16:9, DVD rates, GOPs of 15 without B-pictures, interlaced where the source is) and how
// many encoders make its stretches at once.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/ConversionGeometry.h"
#include "engine/DiscVideoRate.h"
#include "engine/ConversionSegments.h"
#include "engine/FfmpegHolders.h"

class CConversionTrace;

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

    // Chooses how many encoders work at once and opens the one that describes the stream;
    // false with the reason in the trace.
    bool Open(const DvdVideoSettings& settings);
    // The stream's size, rate, aspect and time base, for the program stream.
    const AVCodecContext* Description() const { return m_description.get(); }
    // The encoders of the title's stretches, started.
    std::unique_ptr<CSegmentedVideoEncoder> StartEncoders() const;

private:
    CConversionTrace& m_trace;
    DvdVideoSettings m_settings;
    AvCodecContextPtr m_description;
    int m_encoders = 1;
    int64_t m_segmentFrames = 0;
};
