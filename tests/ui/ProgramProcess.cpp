/*
 * Spawns a program with an edited copy of the environment and polls it until a window appears or
 * it ends. The constructor keeps the pid, or -1 when the spawn fails. Exited reaps the ended child
 * and records that in m_done, which WaitForTitle relies on to stop early and the destructor to
 * skip the kill.
 */
#include "tests/ui/ProgramProcess.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "tests/ui/XWindows.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::string NameOf(const std::string& assignment)
{
    return assignment.substr(0, assignment.find('='));
}

} // namespace

ProgramProcess::ProgramProcess(const std::string& exe, const std::vector<std::string>& args,
                               const std::vector<std::string>& set, const std::vector<std::string>& unset)
{
    std::vector<std::string> dropped = unset;
    for (const std::string& s : set)
        dropped.push_back(NameOf(s));
    std::vector<std::string> vars;
    for (char** e = environ; *e; ++e)
        if (std::find(dropped.begin(), dropped.end(), NameOf(*e)) == dropped.end())
            vars.push_back(*e);
    vars.insert(vars.end(), set.begin(), set.end());
    std::vector<char*> envp;
    // Pointers are taken only once vars is complete, since a later push_back could move the
    // strings.
    for (auto& v : vars)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    std::vector<std::string> words{exe};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    if (posix_spawn(&m_pid, exe.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
        m_pid = -1;
}

ProgramProcess::~ProgramProcess()
{
    // After reaping, the pid may belong to another process, so it must not be signalled.
    if (m_pid > 0 && !m_done) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

unsigned long ProgramProcess::WaitForTitle(XDisplayForTest& x, const std::string& title, int seconds)
{
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        for (auto& [w, t] : x.WindowsOf(m_pid))
            if (t == title)
                return w;
        if (Exited(0))
            return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
}

bool ProgramProcess::Exited(int seconds)
{
    if (m_pid <= 0)
        return true;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    // The body runs before the deadline is tested, so Exited(0) still checks once; a running child
    // then costs one 50 ms sleep.
    do {
        if (m_done)
            return true;
        // WNOHANG returns 0 while the child runs, leaving m_done false.
        if (waitpid(m_pid, &m_status, WNOHANG) == m_pid) {
            m_done = true;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (Clock::now() < end);
    return false;
}
