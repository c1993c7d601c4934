#include "engine/processes/ProcessRunner.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <utility>
#include <unistd.h>
#include <vector>

#include "engine/processes/ShellQuote.h"
#include "engine/Utilities.h"

extern char** environ;

namespace {

constexpr const char* kShell = "/bin/sh";
// Exit code of a guard that could not start the command (its errno went to the caller).
constexpr int kNotStarted = 127;

void LogStartFailure(const std::string& commandLine, const std::string& reason)
{
    AppendLog("Execution of command '" + commandLine + "' failed (" + reason + ")");
}

std::string ErrorText(int err)
{
    return "error " + std::to_string(err) + ": " + std::strerror(err);
}

bool IsExecutableFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The file that exec would run for program: a name with "/" as it stands, otherwise the
// first executable of that name in PATH (an empty entry is the current directory).
// 0 or an errno value.
int FindProgram(const std::string& program, std::string& path)
{
    if (program.find('/') != std::string::npos) {
        path = program;
        return 0;
    }
    const char* env = std::getenv("PATH");
    const std::string list = env ? env : "/bin:/usr/bin";
    std::size_t start = 0;
    for (;;) {
        std::size_t colon = list.find(':', start);
        const std::string dir = list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
        if (IsExecutableFile(candidate)) {
            path = candidate;
            return 0;
        }
        if (colon == std::string::npos)
            return ENOENT;
        start = colon + 1;
    }
}

void DefaultSignals()
{
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig)
        sigaction(sig, &dfl, nullptr); // fails harmlessly for KILL, STOP and the reserved ones
}

// Closes every descriptor from 3 up except those of keep (-1 entries count for nothing).
// Async-signal-safe: no allocation.
void CloseAllBut(std::initializer_list<int> keep)
{
    int sorted[8];
    int n = 0;
    for (int fd : keep) {
        if (fd < 3 || n == 8)
            continue;
        int i = n++;
        while (i > 0 && sorted[i - 1] > fd) {
            sorted[i] = sorted[i - 1];
            --i;
        }
        sorted[i] = fd;
    }
    unsigned from = 3;
    for (int i = 0; i < n; ++i) {
        if ((unsigned)sorted[i] > from)
            close_range(from, (unsigned)sorted[i] - 1, 0);
        if ((unsigned)sorted[i] + 1 > from)
            from = (unsigned)sorted[i] + 1;
    }
    close_range(from, ~0u, 0);
}

// The read end of a pipe whose write end only this process holds, for as long as it lives:
// a guard sees the pipe's hang-up the moment the program ends, however it ends. (A parent-
// death signal would come when the thread that started the guard ends, which for a program
// started by a worker thread is too soon.)
int LifelineFd()
{
    static int readEnd = -1;
    static std::once_flag once;
    std::call_once(once, [] {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) == 0)
            readEnd = fds[0]; // the write end stays open, unused, until the process ends
    });
    return readEnd;
}

// What a started guard needs of the caller's; everything is made before the fork, since the
// guard may not allocate.
struct GuardStart {
    const char* path;
    char* const* argv;
    int in, out, err;  // -1: /dev/null
    int startErrW;     // the errno of a failed start goes here
    int lifeline;
};

// Gives the child its standard streams: the caller's descriptors, /dev/null for -1.
void SetStandardStreams(const GuardStart& g)
{
    int fds[3] = {g.in, g.out, g.err};
    for (int i = 0; i < 3; ++i)
        if (fds[i] < 0)
            fds[i] = open("/dev/null", i == 0 ? O_RDONLY : O_WRONLY);
    // Out of the way first, so that no dup2 overwrites a descriptor still to be placed.
    int moved[3];
    for (int i = 0; i < 3; ++i)
        moved[i] = fds[i] < 0 ? -1 : fcntl(fds[i], F_DUPFD, 3);
    for (int i = 0; i < 3; ++i)
        if (moved[i] >= 0)
            dup2(moved[i], i);
}

