// This test program started once more to run one of its tests alone, as a second program
// beside the test that starts it: two jobs at once, or a program killed in the middle.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

// Starts the test test ("Suite.Name") in a new process of this program, with the test's own
// environment plus each "NAME=value" of extraEnv, its output going to outputFile. The pid, or
// -1 when it cannot be started.
inline pid_t StartThisTest(const std::string& test, const std::vector<std::string>& extraEnv,
                           const std::string& outputFile)
{
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e)
        envText.push_back(*e);
    envText.insert(envText.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    for (std::string& e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string filter = "--gtest_filter=" + test;
    std::string self = std::filesystem::read_symlink("/proc/self/exe");
    char* argv[] = {self.data(), filter.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits until path exists, up to seconds; false when it does not by then or the process ends
// first (then *status holds how it ended and *ended is set).
inline bool WaitForFileOf(pid_t pid, const std::string& path, int seconds, int* status, bool* ended)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    *ended = false;
    while (!std::filesystem::exists(path)) {
        if (waitpid(pid, status, WNOHANG) == pid) {
            *ended = true;
            return std::filesystem::exists(path);
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// Waits for the process to end, up to seconds, and kills it when it has not by then. True
// when it ended by itself; *status holds how.
inline bool WaitForEnd(pid_t pid, int seconds, int* status)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid, status, WNOHANG) == pid)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(pid, SIGKILL);
    waitpid(pid, status, 0);
    return false;
}
