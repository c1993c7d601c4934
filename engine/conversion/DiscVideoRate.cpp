#include "engine/conversion/DiscVideoRate.h"

#include "engine/conversion/ConversionFormat.h"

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
// The encoder's rate control lands near the average, not on it; the authoring tool, which
// rewrites every pack and adds the information files, lands near a file's size, not on it.
constexpr double kSafety = 1.02;
constexpr double kMiB = 1048576.0;

// A number with two decimals and no decimal point that a locale could change, cut, not
// rounded, so that a capacity is never said larger than it is.
std::string TwoDecimals(double value)
{
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text - 1, std::floor(value * 100) / 100,
                                   std::chars_format::fixed, 2);
    *end.ptr = 0;
    return text;
}

// 4700372992 as "4,700,372,992".
std::string GroupedBytes(double bytes)
{
    std::string digits = std::to_string((long long)std::llround(bytes));
    for (int i = (int)digits.size() - 3; i > 0; i -= 3)
        digits.insert((std::size_t)i, ",");
    return digits;
}

} // namespace

double ConvertedTitleBytes(double seconds, std::int64_t videoRate)
{
    const double bitsPerSecond = ((double)videoRate + kAudioRate) * kPackOverhead + kNavRate;
    return seconds * bitsPerSecond / 8.0 * kSafety;
}

double FixedPartBytes(double fileBytes)
{
    return fileBytes * kSafety;
}

VideoRateChoice ChooseVideoRate(const DiscContents& disc)
{
    const double fixed = FixedPartBytes(disc.fixedBytes);
    const double room = disc.capacityBytes - fixed;
    auto choice = [&](std::int64_t rate) {
        VideoRateChoice c;
        c.rate = rate;
        c.discBytes = fixed + (disc.convertedSeconds > 0 ? ConvertedTitleBytes(disc.convertedSeconds, rate) : 0);
        c.fits = c.discBytes <= disc.capacityBytes;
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
    return std::string("The movies do not fit one DVD") +
           (disc.convertedSeconds > 0 ? ", even at the lowest video rate" : "") + ": the disc takes about " +
           std::to_string((long long)std::ceil(choice.discBytes / kMiB)) + " MB of " +
           TwoDecimals(disc.capacityBytes / kMiB) + " MB";
}

std::string LowerRateText(const VideoRateChoice& choice)
{
    if (choice.rate >= kUsualVideoRate)
        return std::string();
    char rate[32];
    const auto end = std::to_chars(rate, rate + sizeof rate - 1, choice.rate / 1e6, std::chars_format::fixed, 3);
    *end.ptr = 0;
    return std::string("Converted at ") + rate + " Mbit/s to fit one DVD (usually " +
           std::to_string(kUsualVideoRate / 1000000) + " Mbit/s)";
}

std::string ResultTooLargeText(const std::string& what, double bytes, double capacityBytes, const std::string& kept)
{
    return "Too large for one single-layer DVD: " + what + " takes " + GroupedBytes(bytes) + " bytes, the disc holds " +
           GroupedBytes(capacityBytes) + (kept.empty() ? "" : "; " + kept);
}
