/*
 * Scales decoded pictures on several threads while keeping them and the sound packets in the order
 * they were pushed. A push appends to m_items, which fixes the order, and a picture pushed for the
 * first time with something to scale also goes to m_toScale. The scaler threads empty that queue
 * and may finish out of order; Pop looks at the front of m_items alone and waits until it is done.
 * One mutex guards the queues, the counts and each picture's state. Close lets the waiting work
 * drain, while Abort drops it.
 */
#include "engine/conversion/ConversionPipeline.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "engine/conversion/ConversionFormat.h"
#include "engine/conversion/ConversionTrace.h"

namespace {
// Sound packets are small; this only bounds a source whose sound runs far ahead.
constexpr std::size_t kMaxItems = 512;
}

// Keeps the scaling context from picture to picture and builds a new one when the source's size,
// format, range or matrix changes.
bool CPictureScaler::SetUp(const AVFrame* source, std::string& error)
{
    // Full-range (JPEG-style) sources and HD matrices become studio-range BT.601.
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get((AVPixelFormat)source->format);
    const bool rgb = desc && (desc->flags & AV_PIX_FMT_FLAG_RGB);
    const int range = source->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
    // A source that names no matrix is judged by its height: 1280x720 counts as BT.709, 720x576 as
    // BT.601.
    const int space = (source->colorspace == AVCOL_SPC_BT709 ||
                       (source->colorspace == AVCOL_SPC_UNSPECIFIED && source->height >= 720))
                          ? SWS_CS_ITU709
                          : SWS_CS_ITU601;
    // m_sws has to be tested too: after a failed set-up it is empty while the fields still
    // describe the source before.
    if (m_sws && m_width == source->width && m_height == source->height && m_format == source->format &&
        m_range == range && m_space == space)
        return true;
    m_sws.reset(sws_getContext(source->width, source->height, (AVPixelFormat)source->format, m_fit.width,
                               m_fit.height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!m_sws) {
        const char* name = av_get_pix_fmt_name((AVPixelFormat)source->format);
        error = "cannot scale " + std::to_string(source->width) + "x" + std::to_string(source->height) +
                " " + (name ? name : "unknown") + " pictures";
        return false;
    }
    // The target range 0 is studio range; brightness stays at 0, and contrast and saturation at
    // 1.0, which is 1 << 16 in 16.16 fixed point.
    if (!rgb && (range || space != SWS_CS_ITU601))
        sws_setColorspaceDetails(m_sws.get(), sws_getCoefficients(space), range, sws_getCoefficients(SWS_CS_ITU601),
                                 0, 0, 1 << 16, 1 << 16);
    m_width = source->width;
    m_height = source->height;
    m_format = source->format;
    m_range = range;
    m_space = space;
    return true;
}

bool CPictureScaler::FillsTheFrameAsItIs(const AVFrame* source) const
{
    // Already a full PAL frame in the encoder's format and studio-range BT.601 colours.
    return m_fit.x == 0 && m_fit.y == 0 && m_fit.width == kDvdWidth && m_fit.height == kDvdHeight &&
           source->width == kDvdWidth && source->height == kDvdHeight && source->format == AV_PIX_FMT_YUV420P &&
           source->color_range != AVCOL_RANGE_JPEG &&
           (source->colorspace == AVCOL_SPC_UNSPECIFIED || source->colorspace == AVCOL_SPC_BT470BG ||
            source->colorspace == AVCOL_SPC_SMPTE170M);
}

AvFramePtr CPictureScaler::Scale(const AVFrame* source, std::string& error)
{
    if (FillsTheFrameAsItIs(source)) {
        // The new reference shares its pixels with the decoder's picture, so no pool frame is used
        // and nobody may write to it.
        AvFramePtr same = CloneFrame(source);
        if (!same)
            error = "out of memory";
        return same;
    }
    if (!SetUp(source, error))
        return nullptr;
    AvFramePtr out = m_frames.Take();
    if (!out) {
        error = "out of memory";
        return nullptr;
    }
    // Black only where the picture does not go: the bars. The scaler writes every pixel of
    // the picture's area, so whatever a reused frame held there is gone.
    const int top = m_fit.y, bottom = m_fit.y + m_fit.height, left = m_fit.x, right = m_fit.x + m_fit.width;
    for (int plane = 0; plane < 3; ++plane) {
        // The two chroma planes of YUV 4:2:0 are half as wide and half as high. With a picture
        // area at y 72 and 432 high, luma rows 0-71 and 504-575 are bars, and chroma rows 0-35 and
        // 252-287.
        const int shift = plane ? 1 : 0;
        const uint8_t black = plane ? 128 : 16;
        const int w = kDvdWidth >> shift, h = kDvdHeight >> shift;
        for (int y = 0; y < h; ++y) {
            uint8_t* row = out->data[plane] + y * out->linesize[plane];
            if (y < top >> shift || y >= bottom >> shift) {
                std::memset(row, black, w);
            } else {
                std::memset(row, black, left >> shift);
                std::memset(row + (right >> shift), black, w - (right >> shift));
            }
        }
    }
    uint8_t* dst[4] = {
        out->data[0] + m_fit.y * out->linesize[0] + m_fit.x,
        out->data[1] + (m_fit.y / 2) * out->linesize[1] + m_fit.x / 2,
        out->data[2] + (m_fit.y / 2) * out->linesize[2] + m_fit.x / 2,
        nullptr,
    };
    int rc = sws_scale(m_sws.get(), source->data, source->linesize, 0, source->height, dst, out->linesize);
    if (rc <= 0) {
        error = "scaling a picture failed: " + AvErrorText(rc);
        out.reset();
    }
    return out;
}

// Adds a reference without copying pixels. A failure is kept in m_error and comes out of Pop when
// the picture's turn arrives.
CConversionPicture::CConversionPicture(const AVFrame* source)
{
    if (source) {
        m_source.reset(av_frame_alloc());
        if (m_source && av_frame_ref(m_source.get(), source) < 0)
            m_source.reset();
        if (!m_source)
            m_error = "out of memory";
    }
}

CConversionPipeline::CConversionPipeline(const ConversionPictureFit& fit, int scalers, std::size_t maxPictures,
                                         CDvdFramePool& frames)
    : m_fit(fit), m_maxPictures(maxPictures < 1 ? 1 : maxPictures), m_frames(frames)
{
    // The threads use the mutex, conditions and queues at once, so m_scalers must stay the last
    // member declared: the others are then constructed before it.
    for (int i = 0; i < (scalers < 1 ? 1 : scalers); ++i)
        m_scalers.emplace_back(&CConversionPipeline::ScalerThread, this);
}

CConversionPipeline::~CConversionPipeline()
{
    // Without the abort, idle scalers would sleep on and the joins would never return. Whoever
    // wants the waiting items must Close and Pop them all first.
    Abort();
    for (std::thread& t : m_scalers)
        t.join();
}

bool CConversionPipeline::PushPicture(const std::shared_ptr<CConversionPicture>& picture, int64_t firstSlot,
                                      int64_t slots)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Each push counts against m_maxPictures, even a further one of the same picture.
    m_roomChanged.wait(lock, [&] { return m_aborted || (m_pictureItems < m_maxPictures && m_items.size() < kMaxItems); });
    if (m_aborted)
        return false;
    // A picture pushed again for later slots is scaled once; its items share the one DVD frame.
    if (!picture->m_scheduled) {
        picture->m_scheduled = true;
        if (picture->m_source && picture->m_error.empty()) {
            m_toScale.push_back(picture);
            m_workChanged.notify_one();
        } else {
            // Black, or a picture that could not even be kept: ready at once.
            if (picture->m_error.empty() && !(picture->m_frame = NewBlackDvdFrame(m_frames)))
                picture->m_error = "out of memory";
            picture->m_done = true;
        }
    }
    m_items.push_back({picture, firstSlot, slots, nullptr});
    ++m_pictureItems;
    m_readyChanged.notify_one();
    return true;
}