// The forked guard. Only async-signal-safe calls from here on: the program has other
// threads, whose locks the copy may hold. Every signal is blocked (the starter blocked them
// around the fork, so no handler of the program's ever runs here). It starts the program in a
// session of its own, waits for it and passes its exit code on. When the program dies (the
// lifeline hangs up) or the guard is told to stop (SIGTERM, SIGINT, SIGHUP), it kills the
// whole session; when the program ends, whatever it left in its session is told to stop too.
[[noreturn]] void RunGuard(const GuardStart& g)
{
    sigset_t waitFor;
    sigemptyset(&waitFor);
    for (int sig : {SIGCHLD, SIGTERM, SIGINT, SIGHUP})
        sigaddset(&waitFor, sig);
    const int signals = signalfd(-1, &waitFor, SFD_CLOEXEC);
    if (signals < 0) {
        const int err = errno;
        (void)!write(g.startErrW, &err, sizeof err);
        _exit(kNotStarted);
    }
    // Of the program's descriptors only the child's streams and the guard's own stay.
    CloseAllBut({g.in, g.out, g.err, g.startErrW, g.lifeline, signals});

    const pid_t child = fork();
    if (child == 0) {
        setsid();
        DefaultSignals();
        SetStandardStreams(g);
        CloseAllBut({g.startErrW});
        fcntl(g.startErrW, F_SETFD, FD_CLOEXEC);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execv(g.path, g.argv);
        const int err = errno;
        (void)!write(g.startErrW, &err, sizeof err);
        _exit(kNotStarted);
    }
    if (child < 0) {
        const int err = errno;
        (void)!write(g.startErrW, &err, sizeof err);
        _exit(kNotStarted);
    }
    for (int fd : {g.in, g.out, g.err, g.startErrW})
        if (fd > 2)
            close(fd);

    auto killAll = [child](int exitCode) {
        kill(-child, SIGKILL); // the session, once the child has made it
        kill(child, SIGKILL);  // the child itself, should it not have got so far
        waitpid(child, nullptr, 0);
        _exit(exitCode);
    };
    for (;;) {
        pollfd watch[2] = {{signals, POLLIN, 0}, {g.lifeline, POLLIN, 0}};
        if (poll(watch, g.lifeline >= 0 ? 2 : 1, -1) < 0)
            continue;
        if (watch[1].revents)
            killAll(128 + SIGKILL); // nobody is left to hear the code
        if (!(watch[0].revents & POLLIN))
            continue;
        signalfd_siginfo info;
        if (read(signals, &info, sizeof info) != (ssize_t)sizeof info)
            continue;
        if (info.ssi_signo != SIGCHLD)
            killAll(128 + (int)info.ssi_signo);
        siginfo_t ended{};
        if (waitid(P_PID, (id_t)child, &ended, WEXITED | WNOHANG | WNOWAIT) != 0 || ended.si_pid != child)
            continue;
        // The child is a zombie here, so its session id still names its session only.
        kill(-child, SIGTERM);
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        if (WIFEXITED(status))
            _exit(WEXITSTATUS(status));
        _exit(WIFSIGNALED(status) ? 128 + WTERMSIG(status) : kNotStarted);
    }
}

// The guards running now, by process descriptor (which never names a reused process id), so
// that the program's end on a signal can stop them all.
struct GuardRegistry {
    std::timed_mutex mutex;
    std::vector<int> pidfds;
    bool stopping = false;
};

GuardRegistry& Guards()
{
    static GuardRegistry* registry = new GuardRegistry; // outlives every static destructor
    return *registry;
}

// By system call: this C library's header declares the wrappers without C linkage.
int OpenProcessFd(pid_t pid)
{
    return (int)syscall(SYS_pidfd_open, pid, 0);
}

int SignalProcessFd(int pidfd, int sig)
{
    return (int)syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0);
}

