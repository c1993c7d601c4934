#include "engine/ProcessRunner.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/ShellQuote.h"
#include "engine/Utilities.h"

extern char** environ;

namespace {

constexpr const char* kShell = "/bin/sh";

void LogStartFailure(const std::string& commandLine, const std::string& reason)
{
    AppendLog("Execution of command '" + commandLine + "' failed (" + reason + ")");
}

std::string ErrorText(int err)
{
    return "error " + std::to_string(err) + ": " + std::strerror(err);
}

// Starts the child in its own session, stdin from /dev/null, default signal handling and
// none of the program's other descriptors. 0 or an errno value.
int SpawnChild(const std::vector<std::string>& words, pid_t& pid)
{
    std::vector<char*> argv;
    for (const std::string& w : words)
        argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
#ifdef POSIX_SPAWN_SETSID
    flags |= POSIX_SPAWN_SETSID;
#endif
    posix_spawnattr_setflags(&attr, flags);

    int err = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return err;
}

} // namespace

int ChildWaiterThread(ChildWaitRecord* record)
{
    int status = 0;
    pid_t r;
    do {
        r = waitpid((pid_t)record->pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    std::uint32_t code;
    if (r < 0)
        code = 0xFFFFFFFFu; // the end was not observed: never taken for success
    else if (WIFEXITED(status))
        code = (std::uint32_t)WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        code = 128u + (std::uint32_t)WTERMSIG(status);
    else
        code = 0xFFFFFFFFu;
    record->exitCode.store(code);
    {
        std::lock_guard<std::mutex> lock(record->mutex);
        record->running.store(false, std::memory_order_release);
    }
    record->ended.notify_all();
    return 0;
}

std::int32_t RunCommand(const std::string& commandLine, int flags, ChildTerminationHandler handler)
{
    if (commandLine.empty())
        return 0;
    if (!(flags & kExecSync)) {
        LogStartFailure(commandLine, "only waited-for runs are made");
        return -1;
    }
    std::vector<std::string> words;
    if (!SplitCommandLine(commandLine, words)) {
        LogStartFailure(commandLine, "unbalanced quotes");
        return -1;
    }
    if (words.empty()) {
        LogStartFailure(commandLine, "no program named");
        return -1;
    }
    pid_t pid = 0;
    if (int err = SpawnChild(words, pid); err != 0) {
        LogStartFailure(commandLine, ErrorText(err));
        return -1;
    }

    auto record = std::make_unique<ChildWaitRecord>();
    record->pid = (std::uint32_t)pid;
    record->handler = std::move(handler);
    record->running.store(true);

    std::thread waiter;
    try {
        waiter = std::thread(ChildWaiterThread, record.get());
    } catch (const std::system_error&) {
        // Nobody can watch the child: it runs on, and the non-zero id reports a failure.
        return (std::int32_t)pid;
    }

    while (record->running.load(std::memory_order_acquire)) {
        {
            std::unique_lock<std::mutex> lock(record->mutex);
            record->ended.wait_for(lock, std::chrono::milliseconds(50),
                                   [&] { return !record->running.load(std::memory_order_acquire); });
        }
        PumpMessages();
    }
    waiter.join();

    const std::uint32_t code = record->exitCode.load();
    if (record->handler)
        record->handler(record->pid, code);
    return (std::int32_t)code;
}

namespace ombrel {

bool wxShell(const std::string& command)
{
    std::string line = kShell;
    if (!command.empty())
        line += " -c " + ShellQuote(command);
    return RunCommand(line, kExecSync) == 0;
}

} // namespace ombrel
