// The running test, started again in a child process of this test program: for what must
// happen to a whole program (killed mid-job) or in surroundings of its own (a namespace).
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

// Starts the test again with this program's environment plus `extra` ("NAME=value"), its
// output and errors into outputPath; `runner` (a program and its options, looked up in PATH)
// runs it when given. The child's process id, or -1 when it cannot be started.
inline pid_t StartThisTestAgain(const std::vector<std::string>& extra, const std::string& outputPath,
                                std::vector<std::string> runner = {})
{
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e)
        envText.push_back(*e);
    envText.insert(envText.end(), extra.begin(), extra.end());
    std::vector<char*> envp;
    for (std::string& e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::vector<std::string> args = std::move(runner);
    args.push_back(std::filesystem::read_symlink("/proc/self/exe"));
    args.push_back(std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}
