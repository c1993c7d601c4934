// One test of this test program run again in a child process, for tests that need a second
// process of their own code (two windows of the program at once, a process to kill): the
// child runs only that test, with variables added to this process's environment.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Starts this program with --gtest_filter=test and each "NAME=value" of `set` in its
// environment; its standard output and error go to outputPath. The pid, or -1.
pid_t StartChildTest(const std::string& test, const std::vector<std::string>& set, const std::string& outputPath);

// "Suite.Name" of the test that runs now.
std::string CurrentTestName();
