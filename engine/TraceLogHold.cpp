#include "engine/TraceLogHold.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <mutex>
#include <string>

#include "engine/Utilities.h"

namespace {

// The program's descriptor of the log, under its shared lock; -1 while none is held.
struct Hold {
    std::mutex mutex;
    int fd = -1;
    std::string path;
};

Hold& TheHold()
{
    static Hold hold;
    return hold;
}

bool NamesTheHeldFile(int fd, const std::string& path)
{
    struct stat held, named;
    return fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

void LockShared(int fd)
{
    // A file system without locks leaves the hold a plain descriptor; nothing else to do.
    while (flock(fd, LOCK_SH) != 0 && errno == EINTR) {
    }
}

int OpenLog(const std::string& path)
{
    // No link is followed and a pipe put in the log's place never blocks the open.
    return open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
}

// With the hold's mutex taken.
void Renew(Hold& hold)
{
    const std::string path = TraceLogPath();
    if (hold.fd >= 0 && hold.path == path && NamesTheHeldFile(hold.fd, path))
        return;
    int fd = OpenLog(path);
    if (fd < 0 && errno == ENOENT && MakeUserFolder(GetStateDir()))
        fd = OpenLog(path);
    struct stat st;
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        close(fd);
        fd = -1;
    }
    if (fd >= 0)
        LockShared(fd);
    if (hold.fd >= 0)
        close(hold.fd);
    hold.fd = fd;
    hold.path = path;
}

// The number of whole-file locks the system lists on the file open at fd, those still waited
// for too; -1 when there is no list (no /proc) or the file cannot be looked at.
int ListedLocksOn(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return -1;
    std::ifstream locks("/proc/locks");
    if (!locks)
        return -1;
    char file[64];
    std::snprintf(file, sizeof file, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                  (unsigned long long)st.st_ino);
    // Lines like "3: FLOCK  ADVISORY  READ  1234 08:02:131073 0 EOF"; a waiter's has "->"
    // after the number.
    int count = 0;
    for (std::string line; std::getline(locks, line);) {
        std::istringstream words(line);
        std::string number, kind, word;
        if (!(words >> number >> kind))
            continue;
        if (kind == "->" && !(words >> kind))
            continue;
        if (kind != "FLOCK")
            continue;
        bool onFile = false;
        while (words >> word)
            onFile = onFile || word == file;
        count += onFile ? 1 : 0;
    }
    return count;
}

} // namespace

OtherPrograms OtherProgramsHoldTraceLog()
{
    Hold& hold = TheHold();
    std::lock_guard<std::mutex> lock(hold.mutex);
    Renew(hold);
    if (hold.fd < 0)
        return OtherPrograms::Unknown;
    // Others listed: no need to let the hold go. The list leaves out programs it cannot see
    // (another process namespace); whoever seems alone asks the lock itself.
    if (ListedLocksOn(hold.fd) > 1)
        return OtherPrograms::Running;
    // An exclusive lock is granted only to a program alone.
    const bool alone = flock(hold.fd, LOCK_EX | LOCK_NB) == 0;
    const int err = errno;
    LockShared(hold.fd);
    if (alone)
        return OtherPrograms::None;
    return err == EWOULDBLOCK ? OtherPrograms::Running : OtherPrograms::Unknown;
}

void HoldTraceLog()
{
    Hold& hold = TheHold();
    std::lock_guard<std::mutex> lock(hold.mutex);
    Renew(hold);
}

bool StartTraceLogAfresh()
{
    Hold& hold = TheHold();
    std::lock_guard<std::mutex> lock(hold.mutex);
    Renew(hold);
    if (hold.fd < 0)
        return false;
    // Turning the shared lock into an exclusive one succeeds only when no other program holds
    // the log. A refused change may have let the shared lock go, so it is taken again in any case.
    const bool alone = flock(hold.fd, LOCK_EX | LOCK_NB) == 0;
    const bool emptied = alone && ftruncate(hold.fd, 0) == 0;
    LockShared(hold.fd);
    return emptied;
}
