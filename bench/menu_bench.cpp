// Menu page speed: the four pictures of a page (the JPEG and the three button overlays, as
// CDVDMenuBuilder::RenderMenuImages writes them) for 13 titles in the 6- and the 12-thumbnail
// styles, over a background colour, over a 1920x1080 photo and over such a photo full of fine
// detail.
// Usage: bench_menu_bench [rounds] [--peer OTHER_BENCH]   (default: 9 rounds)
// A round measures every case once, in alternating order. With --peer, each measurement is
// paired with the same case run by another build of this bench (an older engine, say), in
// alternating order, and the median of the paired ratios (ours / peer) is printed. The photo
// is changed before every measurement, so each job reads it anew: its cost is shared by the
// pages; one case leaves it as the designer's preview drew it.
// Goal: under 50 ms per page in both styles.
// Internally, "--measure STYLE BACKGROUND REPEATS ROOT TITLES new|kept" prints one case's
// milliseconds per page, warm and cold.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <Magick++.h>

#include "engine/settings/AppSettings.h"
#include "engine/menu/DVDMenuBuilder.h"
#include "engine/movies/MovieInfo.h"
#include "engine/processes/ShellQuote.h"
#include "engine/movies/Thumbnails.h"
#include "engine/Utilities.h"
#include "engine/authoring/JobFolders.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTitles = 13; // three pages of six, two of twelve
constexpr double kGoalMs = 50.0;

struct Case {
    int style;               // layout section: 0 six, 2 twelve thumbnails
    int titles;
    const char* background;  // "colour", "photo" (smooth) or "detailed" (a photo full of fine detail)
    bool newPicture = true;  // the picture changed before every job; else it is as the designer drew it
};
// A menu of one page bears the whole cost of reading its picture.
const Case kCases[] = {{0, kTitles, "colour"},  {2, kTitles, "colour"},   {0, kTitles, "photo"}, {2, kTitles, "photo"},
                       {0, kTitles, "detailed"}, {2, kTitles, "detailed"}, {0, 6, "detailed"},    {2, 6, "detailed"},
                       {0, 6, "detailed", false}};

double Median(std::vector<double> v)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A small landscape per title, so thumbnails are not flat.
ThumbnailImage Thumbnail(int seed)
{
    ThumbnailImage t;
    for (int y = 0; y < ThumbnailImage::kHeight; ++y)
        for (int x = 0; x < ThumbnailImage::kWidth; ++x) {
            std::uint8_t* p = &t.rgb[(y * ThumbnailImage::kWidth + x) * 3];
            const bool ground = y > 35 + 6 * std::sin(x / 8.0 + seed);
            p[0] = (std::uint8_t)(ground ? 60 + seed * 9 : 100 + y * 2);
            p[1] = (std::uint8_t)(ground ? 140 - y : 160 + y);
            p[2] = (std::uint8_t)(ground ? 40 : 230 - seed * 5);
        }
    return t;
}

// A photo-like 1920x1080 JPEG: smooth gradients with some detail, or, when detailed, the same
// under strong fine grain and texture (foliage, gravel, a high-sensitivity shot), which is
// what makes a picture slow to decode and to code again.
bool WritePhoto(const std::string& path, bool detailed)
{
    const unsigned w = 1920, h = 1080;
    std::vector<std::uint8_t> rgb((std::size_t)w * h * 3);
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) {
            std::uint8_t* p = &rgb[((std::size_t)y * w + x) * 3];
            p[0] = (std::uint8_t)(128 + 100 * std::sin(x / 97.0) * std::cos(y / 53.0));
            p[1] = (std::uint8_t)((x * 255 / w + (x ^ y) % 17) & 0xFF);
            p[2] = (std::uint8_t)(y * 255 / h);
            if (detailed) {
                // A fixed pseudo-random grain of +-96 per channel, the same on every run.
                std::uint32_t seed = (y * w + x) * 2654435761u;
                for (int c = 0; c < 3; ++c) {
                    seed ^= seed >> 13, seed *= 0x5bd1e995u, seed ^= seed >> 15;
                    p[c] = (std::uint8_t)std::clamp((int)p[c] + (int)(seed % 193) - 96, 0, 255);
                }
            }
        }
    try {
        Magick::Image image(w, h, "RGB", MagickLib::CharPixel, rgb.data());
        // As a camera saves its photos: the finest quality, so the detail stays.
        image.quality(detailed ? 95 : 90);
        image.write("JPEG:" + path);
    } catch (Magick::Exception& e) {
        std::fprintf(stderr, "cannot write the photo: %s\n", e.what());
        return false;
    }
    return true;
}