bool HasEnded(int pidfd)
{
    pollfd p{pidfd, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
}

// Starts the guard (and through it the program) with the caller's descriptors; the guard's id
// once the program runs, else -1 with the errno in err.
pid_t ForkGuard(const char* path, char* const* argv, const GuardedStreams& streams, int& err)
{
    int start[2];
    if (pipe2(start, O_CLOEXEC) != 0) {
        err = errno;
        return -1;
    }
    GuardStart g{path, argv, streams.in, streams.out, streams.err, start[1], LifelineFd()};

    GuardRegistry& guards = Guards();
    std::unique_lock<std::timed_mutex> lock(guards.mutex);
    if (guards.stopping) {
        close(start[0]);
        close(start[1]);
        err = ECANCELED;
        return -1;
    }
    // No handler of the program's may run in the guard before it has blocked them itself.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    const pid_t guard = fork();
    if (guard == 0)
        RunGuard(g);
    const int forkErr = errno;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    close(start[1]);
    if (guard < 0) {
        close(start[0]);
        err = forkErr;
        return -1;
    }
    const int pidfd = OpenProcessFd(guard);
    if (pidfd >= 0) {
        std::erase_if(guards.pidfds, [](int fd) {
            if (!HasEnded(fd))
                return false;
            close(fd);
            return true;
        });
        guards.pidfds.push_back(pidfd);
    }
    lock.unlock();

    // Ends when the program has started (the descriptor closes at its exec) or with the
    // errno of what went wrong.
    int startErr = 0;
    ssize_t n;
    while ((n = read(start[0], &startErr, sizeof startErr)) < 0 && errno == EINTR) {
    }
    close(start[0]);
    if (n == (ssize_t)sizeof startErr) {
        while (waitpid(guard, nullptr, 0) < 0 && errno == EINTR) {
        }
        err = startErr;
        return -1;
    }
    return guard;
}

// The words as a shell would take them, for the trace log: quoted only where they must be.
std::string JoinedForLog(const std::vector<std::string>& args)
{
    std::string line;
    for (const std::string& a : args) {
        bool plain = !a.empty();
        for (unsigned char c : a)
            plain = plain && (std::isalnum(c) || std::strchr("/._-+=:,@%", c));
        line += (line.empty() ? "" : " ") + (plain ? a : ShellQuote(a));
    }
    return line;
}

bool IsBlank(const std::string& line)
{
    for (unsigned char c : line)
        if (std::isalnum(c))
            return false;
    return true;
}

// The tools mark their lines "INFO:", "WARN:", "STAT:" or "ERR:" / "**ERROR:"; the shell
// and others just say what went wrong.
bool TellsOfAnError(const std::string& line)
{
    std::string lower;
    for (unsigned char c : line)
        lower += (char)std::tolower(c);
    const std::size_t start = lower.find_first_not_of(" \t*");
    for (const char* mark : {"info", "warn", "stat"})
        if (start != std::string::npos && lower.compare(start, std::strlen(mark), mark) == 0)
            return false;
    for (const char* word : {"err", "fail", "cannot", "can't", "could not", "unable", "no such", "not found", "denied", "no space"})
        if (lower.find(word) != std::string::npos)
            return true;
    return false;
}

// Cuts the child's output into lines for the trace log. A line ended by a lone carriage
// return is a progress line that the next one overwrites on a terminal: it is dropped.
class COutputLines {
public:
    void Add(const char* data, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i) {
            const char c = data[i];
            if (m_pendingReturn) {
                m_pendingReturn = false;
                if (c != '\n')
                    m_line.clear();
            }
            if (c == '\n')
                Finish();
            else if (c == '\r')
                m_pendingReturn = true;
            else
                m_line += c;
        }
    }
    // The last line, whether or not a line end followed it.
    void Flush()
    {
        if (!m_pendingReturn && !m_line.empty())
            Finish();
        m_line.clear();
    }
    // The first error line: in a pipe of tools the first one to fail names the cause, and
    // the next one then only fails for want of input. Else the last line that says something.
    std::string Telling() const { return m_firstError.empty() ? m_last : m_firstError; }

private:
    void Finish()
    {
        if (!IsBlank(m_line)) {
            AppendLog("  " + m_line);
            if (!BlamesNoError(m_line)) {
                m_last = m_line;
                if (m_firstError.empty() && TellsOfAnError(m_line))
                    m_firstError = m_line;
            }
        }
        m_line.clear();
    }

    // A tool that failed while the system's error number was 0 says "Success" for its cause
    // ("ERR:  Error 0 -- Success -- writing data", "...: Success"): that line names nothing.
    static bool BlamesNoError(const std::string& line)
    {
        static const std::string kEnd = ": Success";
        return line.find("-- Success --") != std::string::npos ||
               (line.size() >= kEnd.size() && line.compare(line.size() - kEnd.size(), kEnd.size(), kEnd) == 0);
    }

    std::string m_line, m_last, m_firstError;
    bool m_pendingReturn = false;
};

std::uint32_t ExitCodeOf(int status)
{
    if (WIFEXITED(status))
        return (std::uint32_t)WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128u + (std::uint32_t)WTERMSIG(status);
    return 0xFFFFFFFFu;
}

} // namespace

