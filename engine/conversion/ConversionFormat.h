// The format of every converted title: PAL, like the menus, with 48 kHz sound; the video's
// peak rate and buffer are the DVD's.
#pragma once

#include <cstdint>

constexpr int kDvdWidth = 720;
constexpr int kDvdHeight = 576;
constexpr int kDvdFps = 25;
constexpr int kDvdSampleRate = 48000;
constexpr int kDvdSamplesPerFrame = kDvdSampleRate / kDvdFps;
constexpr std::int64_t kDvdVideoMaxRate = 9000000; // leaves room for audio within the 10.08 Mbit/s mux
constexpr int kDvdVbvBufferBits = 1835008;         // 224 KiB
constexpr std::int64_t kDvdAudioBitRate = 192000; // AC-3 stereo: full quality for two channels
