// A guard against a hang, not a speed test: a read runs in a child process, which is ended
// when it takes longer than the limit, so a reader that blocks or crashes fails its test
// instead of stopping the whole run.
#pragma once

#include <functional>
#include <string>

// No read of the tests' small files takes more than a moment, even on a busy machine.
constexpr double kHangLimitSeconds = 20;

struct GuardedRun {
    bool finished = false; // the child ended by itself within the limit
    bool crashed = false;  // it died by a signal (an uncaught exception aborts it)
    std::string answer;    // what the body returned
};

// Runs body in a forked child whose memory is capped, and gives back its answer.
GuardedRun RunGuarded(double seconds, const std::function<std::string()>& body);

// "finished with answer ..." or what went wrong instead, for test messages.
std::string Describe(const GuardedRun& run);