bool CConversionPipeline::PushPacket(AvPacketPtr packet)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Sound is held to kMaxItems only, so packets still get in when the pictures have reached
    // their own limit.
    m_roomChanged.wait(lock, [&] { return m_aborted || m_items.size() < kMaxItems; });
    if (m_aborted)
        return false;
    m_items.push_back({nullptr, 0, 0, std::move(packet)});
    m_readyChanged.notify_one();
    return true;
}

// The scalers still finish what is in m_toScale, and Pop returns false only after the last item.
void CConversionPipeline::Close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = true;
    WakeAll();
}

bool CConversionPipeline::Pop(Item& item, const AVFrame** frame, std::string& error)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_readyChanged.wait(lock, [&] {
        if (m_aborted)
            return true;
        if (m_items.empty())
            return m_closed;
        const Item& front = m_items.front();
        // A packet behind an unfinished picture waits with it, which keeps the order.
        return !front.picture || front.picture->m_done;
    });
    // Here error is left untouched, so the caller can tell the end or an abort from a failed
    // picture.
    if (m_aborted || m_items.empty())
        return false;
    // The frame handed out is a plain pointer into the picture, valid as long as the caller keeps
    // item or another reference to that picture.
    item = std::move(m_items.front());
    m_items.pop_front();
    *frame = nullptr;
    if (item.picture) {
        --m_pictureItems;
        if (!item.picture->m_error.empty()) {
            error = item.picture->m_error;
            return false;
        }
        *frame = item.picture->m_frame.get();
    }
    m_roomChanged.notify_one();
    return true;
}

void CConversionPipeline::Abort()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Set under the lock, so a thread about to wait cannot miss it. Nothing resets it: later
    // pushes and pops return false.
    m_aborted = true;
    m_items.clear();
    m_toScale.clear();
    m_pictureItems = 0;
    WakeAll();
}

void CConversionPipeline::WakeAll()
{
    m_roomChanged.notify_all();
    m_workChanged.notify_all();
    m_readyChanged.notify_all();
}

bool CConversionPipeline::Aborted()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_aborted;
}

void CConversionPipeline::ScalerThread()
{
    // Each thread has a scaler of its own because a swscale context cannot serve two pictures at
    // once.
    CPictureScaler scaler(m_fit, m_frames);
    for (;;) {
        std::shared_ptr<CConversionPicture> picture;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_workChanged.wait(lock, [&] { return m_aborted || m_closed || !m_toScale.empty(); });
            // After Close the thread leaves only once the queue is empty.
            if (m_aborted || m_toScale.empty())
                return;
            picture = m_toScale.front();
            m_toScale.pop_front();
        }
        std::string error;
        // Runs without the lock, so pictures scale in parallel; once scheduled, a picture's source
        // is touched by this thread alone.
        AvFramePtr frame = scaler.Scale(picture->m_source.get(), error);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            picture->m_error = frame ? std::string() : error;
            picture->m_frame = std::move(frame);
            // Set under the same lock as the frame and the error, so Pop never sees a done picture
            // without its result.
            picture->m_done = true;
            picture->m_source.reset(); // no longer needed: return it to the decoder
            m_readyChanged.notify_one();
        }
    }
}
