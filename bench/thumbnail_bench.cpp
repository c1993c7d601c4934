// Probe, grab and 80x60 thumbnail of a 1080p and a 4K H.264 movie with one key frame for the
// whole movie, smooth and detailed (under grain), as Add does them for each movie: the probe,
// the grab at Add's moment (0 s) at the thumbnail's size and the thumbnail maker, against the
// same steps with the grab written at the movie's full size (read back and shrunk by the
// thumbnail maker) and against the ffmpeg program writing an 80x60 BMP of the first picture.
// Then the same at the record's thumbnail moment, 0.5 s into the movie (the picture a confirmed
// property sheet refreshes the row with): probe, grab and thumbnail as Add would take them
// there, and the refresh's grab and thumbnail of a movie already probed, after its property
// sheet was open a while (the sheet opens the movie meanwhile) and without that.
// Usage: bench_thumbnail_bench [rounds] [--only smooth|detailed]   (default 15, both kinds)
// Rounds alternate which way goes first. Prints per movie the medians, the median of the
// paired ratios (ours / full-size way) and the verdict against the goal.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchRuns.h"
#include "engine/pictures/BmpFile.h"
#include "engine/processes/ShellQuote.h"
#include "engine/movies/VideoEdit.h"

namespace fs = std::filesystem;

namespace {

// Wall time of body in milliseconds; negative when it failed.
double TimeMs(const std::function<bool()>& body)
{
    const auto start = std::chrono::steady_clock::now();
    const bool ok = body();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return ok ? ms : -1.0;
}

bool Thumbnail(const std::string& movie, const std::string& bmp, bool fullSize, double seconds = 0.0)
{
    CVideoEdit edit; // a fresh probe: nothing known of the movie yet
    if (!edit.Probe(movie).error.empty())
        return false;
    const bool grabbed =
        fullSize ? edit.GrabFrameToBmp(movie, seconds, bmp) : edit.GrabFrameToBmp(movie, seconds, bmp, 80, 60);
    return grabbed && MakeThumbnailFile(bmp, 80, 60, bmp);
}

// The property sheet's time on screen before its OK, while the movie is opened for the refresh.
constexpr auto kSheetOpen = std::chrono::milliseconds(400);

// The refresh: a movie the probe knows, grabbed again at the thumbnail moment.
bool Refresh(CVideoEdit& edit, const std::string& movie, const std::string& bmp, double seconds)
{
    return edit.GrabFrameToBmp(movie, seconds, bmp, 80, 60) && MakeThumbnailFile(bmp, 80, 60, bmp);
}

// The record's thumbnail moment (a new record's, until the user picks another).
constexpr double kRecordMoment = 0.5;

struct Goal {
    const char* name;
    const char* size;
    double limitMs;
    const char* kind;   // "smooth" or "detailed"
    const char* source; // the lavfi source and filters, "%s" for the size
    const char* coding; // the encoder's options beyond the codec and preset
};

// Smooth: the test pattern with one key frame for the whole movie. Detailed: the pattern
// under strong grain that changes every picture, as a camera's dim scene or film grain, in
// long groups of pictures (one key frame every 10 s) with B-pictures, as cameras write them.
const Goal kGoals[] = {
    {"1080p", "1920x1080", 100.0, "smooth", "testsrc2=size=%s:rate=25", ""},
    {"4K", "3840x2160", 250.0, "smooth", "testsrc2=size=%s:rate=25", ""},
    {"1080p", "1920x1080", 100.0, "detailed", "testsrc2=size=%s:rate=25,noise=alls=20:allf=t+u", "-g 250 -bf 3"},
    {"4K", "3840x2160", 250.0, "detailed", "testsrc2=size=%s:rate=25,noise=alls=20:allf=t+u", "-g 250 -bf 3"},
};

} // namespace

