// Movie conversion speed and memory against `ffmpeg -target pal-dvd` on the same source.
// Usage: bench_conversion_bench [rounds] [seconds]   (defaults: 1 round, a 60-second source)
// Each round runs ffmpeg and our conversion once, alternating; each runs in its own child
// process so its peak memory can be read from the child's resource usage.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/MovieConversion.h"

namespace fs = std::filesystem;

namespace {

std::string Quote(const std::string& value)
{
    std::string out = "'";
    for (char c : value)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct RunResult {
    bool ok = false;
    double seconds = 0.0;
    long peakKiB = 0;
};

template <class Body>
RunResult RunInChild(Body body)
{
    RunResult result;
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0)
        _exit(body() ? 0 : 1);
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return result;
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    result.peakKiB = usage.ru_maxrss;
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 1;
    int length = argc > 2 ? std::max(1, atoi(argv[2])) : 60;

    char pattern[] = "/tmp/ombrel-conversion-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 2;
    }
    const std::string dir = pattern;
    const std::string source = dir + "/source.avi";
    std::printf("generating a %d-second 640x480 30 fps MPEG-4 AVI with MP3 sound...\n", length);
    std::fflush(stdout);
    std::string make = "ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i testsrc2=size=640x480:rate=30"
                       " -f lavfi -i sine=frequency=440:sample_rate=44100 -ac 2 -t " + std::to_string(length) +
                       " -c:v mpeg4 -q:v 4 -c:a libmp3lame -b:a 128k -y " + Quote(source);
    if (std::system(make.c_str()) != 0) {
        std::fprintf(stderr, "could not generate the source\n");
        return 2;
    }
    if (chdir(dir.c_str()) != 0)
        return 2;

    double oursTotal = 0.0, ffmpegTotal = 0.0;
    long oursPeak = 0, ffmpegPeak = 0;
    for (int round = 1; round <= rounds; ++round) {
        const std::string reference = dir + "/reference.mpg";
        std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -i " + Quote(source) +
                              " -target pal-dvd -y " + Quote(reference);
        RunResult ffmpeg = RunInChild([&] { return execl("/bin/sh", "sh", "-c", command.c_str(), nullptr) == 0; });
        std::string target = dir + "/ours.avi";
        RunResult ours = RunInChild([&] { return ConvertToDvdMpeg(nullptr, source, target); });
        if (!ffmpeg.ok || !ours.ok) {
            std::fprintf(stderr, "round %d: a conversion failed (ffmpeg %s, ours %s)\n", round,
                         ffmpeg.ok ? "ok" : "failed", ours.ok ? "ok" : "failed");
            return 1;
        }
        std::printf("round %d: ffmpeg %.2f s (%ld MiB peak), ours %.2f s (%ld MiB peak), ratio %.3f;"
                    " sizes ffmpeg %.1f MB, ours %.1f MB\n",
                    round, ffmpeg.seconds, ffmpeg.peakKiB / 1024, ours.seconds, ours.peakKiB / 1024,
                    ours.seconds / ffmpeg.seconds, fs::file_size(reference) / 1e6,
                    fs::file_size(dir + "/ours.mpg") / 1e6);
        std::fflush(stdout);
        oursTotal += ours.seconds;
        ffmpegTotal += ffmpeg.seconds;
        oursPeak = std::max(oursPeak, ours.peakKiB);
        ffmpegPeak = std::max(ffmpegPeak, ffmpeg.peakKiB);
    }
    std::printf("wall-time ratio ours/ffmpeg: %.3f (target at most 1.0)\n", oursTotal / ffmpegTotal);
    std::printf("our peak memory: %ld MiB (target under 300 MiB); ffmpeg's: %ld MiB\n", oursPeak / 1024,
                ffmpegPeak / 1024);
    if (!getenv("OMBREL_KEEP_BENCH_FILES"))
        fs::remove_all(dir);
    else
        std::printf("files kept in %s\n", dir.c_str());
    return 0;
}
