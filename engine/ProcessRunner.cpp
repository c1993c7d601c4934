#include "engine/ProcessRunner.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <utility>
#include <unistd.h>
#include <vector>

#include "engine/ShellQuote.h"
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

// Closes every descriptor from 3 up except a and b.
void CloseAllBut(int a, int b)
{
    if (a > b)
        std::swap(a, b);
    if (a > 3)
        close_range(3u, (unsigned)a - 1, 0);
    if (b > a + 1)
        close_range((unsigned)a + 1, (unsigned)b - 1, 0);
    close_range((unsigned)b + 1, ~0u, 0);
}

// The forked guard. Only async-signal-safe calls from here on: the program has other
// threads, whose locks the copy may hold. It starts the command in a session of its own,
// waits for it and passes its exit code on. When the program dies (the parent-death
// signal, which the kernel sends when the thread that forked the guard ends; that thread
// waits in RunCommand for the whole run) or the guard is told to stop, it kills the whole
// session; when the command ends, whatever it left in its session is told to stop too.
[[noreturn]] void RunGuard(const char* path, char* const argv[], int outW, int errW, pid_t program)
{
    sigset_t waitFor;
    sigemptyset(&waitFor);
    for (int sig : {SIGCHLD, SIGTERM, SIGINT, SIGHUP})
        sigaddset(&waitFor, sig);
    sigprocmask(SIG_SETMASK, &waitFor, nullptr);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != program) // the program died before the signal was armed
        _exit(kNotStarted);

    // Of the program's descriptors only the standard streams and the two pipes stay.
    CloseAllBut(outW, errW);

    const pid_t child = fork();
    if (child == 0) {
        setsid();
        DefaultSignals();
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        const int null = open("/dev/null", O_RDONLY);
        if (null >= 0 && null != 0) {
            dup2(null, 0);
            close(null);
        }
        dup2(outW, 1);
        dup2(outW, 2);
        if (outW > 2)
            close(outW);
        execv(path, argv);
        const int err = errno;
        (void)!write(errW, &err, sizeof err);
        _exit(kNotStarted);
    }
    if (child < 0) {
        const int err = errno;
        (void)!write(errW, &err, sizeof err);
        _exit(kNotStarted);
    }
    close(outW);
    close(errW);

    for (;;) {
        siginfo_t info;
        const int sig = sigwaitinfo(&waitFor, &info);
        if (sig < 0)
            continue;
        if (sig != SIGCHLD) {
            kill(-child, SIGKILL); // the session, once the child has made it
            kill(child, SIGKILL);  // the child itself, should it not have got so far
            waitpid(child, nullptr, 0);
            _exit(128 + sig);
        }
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
            m_last = m_line;
            if (m_firstError.empty() && TellsOfAnError(m_line))
                m_firstError = m_line;
        }
        m_line.clear();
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
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        LogStartFailure(commandLine, ErrorText(errno));
        return -1;
    }
    if (pipe2(err, O_CLOEXEC) != 0) {
        const int e = errno;
        close(out[0]);
        close(out[1]);
        LogStartFailure(commandLine, ErrorText(e));
        return -1;
    }
    AppendLog("Running " + commandLine);
    const pid_t program = getpid();
    const pid_t guard = fork();
    if (guard == 0)
        RunGuard(path.c_str(), argv.data(), out[1], err[1], program);
    const int forkErr = errno;
    close(out[1]);
    close(err[1]);
    if (guard < 0) {
        close(out[0]);
        close(err[0]);
        LogStartFailure(commandLine, ErrorText(forkErr));
        return -1;
    }
    // Ends when the command has started (the descriptor closes at its exec) or with the
    // errno of what went wrong.
    int startErr = 0;
    ssize_t n;
    while ((n = read(err[0], &startErr, sizeof startErr)) < 0 && errno == EINTR) {
    }
    close(err[0]);
    if (n == (ssize_t)sizeof startErr) {
        close(out[0]);
        while (waitpid(guard, nullptr, 0) < 0 && errno == EINTR) {
        }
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

namespace ombrel {

bool wxShell(const std::string& command, std::string* errorLine)
{
    std::string line = kShell;
    if (!command.empty())
        line += " -c " + ShellQuote(command);
    return RunCommand(line, kExecSync, {}, errorLine) == 0;
}

} // namespace ombrel
