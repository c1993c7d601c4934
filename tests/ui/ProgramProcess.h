// The real OmbrelDVD executable started as a user starts it, in an environment of the test's
// choosing, and watched through its windows on the X display.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class XDisplayForTest;

class ProgramProcess {
public:
    // Starts exe with args; the test's own environment, each "NAME=value" of `set` replacing
    // that variable and each NAME of `unset` removed.
    ProgramProcess(const std::string& exe, const std::vector<std::string>& args,
                   const std::vector<std::string>& set, const std::vector<std::string>& unset = {});
    // Kills a process that is still running.
    ~ProgramProcess();
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    pid_t Pid() const { return m_pid; }
    // The process's window of that title once it is on screen (waiting up to `seconds`), or 0,
    // also as soon as the process has ended.
    unsigned long WaitForTitle(XDisplayForTest& x, const std::string& title, int seconds = 30);
    // True once the process has ended (waiting up to `seconds`); its wait status in Status().
    bool Exited(int seconds);
    int Status() const { return m_status; }

private:
    pid_t m_pid = -1;
    int m_status = 0;
    bool m_done = false;
};
