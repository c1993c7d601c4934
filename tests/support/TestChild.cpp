/*
 * Starts the current test again as a child process and follows it by polling. A child can be
 * reaped only once, so whichever call collects its end sets m_done and stores the status, and the
 * other methods look at m_done before they wait or kill. The two free functions read /proc instead
 * and so also work for processes that are not children.
 */
#include "support/TestChild.h"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "support/TestEnv.h"
#include "support/ThisTestProgram.h"

TestChild::TestChild(const std::string& variable, const std::string& value, const std::string& outputPath)
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    m_pid = StartThisTest(std::string(test->test_suite_name()) + "." + test->name(), {variable + "=" + value},
                          outputPath);
}

TestChild::~TestChild()
{
    if (m_pid > 0 && !m_done) {
        // Only for a child not yet reaped: after that its pid may belong to another process.
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

bool TestChild::Exited(int seconds)
{
    if (m_done || m_pid <= 0)
        return m_done;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        // Asked before the deadline is checked, so seconds = 0 still makes one check.
        if (waitpid(m_pid, &m_status, WNOHANG) == m_pid)
            return m_done = true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool TestChild::WaitForFile(const std::string& path, int seconds)
{
    if (m_done || m_pid <= 0)
        return FileExists(path);
    bool ended = false;
    const bool there = WaitForFileOf(m_pid, path, seconds, &m_status, &ended);
    // The wait may have reaped the child; Exited would otherwise wait for it in vain.
    m_done = m_done || ended;
    return there;
}

bool ProcessIsAlive(pid_t pid)
{
    const std::string stat = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
    // The name in brackets may itself hold brackets or spaces, so the last one counts. In "57 (sh)
    // Z 1" it is at 6 and the state at 8. A process that is gone reads as empty text.
    const std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

bool ProcessEnds(pid_t pid, int seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (ProcessIsAlive(pid) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return !ProcessIsAlive(pid);
}
