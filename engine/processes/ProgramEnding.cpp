#include "engine/processes/ProgramEnding.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "engine/pictures/PictureFile.h"
#include "engine/processes/ProcessRunner.h"
#include "engine/Utilities.h"

namespace {

constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};
// How long the tools get to end before the clean-up goes on without them: their guards kill
// them outright, so this is only a bound for a guard that cannot be scheduled.
constexpr int kToolStopMs = 5000;

struct Cleanups {
    std::mutex mutex;
    std::uint64_t next = 1;
    std::map<std::uint64_t, std::function<void()>> byId;
};

Cleanups& Registry()
{
    static Cleanups* cleanups = new Cleanups; // outlives every static destructor
    return *cleanups;
}

int s_wakeWrite = -1;
std::atomic<bool> s_signalled{false};
static_assert(std::atomic<bool>::is_always_lock_free, "used in a signal handler");

void OnEndingSignal(int sig)
{
    const int saved = errno;
    if (s_signalled.exchange(true)) {
        // The first end is under way and the user insists: end now.
        signal(sig, SIG_DFL);
        raise(sig);
    } else {
        const unsigned char code = (unsigned char)sig;
        if (write(s_wakeWrite, &code, 1) != 1) {
            signal(sig, SIG_DFL);
            raise(sig);
        }
    }
    errno = saved;
}

[[noreturn]] void EndBySignal(int sig)
{
    const char* name = sigabbrev_np(sig);
    AppendLog(std::string("Ending on signal SIG") + (name ? name : std::to_string(sig).c_str()) +
              ": the tools are stopped and the step in progress is undone");
    {
        // Held from before the tools stop until the end: no clean-up goes away, and no new one
        // comes. A job that sees its tool stopped and unwinds waits at its first clean-up's
        // end, instead of going on, or taking its clean-up back half done, as the program ends.
        Cleanups& cleanups = Registry();
        cleanups.mutex.lock();
        StopGuardedPrograms(kToolStopMs);
        for (auto it = cleanups.byId.rbegin(); it != cleanups.byId.rend(); ++it) {
            try {
                it->second();
            } catch (...) {
            }
        }
        AppendLog("Ended");
        // The program ends by the signal, as it would have without a handler.
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&dfl.sa_mask);
        sigaction(sig, &dfl, nullptr);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, sig);
        pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
        raise(sig);
    }
    _exit(128 + sig);
}

void WaitForSignal(int wakeRead)
{
    for (;;) {
        unsigned char code = 0;
        const ssize_t n = read(wakeRead, &code, 1);
        if (n == 1)
            EndBySignal(code);
        if (n < 0 && errno == EINTR)
            continue;
        return; // cannot happen: the write end is never closed
    }
}

} // namespace

void InstallEndingSignals()
{
    static std::once_flag once;
    std::call_once(once, [] {
        EnsureMagick();
        int wake[2];
        if (pipe2(wake, O_CLOEXEC) != 0) {
            AppendLog(std::string("The program's end on a signal cannot be prepared: ") + std::strerror(errno));
            return;
        }
        fcntl(wake[1], F_SETFL, O_NONBLOCK);
        s_wakeWrite = wake[1];
        try {
            std::thread(WaitForSignal, wake[0]).detach();
        } catch (...) {
            AppendLog("The program's end on a signal cannot be prepared: no thread");
            return;
        }
        struct sigaction action {};
        action.sa_handler = OnEndingSignal;
        sigemptyset(&action.sa_mask);
        for (int sig : kEndingSignals)
            sigaddset(&action.sa_mask, sig);
        action.sa_flags = SA_RESTART;
        for (int sig : kEndingSignals)
            sigaction(sig, &action, nullptr);
    });
}

CEndingCleanup::CEndingCleanup(std::function<void()> cleanup)
{
    Cleanups& cleanups = Registry();
    std::lock_guard<std::mutex> lock(cleanups.mutex);
    m_id = cleanups.next++;
    cleanups.byId.emplace(m_id, std::move(cleanup));
}

CEndingCleanup::~CEndingCleanup()
{
    Cleanups& cleanups = Registry();
    std::lock_guard<std::mutex> lock(cleanups.mutex);
    cleanups.byId.erase(m_id);
}

CPartialFile::CPartialFile(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    m_folder = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_folder < 0) {
        m_error = errno;
        return;
    }
    m_file = openat(m_folder, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    struct stat made {};
    if (m_file < 0 || fstat(m_file, &made) != 0) {
        m_error = errno;
        return;
    }
    // The file stays open while the step lasts: its inode cannot be freed and given to a new
    // file at the same name meanwhile, so device and inode name this file alone.
    const int dir = m_folder;
    const dev_t dev = made.st_dev;
    const ino_t ino = made.st_ino;
    m_cleanup = std::make_unique<CEndingCleanup>([dir, name, dev, ino] {
        struct stat now {};
        if (fstatat(dir, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == dev && now.st_ino == ino)
            unlinkat(dir, name.c_str(), 0);
    });
}

CPartialFile::~CPartialFile()
{
    m_cleanup.reset(); // before the descriptors go
    if (m_file >= 0)
        close(m_file);
    if (m_folder >= 0)
        close(m_folder);
}
