// Probe, grab and 80x60 thumbnail of a 1080p and a 4K H.264 movie with one key frame for the
// whole movie, as Add does them for each movie: the probe, the grab at Add's moment (0 s) at
// the thumbnail's size and the thumbnail maker, against the same steps with the grab written
// at the movie's full size (read back and shrunk by the thumbnail maker) and against the
// ffmpeg program writing an 80x60 BMP of the first picture. Then the same at the record's
// thumbnail moment, 0.5 s into the movie (the picture a confirmed property sheet refreshes
// the row with): probe, grab and thumbnail as Add would take them there, and the refresh's
// grab and thumbnail of a movie already probed.
// Usage: bench_thumbnail_bench [rounds]   (default 15)
// Rounds alternate which way goes first. Prints per movie the medians, the median of the
// paired ratios (ours / full-size way) and the verdict against the goal.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/BmpFile.h"
#include "engine/ShellQuote.h"
#include "engine/VideoEdit.h"

namespace fs = std::filesystem;

namespace {

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0.0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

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
};

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    char pattern[] = "/tmp/ombrel-thumbnail-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 2;
    }
    const std::string dir = pattern;
    const Goal goals[] = {{"1080p", "1920x1080", 100.0}, {"4K", "3840x2160", 250.0}};
    std::vector<std::string> lines;
    for (const Goal& goal : goals) {
        const std::string movie = dir + "/" + goal.name + ".mkv";
        std::printf("generating a 5-second %s H.264 movie in Matroska...\n", goal.size);
        std::fflush(stdout);
        const std::string make = std::string("ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i testsrc2=size=") +
                                 goal.size + ":rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 -t 5"
                                 " -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -y " + ShellQuote(movie);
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
        auto runRefresh = [&] { return TimeMs([&] { return Refresh(probed, movie, ours, kRecordMoment); }); };
        auto runProgramLater = [&] { return TimeMs([&] { return std::system(programLater.c_str()) == 0; }); };
        runLater();
        runRefresh();
        runProgramLater();
        std::vector<double> oursMs, fullMs, programMs, ratios, laterMs, refreshMs, programLaterMs;
        bool failed = false;
        for (int round = 0; round < rounds && !failed; ++round) {
            double a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
            if (round % 2 == 0) {
                a = runOurs(), b = runFull(), c = runProgram(), d = runLater(), e = runRefresh(), f = runProgramLater();
            } else {
                f = runProgramLater(), e = runRefresh(), d = runLater(), c = runProgram(), b = runFull(), a = runOurs();
            }
            failed = a < 0 || b < 0 || c < 0 || d < 0 || e < 0 || f < 0;
            oursMs.push_back(a), fullMs.push_back(b), programMs.push_back(c);
            laterMs.push_back(d), refreshMs.push_back(e), programLaterMs.push_back(f);
            ratios.push_back(a / b);
            std::printf("  %s round %d: at 0 s ours %.1f ms, full-size grab %.1f ms, ffmpeg program %.1f ms;"
                        " at %.1f s probe+grab %.1f ms, refresh %.1f ms, ffmpeg program %.1f ms\n",
                        goal.name, round + 1, a, b, c, kRecordMoment, d, e, f);
        }
        char line[512];
        if (failed) {
            std::snprintf(line, sizeof line, "%-5s probe+grab+thumbnail: a run FAILED", goal.name);
        } else {
            const double median = Median(oursMs);
            std::snprintf(line, sizeof line,
                          "%-5s probe+grab+thumbnail: ours %.1f ms (goal < %.0f ms), full-size grab %.1f ms, "
                          "ffmpeg program %.1f ms; median paired ratio ours/full-size %.2f; %s",
                          goal.name, median, goal.limitMs, Median(fullMs), Median(programMs), Median(ratios),
                          median < goal.limitMs ? "PASS" : "FAIL");
        }
        lines.push_back(line);
        if (!failed) {
            const double later = Median(laterMs), refresh = Median(refreshMs);
            std::snprintf(line, sizeof line,
                          "%-5s at %.1f s: probe+grab+thumbnail %.1f ms (goal < %.0f ms), refresh grab+thumbnail %.1f ms"
                          " (goal < %.0f ms), ffmpeg program %.1f ms; %s",
                          goal.name, kRecordMoment, later, goal.limitMs, refresh, goal.limitMs,
                          Median(programLaterMs),
                          later < goal.limitMs && refresh < goal.limitMs ? "PASS" : "FAIL");
            lines.push_back(line);
        }
    }
    std::printf("\n");
    for (const std::string& l : lines)
        std::printf("%s\n", l.c_str());
    fs::remove_all(dir);
    return 0;
}
