#include "engine/SafeFile.h"
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Removes a file without losing the errno of the failure that made it unwanted.
void RemoveKeepingErrno(const std::string& path)
{
    const int saved = errno;
    unlink(path.c_str());
    errno = saved;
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

// A temporary file of its own beside path, so two writers of one target (two processes, or
// two threads) never write into each other's temporary file. Returns -1 when none can be made.
int CreateUniquePart(const std::string& path, std::string& part)
{
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        part = PartFileName(path) + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
        const int fd = open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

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

bool WriteFileReplacing(const std::string& path, std::initializer_list<std::string_view> pieces, int exactMode)
{
    std::string part;
    const int fd = CreateUniquePart(path, part);
    if (fd < 0)
        return false;
    bool ok = exactMode < 0 || fchmod(fd, (mode_t)exactMode) == 0;
    for (std::string_view piece : pieces)
        ok = ok && WriteAll(fd, piece);
    if (close(fd) != 0)
        ok = false;
    if (!ok) {
        RemoveKeepingErrno(part);
        return false;
    }
    return CommitPartFile(part, path);
}

bool WriteFileReplacing(const std::string& path, std::string_view bytes, int exactMode)
{
    return WriteFileReplacing(path, {bytes}, exactMode);
}
