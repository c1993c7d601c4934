// The running test program started again for the current test alone, as a child process with
// one more environment variable: for what happens to a whole process (a signal that ends it,
// SIGKILL), which a test cannot do to its own. The child sees the variable and plays the
// program's part; the parent watches from outside.
#pragma once

#include <sys/types.h>

#include <string>

class TestChild {
public:
    // Starts the child with variable=value; its stdout and stderr go to outputPath.
    TestChild(const std::string& variable, const std::string& value, const std::string& outputPath);
    // Kills a child that still runs.
    ~TestChild();
    TestChild(const TestChild&) = delete;
    TestChild& operator=(const TestChild&) = delete;

    pid_t Pid() const { return m_pid; }
    // True once the child has ended (waiting up to `seconds`); its wait status in Status().
    bool Exited(int seconds);
    int Status() const { return m_status; }
    // Waits up to `seconds` for path to exist; false also as soon as the child has ended.
    bool WaitForFile(const std::string& path, int seconds);

private:
    pid_t m_pid = -1;
    int m_status = 0;
    bool m_done = false;
};

// True while process pid exists and is no zombie.
bool ProcessIsAlive(pid_t pid);
// Waits up to `seconds` for pid to be gone; true when it is.
bool ProcessEnds(pid_t pid, int seconds);
