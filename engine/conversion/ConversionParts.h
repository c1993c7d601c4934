// A long title decoded in parts: each part's pictures come from a decoder of its own that
// starts at a key picture before the part, so that several decoders feed the title's
// encoders at once. Which source picture shows in which output slot follows from the
// pictures' times alone, so the parts join exactly: every picture once, in order.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/conversion/ConversionGeometry.h"
#include "engine/conversion/ConversionPipeline.h"
#include "engine/conversion/ConversionSegments.h"
#include "engine/conversion/ConversionSource.h"

class CConversionTrace;
class CConversionVideo;

// Output slots [begin, end) of a title; the last part's end is open (INT64_MAX).
struct ConversionPart {
    int64_t begin = 0;
    int64_t end = INT64_MAX;
};

// The parts of a title of titleFrames output slots whose key pictures show from keySlots (in
// order): each part but the first begins at a stretch boundary (segmentFrames) a little after
// a key picture, far enough after it for the warm-up frames before the part and for a key
// picture shown a few frames after its index time, and each lasts at least leastFrames. One
// part (the whole title) when there is no such key picture.
std::vector<ConversionPart> PlanConversionParts(const std::vector<int64_t>& keySlots, int64_t titleFrames,
                                                int64_t segmentFrames, int64_t warmUpFrames, int64_t leastFrames);

// Decodes parts of a title, one after the other, and hands their pictures on the DVD frame to
// the title's encoders, each part through a feed of its own.
class CConversionPartDecoder : private CDecodedFrameSink {
public:
    // decoderShare and memory as for CConversionSource; scalers: threads that put its
    // pictures on the DVD frame, taken from memory's frames.
    CConversionPartDecoder(CConversionTrace& trace, const CConversionVideo& video, CSegmentedVideoEncoder& encoder,
                           const ConversionPictureFit& fit, int decoderShare, int scalers,
                           std::shared_ptr<CEncoderPool> memory);
    ~CConversionPartDecoder();
    CConversionPartDecoder(const CConversionPartDecoder&) = delete;
    CConversionPartDecoder& operator=(const CConversionPartDecoder&) = delete;

    // Opens the movie's pictures as the title's own reader has them. False with the reason in
    // the trace.
    bool Open(const std::string& path, DvdFrameShape frame);
    // Decodes the part and hands over its frames; the last part's pictures up to the movie's
    // end, its feed left open for Finish. False on a failure (the reason in the trace) or
    // once stop is set.
    bool Run(const ConversionPart& part, const std::atomic<bool>& stop);
    // The last part: its last picture shows up to endSlot, then its feed is closed.
    bool Finish(int64_t endSlot);
    // Once its parts are read: its decoder goes, and its share of the budget.
    void CloseDecoder() { m_source.CloseDecoders(); }

    // Where the last part's pictures end, and the slots handed over so far.
    int64_t PicturesEndSlot() const { return m_source.PicturesEndSlot(); }
    int64_t NextSlot() const { return m_nextSlot; }
    const StreamCounts& Counts() { return m_source.VideoCounts(); }

private:
    bool OnVideoFrame(AVFrame* frame) override;
    bool OnAudioFrame(AVFrame*) override { return true; }
    bool EmitUntil(int64_t slot);
    bool ReadFrom(int64_t slot, const std::atomic<bool>& stop);
    // The part's pictures, scaled in order, to its feed; then the end of the part.
    void DispatchThread();
    bool EndPart();

    CConversionTrace& m_trace;
    const CConversionVideo& m_video;
    CSegmentedVideoEncoder& m_encoder;
    std::shared_ptr<CEncoderPool> m_memory;
    CConversionSource m_source;
    ConversionPictureFit m_fit;
    int m_scalers;
    std::unique_ptr<CConversionPipeline> m_pipeline;
    std::thread m_dispatcher;
    std::atomic<bool> m_dispatchFailed{false};

    ConversionPart m_part;
    CSegmentedVideoEncoder::Feed* m_feed = nullptr;
    int64_t m_primeStart = 0;   // the first frame handed over: warm-up before the part
    int64_t m_nextSlot = 0;
    std::shared_ptr<CConversionPicture> m_current; // the picture now showing
    bool m_late = false;        // the reading began after the part's first frame
    bool m_reached = false;     // the part's end is reached
    bool m_failed = false;
};
