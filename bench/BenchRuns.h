// What the benches share: a measured run in a child process of its own, the medians of the
// rounds, and a fresh folder with a copy of the program folder to run a job in.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/Utilities.h"
#include "engine/processes/ShellQuote.h"

struct RunResult {
    bool ok = false;
    double seconds = 0.0; // wall time
    double cpu = 0.0;     // processor time of the child and its children
    long peakKiB = 0;     // peak memory of the largest of them
    long minorFaults = 0; // pages the system gave the child and its children
    double systemSeconds = 0.0; // processor time of theirs spent in the system
};

// The body (true: success) in a child process, measured from its resource usage.
template <class Body>
RunResult RunInChild(Body body)
{
    RunResult result;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0)
        _exit(body() ? 0 : 1);
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return result;
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    result.cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                 usage.ru_stime.tv_usec / 1e6;
    result.peakKiB = usage.ru_maxrss;
    result.minorFaults = usage.ru_minflt;
    result.systemSeconds = usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
    return result;
}

inline RunResult RunShellInChild(const std::string& command)
{
    return RunInChild([&] { return execl("/bin/sh", "sh", "-c", command.c_str(), nullptr) == 0; });
}

// Makes out with ffmpeg from its arguments; false when ffmpeg fails.
inline bool Make(const std::string& args, const std::string& out)
{
    const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y " + args + " " + ShellQuote(out);
    return std::system(cmd.c_str()) == 0;
}

// The middle value; of an even count, the mean of the two middle ones.
inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0.0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A new folder from the mkdtemp pattern, holding a copy of the built program folder (which
// becomes the program's folder) and a home folder of its own; empty when it cannot be made.
inline std::string NewBenchFolder(std::string pattern)
{
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return std::string();
    }
    const std::string root = pattern;
    const std::string program = root + "/program/";
    std::filesystem::copy(OMBREL_PROGRAM_DIR, program, std::filesystem::copy_options::recursive);
    OverrideAppDirForTests(program);
    std::filesystem::create_directories(root + "/home");
    setenv("HOME", (root + "/home").c_str(), 1);
    return root;
}
