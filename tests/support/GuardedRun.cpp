#include "GuardedRun.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

namespace {

// Far more than any of the readers needs; a reader that grows without end meets it quickly.
constexpr rlim_t kChildMemory = 8ull << 30;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

// The address space the child may have. The address sanitizer reserves terabytes of shadow
// memory at start, before any test runs: there the limit is that much more than the child
// already has, so a reader still meets it after growing as far as elsewhere.
rlim_t ChildAddressSpace()
{
    if (!kAddressSanitizer)
        return kChildMemory;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0)
            return (rlim_t)std::stoull(line.substr(7)) * 1024 + kChildMemory; // the value is in kB
    return RLIM_INFINITY;
}

} // namespace

GuardedRun RunGuarded(double seconds, const std::function<std::string()>& body)
{
    GuardedRun run;
    int fds[2];
    if (::pipe(fds) != 0)
        return run;
    const rlim_t space = ChildAddressSpace();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        rlimit limit{space, space};
        ::setrlimit(RLIMIT_AS, &limit);
        const std::string answer = body();
        std::size_t done = 0;
        while (done < answer.size()) {
            const ssize_t n = ::write(fds[1], answer.data() + done, answer.size() - done);
            if (n <= 0)
                break;
            done += (std::size_t)n;
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return run;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    bool open = true;
    while (open) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, (int)left.count()) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n > 0)
            run.answer.append(buffer, (std::size_t)n);
        else
            open = false; // the child closed its end: it has ended
    }
    ::close(fds[0]);
    int status = 0;
    if (open) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return run;
    }
    ::waitpid(pid, &status, 0);
    run.finished = true;
    run.crashed = WIFSIGNALED(status) || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    return run;
}

std::string Describe(const GuardedRun& run)
{
    if (!run.finished)
        return "still running at the time limit (a hang)";
    if (run.crashed)
        return "crashed";
    return "finished with answer \"" + run.answer + "\"";
}
