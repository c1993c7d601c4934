// The average video rate of the converted titles, chosen per job: the highest rate, up to
// the usual one, at which everything fits one DVD, whatever the length of the list, but
// never below the rate at which pictures fall apart. A list that does not fit even then is
// told so, and converted at that lowest rate.
#pragma once

#include <cstdint>
#include <string>

// A single-layer DVD: 2,295,104 sectors of 2048 bytes, for VIDEO_TS and the image's file
// system together.
constexpr std::int64_t kDvdCapacityBytes = 2295104LL * 2048;
// What the file system of an image of the disc takes besides the files' own sectors (an
// image job's ISO 9660, Joliet, Rock Ridge and UDF; a drive job's ISO 9660 and UDF), at most:
// genisoimage 1.1.11 takes 432 sectors for one file (system area, descriptors, the UDF
// anchor at sector 256, 150 sectors of padding) and about one more per file or folder.
// Counted here: 448 sectors and two for each of 24 files and folders, more than a disc that
// fits has (VIDEO_TS's three, the set's IFO, BUP and menu, five title parts of 1 GiB, the
// two folders and the root).
constexpr std::int64_t kImageFileSystemBytes = (448 + 2 * 24) * 2048LL;

// What the job puts on the disc besides the converted titles' pictures.
struct DiscContents {
    double listSeconds = 0;      // every title of the list
    double convertedSeconds = 0; // the titles that are converted
    double fixedBytes = 0;       // titles that go in as they are (their files) and the menus
    // Bytes the disc holds for VIDEO_TS: the disc, less the image's file system when the
    // job makes an image.
    double capacityBytes = (double)kDvdCapacityBytes;
};

constexpr std::int64_t kUsualVideoRate = 6000000;    // bits a second
constexpr std::int64_t kLowestVideoRate = 2000000;   // below this the pictures fall apart

// Bytes a converted title of that length takes on the disc at that video rate, with its
// sound, navigation packs and pack headers (a little more than it takes, to be safe).
double ConvertedTitleBytes(double seconds, std::int64_t videoRate);
// Bytes that files going in as they are (DVD-ready titles, menus) take once the authoring
// tool has rewritten them into VIDEO_TS, with the same margin as a converted title's.
double FixedPartBytes(double fileBytes);

struct VideoRateChoice {
    std::int64_t rate = kUsualVideoRate; // bits a second, for every converted title
    double discBytes = 0;                // what VIDEO_TS takes at that rate, margins included
    bool fits = true;                    // discBytes is within the disc's capacityBytes
};

// The usual rate when everything fits with it; else the highest rate (in steps of 1 kbit/s)
// at which everything fits capacityBytes; kLowestVideoRate, not fitting, when even that one
// is too much.
VideoRateChoice ChooseVideoRate(const DiscContents& disc);

// The red line for a disc that does not fit: "The movies do not fit one DVD, even at the
// lowest video rate: the disc takes about 5210 MB of 4482.62 MB" (without the rate's part
// when nothing is converted).
std::string DiscTooLargeText(const DiscContents& disc, const VideoRateChoice& choice);

// The blue line for a rate below the usual one: "Converted at 4.512 Mbit/s to fit one DVD
// (usually 6 Mbit/s)"; empty at the usual rate.
std::string LowerRateText(const VideoRateChoice& choice);

// The red line that ends a job whose result one disc cannot hold, the verdict first where a
// narrow log shows it: "Too large for one single-layer DVD: VIDEO_TS takes 4,750,862,336
// bytes, the disc holds 4,700,372,992" and what is kept ("; the folder is kept: /x/VIDEO_TS").
std::string ResultTooLargeText(const std::string& what, double bytes, double capacityBytes,
                               const std::string& kept);
