// The average video rate of the converted titles, chosen per job: the highest rate, up to
// the usual one, at which everything fits one DVD, whatever the length of the list, but
// never below the rate at which pictures fall apart. A list that does not fit even then is
// told so, and converted at that lowest rate.
#pragma once

#include <cstdint>
#include <string>

// What the job puts on the disc besides the converted titles' pictures.
struct DiscContents {
    double listSeconds = 0;      // every title of the list
    double convertedSeconds = 0; // the titles that are converted
    double fixedBytes = 0;       // titles that go in as they are (their files) and the menus
};

constexpr double kDvdCapacityMB = 4482.68;           // megabytes of 1,048,576 bytes
constexpr std::int64_t kUsualVideoRate = 6000000;    // bits a second
constexpr std::int64_t kLowestVideoRate = 2000000;   // below this the pictures fall apart

// Bytes a converted title of that length takes on the disc at that video rate, with its
// sound, navigation packs and pack headers (a little more than it takes, to be safe).
double ConvertedTitleBytes(double seconds, std::int64_t videoRate);

struct VideoRateChoice {
    std::int64_t rate = kUsualVideoRate; // bits a second, for every converted title
    double discBytes = 0;                // what the disc takes at that rate
    bool fits = true;                    // discBytes is within kDvdCapacityMB
};

// The usual rate when everything fits with it; else the highest rate (in steps of 1 kbit/s)
// at which everything fits kDvdCapacityMB; kLowestVideoRate, not fitting, when even that
// one is too much.
VideoRateChoice ChooseVideoRate(const DiscContents& disc);

// The red line for a disc that does not fit: "The movies do not fit one DVD, even at the
// lowest video rate: the disc takes about 5210 MB of 4482.68 MB" (without the rate's part
// when nothing is converted).
std::string DiscTooLargeText(const DiscContents& disc, const VideoRateChoice& choice);
