#include "engine/processes/ProgramEnding.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <ctime>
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
constexpr int kToolStopMs = 3000;
// How long the clean-ups may wait for a lock that a thread of the job holds.
constexpr int kCleanupLockMs = 1000;
// The last resort: whatever the ending thread waits for by then, the program ends, the partial
// files removed first.
constexpr int kLastResortMs = 6000;

struct Cleanups {
    std::timed_mutex mutex;
    std::uint64_t next = 1;
    std::map<std::uint64_t, std::function<void()>> byId;
};

Cleanups& Registry()
{
    static Cleanups* cleanups = new Cleanups; // outlives every static destructor
    return *cleanups;
}

int s_wakeWrite = -1;     // the ending thread's
int s_deadlineWrite = -1; // the last resort's
std::atomic<bool> s_signalled{false};
// Partial files being made and not yet in the table: the ending waits for them to be armed,
// and none is begun once a signal came, so that none is left behind the program's end.
std::atomic<int> s_making{0};
static_assert(std::atomic<int>::is_always_lock_free, "used in a signal handler");
static_assert(std::atomic<bool>::is_always_lock_free, "used in a signal handler");

// The partial files, in a table that their removal reads without a lock or an allocation:
// from the signal's handler, or from the last resort, whatever the other threads hold.
enum PartialState : int { kFree, kFilling, kArmed, kTaken };
struct PartialSlot {
    std::atomic<int> state{kFree};
    int folder = -1;
    dev_t dev = 0;
    ino_t ino = 0;
    char name[NAME_MAX + 1] = {};
};
static_assert(std::atomic<int>::is_always_lock_free, "used in a signal handler");
constexpr int kMostPartials = 64;
PartialSlot s_partials[kMostPartials];

[[noreturn]] void WaitForTheEnd()
{
    for (;;)
        pause();
}

// A slot for the file, or -1 when the table is full.
int ArmPartial(int folder, const std::string& name, dev_t dev, ino_t ino)
{
    if (name.size() > NAME_MAX)
        return -1;
    for (int i = 0; i < kMostPartials; ++i) {
        int expected = kFree;
        if (!s_partials[i].state.compare_exchange_strong(expected, kFilling))
            continue;
        PartialSlot& slot = s_partials[i];
        slot.folder = folder;
        slot.dev = dev;
        slot.ino = ino;
        std::memcpy(slot.name, name.c_str(), name.size() + 1);
        slot.state.store(kArmed);
        return i;
    }
    return -1;
}

// Gives the slot back; once the ending has taken it, waits for the program's end instead, for
// the removal may still be using the folder's descriptor.
void DisarmPartial(int i)
{
    int expected = kArmed;
    if (!s_partials[i].state.compare_exchange_strong(expected, kFree))
        WaitForTheEnd();
}

