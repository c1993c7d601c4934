#include "engine/DiscVideoRate.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kAudioRate = 192000;      // the conversion's AC-3 stereo
constexpr double kPackBytes = 2048;
// Two navigation packs per group of 15 pictures, 25 pictures a second.
constexpr double kNavRate = 2 * kPackBytes * 8 * 25 / 15.0;
// Pack and packet headers take about 30 of each pack's 2048 bytes.
constexpr double kPackOverhead = kPackBytes / (kPackBytes - 30);
// The encoder's rate control lands near the average, not on it.
constexpr double kSafety = 1.02;

} // namespace

double ConvertedTitleBytes(double seconds, std::int64_t videoRate)
{
    const double bitsPerSecond = ((double)videoRate + kAudioRate) * kPackOverhead + kNavRate;
    return seconds * bitsPerSecond / 8.0 * kSafety;
}

std::int64_t ChooseVideoRate(const DiscContents& disc)
{
    if (disc.listSeconds > kFitListSeconds || disc.convertedSeconds <= 0)
        return kUsualVideoRate;
    const double room = kDvdCapacityMB * 1048576.0 - disc.fixedBytes;
    if (ConvertedTitleBytes(disc.convertedSeconds, kUsualVideoRate) <= room)
        return kUsualVideoRate;
    // The bytes grow with the rate in a straight line: solve for the rate that fills the room.
    const double atZero = ConvertedTitleBytes(disc.convertedSeconds, 0);
    const double perBit = ConvertedTitleBytes(disc.convertedSeconds, 1000) - atZero;
    const double kbits = std::floor((room - atZero) / perBit);
    const std::int64_t rate = (std::int64_t)std::max(0.0, kbits) * 1000;
    return std::clamp(rate, kLowestVideoRate, kUsualVideoRate);
}
