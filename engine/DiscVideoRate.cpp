#include "engine/DiscVideoRate.h"

#include "engine/ConversionFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

constexpr double kAudioRate = kDvdAudioBitRate; // the conversion's AC-3 stereo
constexpr double kPackBytes = 2048;
// Two navigation packs per group of 15 pictures, 25 pictures a second.
constexpr double kNavRate = 2 * kPackBytes * 8 * 25 / 15.0;
// Pack and packet headers take about 30 of each pack's 2048 bytes.
constexpr double kPackOverhead = kPackBytes / (kPackBytes - 30);
// The encoder's rate control lands near the average, not on it.
constexpr double kSafety = 1.02;
constexpr double kMiB = 1048576.0;

} // namespace

double ConvertedTitleBytes(double seconds, std::int64_t videoRate)
{
    const double bitsPerSecond = ((double)videoRate + kAudioRate) * kPackOverhead + kNavRate;
    return seconds * bitsPerSecond / 8.0 * kSafety;
}

VideoRateChoice ChooseVideoRate(const DiscContents& disc)
{
    const double room = kDvdCapacityMB * kMiB - disc.fixedBytes;
    auto choice = [&](std::int64_t rate) {
        VideoRateChoice c;
        c.rate = rate;
        c.discBytes = disc.fixedBytes + (disc.convertedSeconds > 0 ? ConvertedTitleBytes(disc.convertedSeconds, rate) : 0);
        c.fits = c.discBytes <= kDvdCapacityMB * kMiB;
        return c;
    };
    if (disc.convertedSeconds <= 0 || ConvertedTitleBytes(disc.convertedSeconds, kUsualVideoRate) <= room)
        return choice(kUsualVideoRate);
    // The bytes grow with the rate in a straight line: solve for the rate that fills the room.
    const double atZero = ConvertedTitleBytes(disc.convertedSeconds, 0);
    const double perKbit = ConvertedTitleBytes(disc.convertedSeconds, 1000) - atZero;
    const double kbits = std::floor((room - atZero) / perKbit);
    const std::int64_t rate = (std::int64_t)std::max(0.0, kbits) * 1000;
    return choice(std::clamp(rate, kLowestVideoRate, kUsualVideoRate));
}

std::string DiscTooLargeText(const DiscContents& disc, const VideoRateChoice& choice)
{
    // No decimal point that a locale could change.
    char capacity[32];
    const auto end = std::to_chars(capacity, capacity + sizeof capacity - 1, kDvdCapacityMB, std::chars_format::fixed, 2);
    *end.ptr = 0;
    return std::string("The movies do not fit one DVD") +
           (disc.convertedSeconds > 0 ? ", even at the lowest video rate" : "") + ": the disc takes about " +
           std::to_string((long long)std::ceil(choice.discBytes / kMiB)) + " MB of " + capacity + " MB";
}
