/*
 * Starts this very executable again with a filter for one test, and names the running test so that
 * it can pass itself as that filter. The child gets a copy of this environment with the extra
 * entries, and the caller has to wait for the returned pid.
 */
#include "support/ChildTest.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

extern char** environ;

pid_t StartChildTest(const std::string& test, const std::vector<std::string>& set, const std::string& outputPath)
{
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e)
        envText.push_back(*e);
    envText.insert(envText.end(), set.begin(), set.end());
    std::vector<char*> envp;
    // envp points into the strings of envText, so envText must not change from here until the
    // spawn.
    for (std::string& e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string filter = "--gtest_filter=" + test;
    std::string self = std::filesystem::read_symlink("/proc/self/exe");
    char* argv[] = {self.data(), filter.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Sharing one open file, and so one offset, keeps the two streams from overwriting each other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    // posix_spawn returns an error number rather than setting pid to -1, so that is done here.
    if (posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

std::string CurrentTestName()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info ? std::string(info->test_suite_name()) + "." + info->name() : std::string();
}