int ChildWaiterThread(ChildWaitRecord* record)
{
    COutputLines lines;
    bool eof = record->outputFd < 0;
    bool exited = false;
    int idleAfterExit = 0;
    std::uint32_t code = 0xFFFFFFFFu; // an end not observed is never taken for success
    char buf[4096];
    while (!exited || (!eof && idleAfterExit < 10)) {
        if (!eof) {
            pollfd p{record->outputFd, POLLIN, 0};
            const int ready = poll(&p, 1, 50);
            if (ready > 0) {
                const ssize_t n = read(record->outputFd, buf, sizeof buf);
                if (n > 0) {
                    lines.Add(buf, (std::size_t)n);
                    idleAfterExit = 0;
                } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                    eof = true;
                }
            } else if (exited) {
                ++idleAfterExit; // something the command started still holds its output
            }
        }
        if (!exited) {
            int status = 0;
            // Once the output has ended there is nothing to copy: wait for the end itself.
            const pid_t r = waitpid((pid_t)record->pid, &status, eof ? 0 : WNOHANG);
            if (r == (pid_t)record->pid) {
                exited = true;
                code = ExitCodeOf(status);
            } else if (r < 0 && errno != EINTR) {
                exited = true;
            }
        }
    }
    lines.Flush();
    record->errorLine = lines.Telling();
    record->exitCode.store(code);
    {
        std::lock_guard<std::mutex> lock(record->mutex);
        record->running.store(false, std::memory_order_release);
    }
    record->ended.notify_all();
    return 0;
}

std::int32_t RunCommand(const std::string& commandLine, int flags, ChildTerminationHandler handler,
                        std::string* errorLine)
{
    if (errorLine)
        errorLine->clear();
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
    std::string path;
    if (int err = FindProgram(words[0], path); err != 0) {
        LogStartFailure(commandLine, ErrorText(err));
        return -1;
    }
    // Everything the guard needs is made before the fork: it may not allocate.
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        LogStartFailure(commandLine, ErrorText(errno));
        return -1;
    }
    AppendLog("Running " + commandLine);
    int startErr = 0;
    const pid_t guard = ForkGuard(path.c_str(), argv.data(), GuardedStreams{-1, out[1], out[1]}, startErr);
    close(out[1]);
    if (guard < 0) {
        close(out[0]);
        LogStartFailure(commandLine, ErrorText(startErr));
        return -1;
    }

    auto record = std::make_unique<ChildWaitRecord>();
    record->pid = (std::uint32_t)guard;
    record->handler = std::move(handler);
    record->outputFd = out[0];
    record->running.store(true);

    std::thread waiter;
    try {
        waiter = std::thread(ChildWaiterThread, record.get());
    } catch (const std::system_error&) {
        // Nobody can watch the child: it runs on, and the non-zero id reports a failure.
        close(out[0]);
        return (std::int32_t)guard;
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
    close(out[0]);

    const std::uint32_t code = record->exitCode.load();
    if (errorLine)
        *errorLine = record->errorLine;
    if (record->handler)
        record->handler(record->pid, code);
    return (std::int32_t)code;
}

pid_t StartGuarded(const std::vector<std::string>& args, const GuardedStreams& streams, std::string* why)
{
    if (why)
        why->clear();
    const std::string line = JoinedForLog(args);
    auto fail = [&](const std::string& reason) {
        AppendLog("Execution of '" + line + "' failed (" + reason + ")");
        if (why)
            *why = reason;
        return (pid_t)-1;
    };
    if (args.empty() || args[0].empty())
        return fail("no program named");
    std::string path;
    if (int err = FindProgram(args[0], path); err != 0)
        return fail(ErrorText(err));
    std::vector<std::string> words = args;
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    AppendLog("Running " + line);
    int err = 0;
    const pid_t guard = ForkGuard(path.c_str(), argv.data(), streams, err);
    if (guard < 0)
        return fail(ErrorText(err));
    return guard;
}

void StopGuardedPrograms(int timeoutMs)
{
    GuardRegistry& guards = Guards();
    // A guard being started holds the lock for a moment; should it not come free, the guards
    // still end with this program, when their lifeline hangs up.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::timed_mutex> lock(guards.mutex, std::defer_lock);
    if (!lock.try_lock_until(deadline))
        return;
    guards.stopping = true;
    std::vector<pollfd> running;
    for (int fd : guards.pidfds)
        if (!HasEnded(fd) && SignalProcessFd(fd, SIGTERM) == 0)
            running.push_back({fd, POLLIN, 0});
    // A guard ends once it has killed its program's session and buried the program.
    while (!running.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || poll(running.data(), running.size(), (int)left.count()) < 0)
            break;
        std::erase_if(running, [](const pollfd& p) { return p.revents != 0; });
    }
}

namespace ombrel {

bool wxShell(const std::string& command, std::string* errorLine)
{
    std::string line = kShell;
    if (!command.empty())
        line += " -c " + ShellQuote(command);
    return RunCommand(line, kExecSync, {}, errorLine) == 0;
}

} // namespace ombrel
