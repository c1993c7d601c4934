// When each picture of a movie shows in a converted title: the title's frames are output slots
// of 1/25 s, and a source picture's time is counted in its stream's own ticks. All of it is
// whole-number arithmetic, so that a picture lying exactly between two slots (every second one
// at 50 fps) always goes the same way.
#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/rational.h>
}

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVStream;

// The source's start (microseconds, as the container states it) in ticks of a stream whose
// own first time is streamStart (AV_NOPTS_VALUE when unknown): that time itself when it is the
// source's start, so that the stream's pictures keep their exact places.
int64_t StreamZero(int64_t startUs, int64_t streamStart, AVRational timeBase);

// The output slot nearest the time ts (ticks of timeBase) after zero; a time half-way between
// two slots belongs to the later one. Negative before the start.
int64_t OutputSlot(int64_t ts, int64_t zero, AVRational timeBase);

// Ticks one picture lasts: the packet's own duration when it has one, else one frame at the
// stream's rate, else one output slot. Never less than one tick.
int64_t PictureTicks(int64_t packetDuration, AVRational frameRate, AVRational timeBase);

// Ticks by which a picture's time comes late out of a decoder that reorders B-pictures, when
// the stream states only when each picture is decoded (AVI): such a picture has no time of its
// own (picturePts unknown) and is given the decoding time of a later packet. Measured on the
// first picture out (its packet's time pictureDts against the first packet's firstDts), no more
// than the decoder's reordering (reordered pictures of pictureTicks each); 0 otherwise.
int64_t DecodingLag(int64_t picturePts, int64_t pictureDts, int64_t firstDts, int reordered, int64_t pictureTicks);

// DecodingLag of the first picture out of the stream's decoder, one picture lasting a frame at
// the stream's rate: the one measure the conversion and the thumbnail grab share, so that both
// show a picture at the same time.
int64_t FirstPictureDecodingLag(AVFormatContext* format, AVStream* stream, const AVCodecContext* decoder,
                                AVFrame* picture, int64_t firstDts);