struct Timing {
    double warm = NAN; // median per page of the later runs, the photo read anew for each
    double cold = NAN; // per page of the first run in the process: fonts and libraries loaded too
};

// Times RenderMenuImages 1 to 4 for every page, repeats times after a first, cold run. The
// pictures go into the work folder of a job in temp.
Timing MeasureCase(const std::string& root, const std::string& temp, int style, int titles, const std::string& background, bool newPicture,
                   int repeats)
{
    CThumbnailList thumbnails;
    for (int i = 0; i < titles; ++i)
        thumbnails.Add(Thumbnail(i));
    g_thumbnails = &thumbnails;
    CDVDMenuBuilder builder;
    g_builder = &builder;
    builder.LoadLayout(style);
    for (int i = 0; i < titles; ++i) {
        CMovieInfo movie;
        movie.m_strPath = root + "/movie" + std::to_string(i + 1) + ".mpg";
        movie.m_strTitle = "Holiday film " + std::to_string(i + 1);
        movie.m_nImageIndex = i;
        builder.AddTitle(movie, i);
    }
    builder.ApplyLayout(style);
    builder.m_strHeader = "Summer Holidays 2024";
    builder.m_strFooter = "Family Films";
    builder.m_crBackground = RGB(20, 30, 70);
    builder.m_strBackground = background == "colour" ? std::string() : root + "/" + background + ".jpg";
    g_settings.headline = 1;
    g_settings.footline = 1;
    const std::string work = CJobFolders::WorkFolderOf(temp) + "/";
    fs::create_directories(work);

    const int pages = (int)builder.m_pages.size();
    std::vector<double> perPage;
    Timing timing;
    for (int r = 0; r <= repeats; ++r) {
        // As in a new job for a picture just changed: it is read again, not taken from the last
        // drawing.
        if (!builder.m_strBackground.empty() && newPicture)
            utimensat(AT_FDCWD, builder.m_strBackground.c_str(), nullptr, 0);
        const auto start = Clock::now();
        for (int type = 1; type <= 4; ++type)
            builder.RenderMenuImages(type, work);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (r > 0) // the first one warms fonts and caches
            perPage.push_back(ms / pages);
        else
            timing.cold = ms / pages;
    }
    g_builder = nullptr;
    g_thumbnails = nullptr;
    timing.warm = Median(perPage);
    return timing;
}

// Runs a bench binary for one case in a child process; its milliseconds per page, or NaN.
Timing MeasureInChild(const std::string& binary, const std::string& root, const Case& c)
{
    const std::string command = ShellQuote(binary) + " --measure " + std::to_string(c.style) + " " +
                                c.background + " 5 " + ShellQuote(root) + " " + std::to_string(c.titles) +
                                (c.newPicture ? " new" : " kept");
    FILE* out = popen(command.c_str(), "r");
    if (!out)
        return {};
    Timing t;
    if (std::fscanf(out, "%lf %lf", &t.warm, &t.cold) != 2)
        t = Timing{};
    return pclose(out) == 0 ? t : Timing{};
}

const char* StyleName(int style)
{
    return style == 0 ? "6-thumbnail" : "12-thumbnail";
}

} // namespace