int main(int argc, char** argv)
{
    int rounds = 15;
    std::string only; // "smooth" or "detailed": that kind of movie alone
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--only" && i + 1 < argc)
            only = argv[++i];
        else
            rounds = std::max(1, std::atoi(argv[i]));
    }
    char pattern[] = "/tmp/ombrel-thumbnail-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 2;
    }
    const std::string dir = pattern;
    std::vector<std::string> lines;
    for (const Goal& goal : kGoals) {
        if (!only.empty() && only != goal.kind)
            continue;
        const std::string label = std::string(goal.kind) + " " + goal.name;
        const std::string movie = dir + "/" + goal.kind + "-" + goal.name + ".mkv";
        std::printf("generating a 5-second %s %s H.264 movie in Matroska...\n", goal.kind, goal.size);
        std::fflush(stdout);
        char source[256];
        std::snprintf(source, sizeof source, goal.source, goal.size);
        const std::string make = std::string("ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i ") +
                                 ShellQuote(source) + " -f lavfi -i sine=frequency=440:sample_rate=48000 -t 5"
                                 " -c:v libx264 -preset veryfast " + goal.coding + " -pix_fmt yuv420p -c:a aac -y " +
                                 ShellQuote(movie);
        if (std::system(make.c_str()) != 0) {
            std::fprintf(stderr, "could not generate %s\n", movie.c_str());
            return 2;
        }
        const std::string ours = dir + "/ours.bmp", full = dir + "/full.bmp", peer = dir + "/peer.bmp";
        const std::string program = "ffmpeg -nostdin -loglevel error -i " + ShellQuote(movie) +
                                    " -frames:v 1 -s 80x60 -y " + ShellQuote(peer);
        auto runOurs = [&] { return TimeMs([&] { return Thumbnail(movie, ours, false); }); };
        auto runFull = [&] { return TimeMs([&] { return Thumbnail(movie, full, true); }); };
        auto runProgram = [&] { return TimeMs([&] { return std::system(program.c_str()) == 0; }); };
        // Warm the file cache and the libraries once.
        runOurs();
        runFull();
        runProgram();
        // At the record's moment.
        const std::string programLater = "ffmpeg -nostdin -loglevel error -ss " + std::to_string(kRecordMoment) +
                                         " -i " + ShellQuote(movie) + " -frames:v 1 -s 80x60 -y " + ShellQuote(peer);
        CVideoEdit probed;
        probed.Probe(movie);
        auto runLater = [&] { return TimeMs([&] { return Thumbnail(movie, ours, false, kRecordMoment); }); };
        // As the program refreshes: the sheet was open a while, then the time from its OK. The
        // grab without that preparation is shown beside it.
        auto runRefresh = [&] {
            probed.PrepareGrab(movie);
            std::this_thread::sleep_for(kSheetOpen);
            return TimeMs([&] { return Refresh(probed, movie, ours, kRecordMoment); });
        };
        auto runUnprepared = [&] { return TimeMs([&] { return Refresh(probed, movie, ours, kRecordMoment); }); };
        auto runProgramLater = [&] { return TimeMs([&] { return std::system(programLater.c_str()) == 0; }); };
        runLater();
        runRefresh();
        runUnprepared();
        runProgramLater();
        std::vector<double> oursMs, fullMs, programMs, ratios, laterMs, refreshMs, unpreparedMs, programLaterMs;
        bool failed = false;
        for (int round = 0; round < rounds && !failed; ++round) {
            double a = 0, b = 0, c = 0, d = 0, e = 0, u = 0, f = 0;
            if (round % 2 == 0) {
                a = runOurs(), b = runFull(), c = runProgram(), d = runLater(), e = runRefresh(), u = runUnprepared();
                f = runProgramLater();
            } else {
                f = runProgramLater(), u = runUnprepared(), e = runRefresh(), d = runLater(), c = runProgram();
                b = runFull(), a = runOurs();
            }
            failed = a < 0 || b < 0 || c < 0 || d < 0 || e < 0 || u < 0 || f < 0;
            oursMs.push_back(a), fullMs.push_back(b), programMs.push_back(c);
            laterMs.push_back(d), refreshMs.push_back(e), unpreparedMs.push_back(u), programLaterMs.push_back(f);
            ratios.push_back(a / b);
            std::printf("  %s round %d: at 0 s ours %.1f ms, full-size grab %.1f ms, ffmpeg program %.1f ms;"
                        " at %.1f s probe+grab %.1f ms, refresh %.1f ms (unprepared %.1f ms), ffmpeg program %.1f ms\n",
                        label.c_str(), round + 1, a, b, c, kRecordMoment, d, e, u, f);
        }
        char line[512];
        if (failed) {
            std::snprintf(line, sizeof line, "%-14s probe+grab+thumbnail: a run FAILED", label.c_str());
        } else {
            const double median = Median(oursMs);
            std::snprintf(line, sizeof line,
                          "%-14s probe+grab+thumbnail: ours %.1f ms (goal < %.0f ms), full-size grab %.1f ms, "
                          "ffmpeg program %.1f ms; median paired ratio ours/full-size %.2f; %s",
                          label.c_str(), median, goal.limitMs, Median(fullMs), Median(programMs), Median(ratios),
                          median < goal.limitMs ? "PASS" : "FAIL");
        }
        lines.push_back(line);
        if (!failed) {
            const double later = Median(laterMs), refresh = Median(refreshMs);
            // Each with its own verdict: the refresh is what the program does at that moment,
            // Add grabs at 0 s.
            std::snprintf(line, sizeof line,
                          "%-14s at %.1f s: refresh grab+thumbnail %.1f ms (goal < %.0f ms) %s (without the sheet's"
                          " preparation %.1f ms); probe+grab+thumbnail %.1f ms (goal < %.0f ms) %s; ffmpeg program"
                          " %.1f ms",
                          label.c_str(), kRecordMoment, refresh, goal.limitMs, refresh < goal.limitMs ? "PASS" : "FAIL",
                          Median(unpreparedMs), later, goal.limitMs, later < goal.limitMs ? "PASS" : "FAIL",
                          Median(programLaterMs));
            lines.push_back(line);
        }
    }
    std::printf("\n");
    for (const std::string& l : lines)
        std::printf("%s\n", l.c_str());
    fs::remove_all(dir);
    return 0;
}
