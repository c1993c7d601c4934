#include "controls/DesktopOpener.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace {

// xdg-open's exit codes.
OpenerOutcome FromExitCode(int code)
{
    switch (code) {
    case 0: return OpenerOutcome::Opened;
    case 2: return OpenerOutcome::NotFound;
    case 4: return OpenerOutcome::Failed;
    default: return OpenerOutcome::NoHandler;   // 1 bad call, 3 no tool or handler
    }
}

} // namespace

OpenerOutcome RunDesktopOpener(const std::string& address, int waitMs)
{
    std::string program = "xdg-open";
    std::string arg = address;
    char* argv[] = {program.data(), arg.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0)
        return OpenerOutcome::NotStarted;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            if (WIFEXITED(status))
                return WEXITSTATUS(status) == 127 ? OpenerOutcome::NotStarted : FromExitCode(WEXITSTATUS(status));
            return OpenerOutcome::Failed;
        }
        if (done < 0)
            return OpenerOutcome::Opened;   // reaped elsewhere: nothing more to learn
        if (std::chrono::steady_clock::now() >= end)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Still at work: collected when it ends, so it leaves no zombie behind.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return OpenerOutcome::Opened;
}
