// The average video rate of the converted titles, chosen per job: a list up to the time
// gauge's red line fits one DVD, and no list is converted finer than the usual rate.
#pragma once

#include <cstdint>

// What the job puts on the disc besides the converted titles' pictures.
struct DiscContents {
    double listSeconds = 0;      // every title of the list
    double convertedSeconds = 0; // the titles that are converted
    double fixedBytes = 0;       // titles that go in as they are (their files) and the menus
};

constexpr double kDvdCapacityMB = 4482.68;           // megabytes of 1,048,576 bytes
constexpr double kFitListSeconds = 110 * 60;         // the gauge's red line
constexpr std::int64_t kUsualVideoRate = 6000000;    // bits a second
constexpr std::int64_t kLowestVideoRate = 2000000;   // below this the pictures fall apart

// Bytes a converted title of that length takes on the disc at that video rate, with its
// sound, navigation packs and pack headers (a little more than it takes, to be safe).
double ConvertedTitleBytes(double seconds, std::int64_t videoRate);

// The usual rate, or for a list of at most kFitListSeconds the highest rate (in steps of
// 1 kbit/s) at which everything fits kDvdCapacityMB, but not below kLowestVideoRate.
std::int64_t ChooseVideoRate(const DiscContents& disc);
