// The decoders of a job's conversions, whose pictures count in the job's memory budget for
// as long as they are open: at first by an estimate from the pictures' size, the decoder's
// frame threads and the pictures its codec keeps for reference, then by the buffers it has
// taken, once those are more. Every decoder of a conversion opens through here.
#pragma once

#include <cstddef>
#include <memory>

#include "engine/movies/FfmpegHolders.h"

struct AVCodecParameters;
struct AVFormatContext;
class CConversionTrace;
class CEncoderPool;

class CConversionDecoder {
public:
    CConversionDecoder();
    // Closes the decoder, then gives its share of the budget back.
    ~CConversionDecoder();
    CConversionDecoder(const CConversionDecoder&) = delete;
    CConversionDecoder& operator=(const CConversionDecoder&) = delete;

    AVCodecContext* get() const { return m_context.get(); }
    explicit operator bool() const { return m_context != nullptr; }
    // What the decoder now takes of the budget (bytes).
    std::size_t ChargedBytes() const;
    void Close();

    // The budget's part of an open decoder; see ConversionDecoder.cpp.
    class CCharge;

private:
    friend bool OpenConversionDecoder(AVFormatContext* in, int index, int decoderShare,
                                      const std::shared_ptr<CEncoderPool>& memory, CConversionTrace& trace,
                                      CConversionDecoder& decoder, bool waitForRoom);
    std::unique_ptr<CCharge> m_charge; // outlives the context, whose buffers it counts
    AvCodecContextPtr m_context;
};

// Opens the decoder of stream index of in, counted in memory's budget when given. A picture
// decoder gets frame threads as the machine's cores allow, shared by decoderShare movies
// decoded at once, and no more than the decoders' room in the budget holds (at least one).
// When even one thread does not fit beside the open decoders, it waits until they close
// (they do once their movies are read), unless waitForRoom is false: a thread that holds an
// open decoder itself must not wait for room, and its further decoders open at once, with
// one thread, over the budget. False, with the reason in the trace, when it cannot be opened.
bool OpenConversionDecoder(AVFormatContext* in, int index, int decoderShare, const std::shared_ptr<CEncoderPool>& memory,
                           CConversionTrace& trace, CConversionDecoder& decoder, bool waitForRoom = true);

// The frame threads a picture decoder of the stream asks for when decoderShare decoders read
// at once: enough to keep the encoders fed without the memory of one per core on big
// machines, fewer for pictures beyond 1080p, a share of them when several decode at once.
int DecoderThreads(const AVCodecParameters* stream, int decoderShare);

// How many decoders of the stream (up to most, at least 1), each with its share of the
// threads beside decoderShare other readers, the room (bytes) holds.
int DecodersThatFit(const AVCodecParameters* stream, int decoderShare, int most, std::size_t room);

// What a picture decoder of that stream is expected to take with that many frame threads
// (bytes): its pictures in flight, the ones it keeps for reference and the one it gives out.
std::size_t EstimatedDecoderBytes(const AVCodecParameters* stream, int threads);
