// A window manager on the test's X display for as long as the object lives: windows get
// frames, and the keyboard goes where the window manager gives it, as on a desktop (without
// one, it follows the pointer). Openbox says it is ready by running its start-up command.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/GuiTestApp.h"
#include "support/TestEnv.h"

extern char** environ;

class WindowManagerForTest {
public:
    explicit WindowManagerForTest(const std::string& folder) : m_ready(folder + "/window-manager-ready")
    {
        std::remove(m_ready.c_str());
        const std::string startup = "touch " + ShellQuoteForTest(m_ready);
        const char* argv[] = {"openbox", "--sm-disable", "--startup", startup.c_str(), nullptr};
        if (posix_spawnp(&m_pid, "openbox", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
            m_pid = -1;
            return;
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!FileExists(m_ready) && std::chrono::steady_clock::now() < end)
            PumpFor(50);
        PumpFor(200);
    }
    ~WindowManagerForTest()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        PumpFor(200);
    }
    WindowManagerForTest(const WindowManagerForTest&) = delete;
    WindowManagerForTest& operator=(const WindowManagerForTest&) = delete;

    bool IsRunning() const { return m_pid > 0 && FileExists(m_ready); }

private:
    std::string m_ready;
    pid_t m_pid = -1;
};
