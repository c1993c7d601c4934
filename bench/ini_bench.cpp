// Loading and saving large settings files: a Settings.ini of 4 MB of blank lines with the
// keys at its end, and a 3 MB INI of short key lines, as the settings object loads and saves
// them at start and exit. Each load and save runs in a child process of its own, which
// reports its time and how far its peak memory grew beyond what it held before.
// Usage: bench_ini_bench [rounds]   (default 5)
// Goals: memory growth at most three times the file's size for a load and four times for a
// load and save (which makes the new text beside the old one), and a load under 200 ms.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/settings/AppSettings.h"

namespace fs = std::filesystem;

namespace {

struct Measure {
    double ms = -1;
    double growthMiB = -1;
};

long PeakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Runs the step in a child process: its wall time and its peak memory's growth.
Measure InChild(bool save)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        CAppSettings settings;
        const long before = PeakKiB();
        const auto start = std::chrono::steady_clock::now();
        settings.Load();
        if (save) {
            settings.skin = 1;
            settings.Save();
        }
        Measure m;
        m.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        m.growthMiB = (double)(PeakKiB() - before) / 1024.0;
        (void)!write(fds[1], &m, sizeof m);
        _exit(0);
    }
    close(fds[1]);
    Measure m;
    if (read(fds[0], &m, sizeof m) != (ssize_t)sizeof m)
        m = {};
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return m;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    char tmpl[] = "/tmp/ombrel-ini-bench-XXXXXX";
    const std::string root = mkdtemp(tmpl);
    setenv("XDG_CONFIG_HOME", root.c_str(), 1);
    const std::string settings = root + "/OmbrelDVD/Settings.ini";
    fs::create_directories(root + "/OmbrelDVD");

    std::string keys = "[dvd]\n";
    for (int i = 0; keys.size() < (3u << 20); ++i)
        keys += "k" + std::to_string(i) + "=" + std::to_string(i + 1) + "\n";
    const struct {
        const char* name;
        std::string text;
    } files[] = {
        {"4 MB of blank lines", std::string(4000000, '\n') + "[dvd]\ntemppath=/srv/dvd\n"},
        {"3 MB of key lines", keys + "temppath=/srv/dvd\n"},
    };
    bool allMet = true;
    for (const auto& f : files) {
        std::vector<double> loadMs, loadMiB, saveMs, saveMiB;
        for (int r = 0; r < rounds; ++r) {
            std::ofstream(settings, std::ios::binary | std::ios::trunc) << f.text;
            const Measure load = InChild(false), save = InChild(true);
            loadMs.push_back(load.ms);
            loadMiB.push_back(load.growthMiB);
            saveMs.push_back(save.ms);
            saveMiB.push_back(save.growthMiB);
        }
        const double fileMiB = (double)f.text.size() / 1048576.0;
        const bool met = Median(loadMs) >= 0 && Median(loadMs) < 200 && Median(loadMiB) <= 3 * fileMiB &&
                         Median(saveMiB) <= 4 * fileMiB;
        allMet = allMet && met;
        std::printf("%-20s %.1f MiB: load %.1f ms, +%.1f MiB; load and save %.1f ms, +%.1f MiB: %s\n", f.name,
                    fileMiB, Median(loadMs), Median(loadMiB), Median(saveMs), Median(saveMiB), met ? "met" : "NOT MET");
    }
    fs::remove_all(root);
    return allMet ? 0 : 1;
}