// Removes every partial file whose name still holds the very file made. Async-signal-safe,
// and takes no lock: any number of callers at once, each file removed once.
void RemovePartialFiles()
{
    for (int spins = 0; s_making.load() > 0 && spins < 1000; ++spins) {
        const timespec pause{0, 100000};
        nanosleep(&pause, nullptr);
    }
    for (PartialSlot& slot : s_partials) {
        int state = slot.state.load(std::memory_order_acquire);
        // One being filled in is armed a moment later.
        for (int spins = 0; state == kFilling && spins < 1000; ++spins) {
            const timespec pause{0, 100000};
            nanosleep(&pause, nullptr);
            state = slot.state.load(std::memory_order_acquire);
        }
        if (state != kArmed || !slot.state.compare_exchange_strong(state, kTaken))
            continue;
        struct stat now {};
        if (fstatat(slot.folder, slot.name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == slot.dev &&
            now.st_ino == slot.ino)
            unlinkat(slot.folder, slot.name, 0);
    }
}

// The trace log's path and the local time's offset, taken when the handlers are installed, for
// a line written without a lock or an allocation.
char s_logPath[PATH_MAX] = {};
long s_utcOffset = 0;

std::size_t PutText(char* out, std::size_t at, std::size_t size, const char* text)
{
    while (*text && at + 1 < size)
        out[at++] = *text++;
    return at;
}

std::size_t PutTwoDigits(char* out, std::size_t at, long value)
{
    out[at++] = (char)('0' + value / 10 % 10);
    out[at++] = (char)('0' + value % 10);
    return at;
}

std::size_t PutNumber(char* out, std::size_t at, std::size_t size, long value)
{
    char digits[24];
    int n = 0;
    do
        digits[n++] = (char)('0' + value % 10);
    while ((value /= 10) > 0 && n < 24);
    while (n > 0 && at + 1 < size)
        out[at++] = digits[--n];
    return at;
}

// A line of the trace log as AppendLog writes it, made and written by system calls alone.
void LogWithoutLocks(const char* text)
{
    if (!s_logPath[0])
        return;
    char line[512];
    const long day = ((long)time(nullptr) + s_utcOffset) % 86400;
    std::size_t at = 0;
    line[at++] = day / 36000 ? (char)('0' + day / 36000) : ' ';
    line[at++] = (char)('0' + day / 3600 % 10);
    line[at++] = ':';
    at = PutTwoDigits(line, at, day / 60 % 60);
    line[at++] = ':';
    at = PutTwoDigits(line, at, day % 60);
    at = PutText(line, at, sizeof line, "  [");
    at = PutNumber(line, at, sizeof line, (long)getpid());
    at = PutText(line, at, sizeof line, "] ");
    at = PutText(line, at, sizeof line - 1, text);
    line[at++] = '\n';
    const int fd = open(s_logPath, O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    (void)!write(fd, line, at);
    close(fd);
}

[[noreturn]] void RaiseAsIfUnhandled(int sig)
{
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
    _exit(128 + sig);
}

void OnEndingSignal(int sig)
{
    const int saved = errno;
    if (s_signalled.exchange(true)) {
        // The first end is under way and the user insists: end now, the partial files first.
        RemovePartialFiles();
        RaiseAsIfUnhandled(sig);
    }
    const unsigned char code = (unsigned char)sig;
    const bool ending = write(s_wakeWrite, &code, 1) == 1;
    const bool deadline = write(s_deadlineWrite, &code, 1) == 1;
    if (!ending || !deadline) {
        RemovePartialFiles();
        RaiseAsIfUnhandled(sig);
    }
    errno = saved;
}

[[noreturn]] void EndBySignal(int sig)
{
    // First what needs no lock: a thread of the job may hold any other at this moment.
    RemovePartialFiles();
    const char* name = sigabbrev_np(sig);
    AppendLog(std::string("Ending on signal SIG") + (name ? name : std::to_string(sig).c_str()) +
              ": the tools are stopped and the step in progress is undone");
    // Held from before the tools stop until the end: no clean-up goes away, and no new one
    // comes. A job that sees its tool stopped and unwinds waits at its first clean-up's end,
    // instead of going on, or taking its clean-up back half done, as the program ends. A
    // clean-up being made or taken back holds the lock for a moment only; should it not come
    // free, the tools still stop and the program ends without the other clean-ups.
    Cleanups& cleanups = Registry();
    const bool locked = cleanups.mutex.try_lock_for(std::chrono::milliseconds(kCleanupLockMs));
    StopGuardedPrograms(kToolStopMs);
    if (locked)
        for (auto it = cleanups.byId.rbegin(); it != cleanups.byId.rend(); ++it) {
            try {
                it->second();
            } catch (...) {
            }
        }
    else
        AppendLog("The clean-ups were busy: only the partial files were removed");
    AppendLog("Ended");
    // A partial file made while the tools stopped is in the table by now.
    RemovePartialFiles();
    RaiseAsIfUnhandled(sig);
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

// The last resort, on a thread that takes no lock and allocates nothing once it is woken: the
// ending thread may wait on what a blocked thread holds (the trace log, a clean-up's lock, the
// memory allocator's), yet the program ends within its bound.
void EndAtTheDeadline(int deadlineRead)
{
    unsigned char code = 0;
    ssize_t n;
    while ((n = read(deadlineRead, &code, 1)) < 0 && errno == EINTR) {
    }
    if (n != 1)
        return;
    timespec left{kLastResortMs / 1000, (kLastResortMs % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
    RemovePartialFiles();
    LogWithoutLocks("The ending did not finish in time: the partial files are removed and the program ends");
    RaiseAsIfUnhandled(code);
}

} // namespace

void InstallEndingSignals()
{
    static std::once_flag once;
    std::call_once(once, [] {
        EnsureMagick();
        int wake[2], deadline[2];
        if (pipe2(wake, O_CLOEXEC) != 0 || pipe2(deadline, O_CLOEXEC) != 0) {
            AppendLog(std::string("The program's end on a signal cannot be prepared: ") + std::strerror(errno));
            return;
        }
        fcntl(wake[1], F_SETFL, O_NONBLOCK);
        fcntl(deadline[1], F_SETFL, O_NONBLOCK);
        s_wakeWrite = wake[1];
        s_deadlineWrite = deadline[1];
        const std::string log = TraceLogPath();
        if (log.size() < sizeof s_logPath)
            std::memcpy(s_logPath, log.c_str(), log.size() + 1);
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        if (localtime_r(&now, &local))
            s_utcOffset = local.tm_gmtoff;
        try {
            std::thread(WaitForSignal, wake[0]).detach();
            std::thread(EndAtTheDeadline, deadline[0]).detach();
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
    std::lock_guard<std::timed_mutex> lock(cleanups.mutex);
    m_id = cleanups.next++;
    cleanups.byId.emplace(m_id, std::move(cleanup));
}

CEndingCleanup::~CEndingCleanup()
{
    Cleanups& cleanups = Registry();
    // The clean-up goes outside the lock: what it holds is its owner's to release.
    std::function<void()> gone;
    std::lock_guard<std::timed_mutex> lock(cleanups.mutex);
    const auto it = cleanups.byId.find(m_id);
    if (it != cleanups.byId.end()) {
        gone = std::move(it->second);
        cleanups.byId.erase(it);
    }
}

CPartialFile::CPartialFile(const std::string& path, bool exclusive)
{
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    struct Making {
        Making() { s_making.fetch_add(1); }
        ~Making() { Done(); }
        void Done()
        {
            if (!done)
                s_making.fetch_sub(1);
            done = true;
        }
        bool done = false;
    } making;
    if (s_signalled.load()) {
        m_error = EINTR; // the program is ending: no new partial file
        return;
    }
    m_folder = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_folder < 0) {
        m_error = errno;
        return;
    }
    m_file = openat(m_folder, name.c_str(), O_WRONLY | O_CREAT | (exclusive ? O_EXCL : O_TRUNC) | O_NOFOLLOW | O_CLOEXEC, 0666);
    struct stat made {};
    if (m_file < 0 || fstat(m_file, &made) != 0) {
        m_error = errno;
        return;
    }
    m_dev = made.st_dev;
    m_ino = made.st_ino;
    // The file stays open while the step lasts: its inode cannot be freed and given to a new
    // file at the same name meanwhile, so device and inode name this file alone.
    m_slot = ArmPartial(m_folder, name, made.st_dev, made.st_ino);
    making.Done();
    if (m_slot >= 0) {
        if (s_signalled.load()) {
            // The ending may have looked at the table before: the file goes now.
            RemovePartialFiles();
            WaitForTheEnd();
        }
        return;
    }
    // More partial files at once than the table holds: this one goes with the other clean-ups.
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
    // Before the descriptors go.
    if (m_slot >= 0)
        DisarmPartial(m_slot);
    m_cleanup.reset();
    if (m_file >= 0)
        close(m_file);
    if (m_folder >= 0)
        close(m_folder);
}