int main(int argc, char** argv)
{
    Magick::InitializeMagick(nullptr);
    if (argc >= 8 && std::string(argv[1]) == "--measure") {
        const std::string root = argv[5];
        OverrideAppDirForTests(root + "/program/");
        const std::string temp = root + "/dvd-" + std::to_string(getpid());
        const Timing t = MeasureCase(root, temp, atoi(argv[2]), std::max(1, atoi(argv[6])), argv[3],
                                     std::string(argv[7]) == "new", std::max(1, atoi(argv[4])));
        fs::remove_all(temp);
        std::printf("%.3f %.3f\n", t.warm, t.cold);
        return std::isnan(t.warm) ? 1 : 0;
    }

    int rounds = 9;
    std::string peer;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--peer" && i + 1 < argc)
            peer = argv[++i];
        else
            rounds = std::max(1, atoi(argv[i]));
    }
    const std::string self = fs::canonical("/proc/self/exe").string();

    char pattern[] = "/tmp/ombrel-menu-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 2;
    }
    const std::string root = pattern;
    fs::copy(OMBREL_PROGRAM_DIR, root + "/program/", fs::copy_options::recursive);
    if (!WritePhoto(root + "/photo.jpg", false) || !WritePhoto(root + "/detailed.jpg", true))
        return 2;

    const std::size_t caseCount = std::size(kCases);
    std::vector<std::vector<double>> ours(caseCount), oursCold(caseCount), theirs(caseCount), ratios(caseCount);
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < caseCount; ++k) {
            // Alternate the cases' order and, within a pair, which build goes first.
            const std::size_t i = round % 2 ? caseCount - 1 - k : k;
            const Case& c = kCases[i];
            Timing mine, other;
            const bool peerFirst = !peer.empty() && (round + (int)k) % 2 == 1;
            if (peerFirst)
                other = MeasureInChild(peer, root, c);
            mine = MeasureInChild(self, root, c);
            if (!peer.empty() && !peerFirst)
                other = MeasureInChild(peer, root, c);
            ours[i].push_back(mine.warm);
            oursCold[i].push_back(mine.cold);
            if (!peer.empty()) {
                theirs[i].push_back(other.warm);
                ratios[i].push_back(mine.warm / other.warm);
            }
        }
        std::printf("round %d done\n", round + 1);
        std::fflush(stdout);
    }
    fs::remove_all(root);

    std::printf("\n%d rounds, milliseconds per page (JPEG + three overlays), medians; cold: the first job"
                " of a process\n",
                rounds);
    for (std::size_t i = 0; i < caseCount; ++i) {
        const Case& c = kCases[i];
        std::printf("  %-13s %2d titles %-8s %-4s ours %7.2f ms (cold %7.2f ms)", StyleName(c.style), c.titles,
                    c.background, c.newPicture ? "new" : "kept", Median(ours[i]), Median(oursCold[i]));
        if (!peer.empty())
            std::printf("   peer %7.2f ms   median ratio ours/peer %.3f", Median(theirs[i]),
                        Median(ratios[i]));
        std::printf("\n");
    }
    std::printf("\nGoals:\n");
    bool allMet = true;
    for (std::size_t i = 0; i < caseCount; ++i) {
        const Case& c = kCases[i];
        const double ms = Median(ours[i]);
        const bool met = ms < kGoalMs;
        allMet = allMet && met;
        std::printf("  %s page of %d titles over a %s%s, under %.0f ms: %.2f ms -> %s\n", StyleName(c.style),
                    c.titles, c.background == std::string("detailed") ? "detailed photo" : c.background,
                    c.background == std::string("colour") ? ""
                    : c.newPicture                        ? " new to the job"
                                                          : " the designer drew",
                    kGoalMs, ms, met ? "MET" : "NOT MET");
    }
    return allMet ? 0 : 1;
}
