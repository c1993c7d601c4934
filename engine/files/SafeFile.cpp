#include "engine/files/SafeFile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/files/FolderTree.h"

namespace {

// Removes a file without losing the errno of the failure that made it unwanted.
void RemoveKeepingErrno(const std::string& path)
{
    const int saved = errno;
    unlink(path.c_str());
    errno = saved;
}

// What the temporary files of path begin with; the pid and a number follow.
std::string UniquePartPrefix(const std::string& path)
{
    return PartFileName(path) + "-";
}

// A temporary file of its own beside path, so two writers of one target (two processes, or
// two threads) never write into each other's temporary file. Returns -1 when none can be made.
int CreateUniquePart(const std::string& path, std::string& part)
{
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        part = UniquePartPrefix(path) + std::to_string(getpid()) + "-" + std::to_string(counter++);
        const int fd = open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// The folder part of path ("." for a bare name) and the name in it.
void SplitPath(const std::string& path, std::string& folder, std::string& name)
{
    const std::size_t slash = path.rfind('/');
    folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// Makes the new name of a file in folder last across a power cut.
void SyncFolder(const std::string& path)
{
    std::string folder, name;
    SplitPath(path, folder, name);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd); // some file systems cannot: the file itself is on the disk already
        close(fd);
    }
}

bool IsDigits(const std::string& text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// A pid written in decimal: digits only, no sign, no leading zero, within the pid range.
bool ParsePid(const std::string& text, pid_t& pid)
{
    if (!IsDigits(text) || text[0] == '0' || text.size() > 9)
        return false;
    pid = (pid_t)std::stol(text);
    return true;
}

// Whether a process of that id exists (a process of another user counts as well).
bool ProcessLives(pid_t pid)
{
    return kill(pid, 0) == 0 || errno == EPERM;
}

} // namespace

void RemoveDeadPartFiles(const std::string& path)
{
    std::string folder, name;
    SplitPath(path, folder, name);
    const std::string prefix = UniquePartPrefix(name);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    for (const std::string& entry : FolderNamesAt(fd)) {
        if (entry.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string rest = entry.substr(prefix.size());
        const std::size_t dash = rest.find('-');
        pid_t pid = 0;
        if (dash == std::string::npos || !ParsePid(rest.substr(0, dash), pid) || !IsDigits(rest.substr(dash + 1)) ||
            ProcessLives(pid))
            continue;
        // Only a file of this user: a link or a folder of that name is nobody's temporary file.
        struct stat st;
        if (fstatat(fd, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid())
            unlinkat(fd, entry.c_str(), 0);
    }
    close(fd);
}

std::string PartFileName(const std::string& path)
{
    return path + ".part";
}

bool CommitPartFile(const std::string& partPath, const std::string& path)
{
    if (std::rename(partPath.c_str(), path.c_str()) == 0)
        return true;
    RemoveKeepingErrno(partPath);
    return false;
}

bool WriteFileReplacing(const std::string& path, std::initializer_list<std::string_view> pieces, int exactMode,
                        FileSync sync)
{
    std::string part;
    const int fd = CreateUniquePart(path, part);
    if (fd < 0)
        return false;
    bool ok = exactMode < 0 || fchmod(fd, (mode_t)exactMode) == 0;
    for (std::string_view piece : pieces)
        ok = ok && WriteAll(fd, piece);
    // The bytes reach the disk before the name does, so a power cut leaves the old file or the
    // new one, never an empty file under the name.
    if (ok && sync == FileSync::ToDisk && fsync(fd) != 0)
        ok = false;
    if (close(fd) != 0)
        ok = false;
    if (!ok) {
        RemoveKeepingErrno(part);
        return false;
    }
    if (!CommitPartFile(part, path))
        return false;
    if (sync == FileSync::ToDisk)
        SyncFolder(path);
    return true;
}

bool WriteFileReplacing(const std::string& path, std::string_view bytes, int exactMode, FileSync sync)
{
    return WriteFileReplacing(path, {bytes}, exactMode, sync);
}

bool WriteAll(int fd, std::string_view bytes)
{
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        p += n;
        left -= (std::size_t)n;
    }
    return true;
}
