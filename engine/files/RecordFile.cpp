#include "engine/files/RecordFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "engine/files/SafeFile.h"

std::string ReadRecordFile(int fd)
{
    std::string text;
    char buf[4096];
    off_t at = 0;
    for (;;) {
        const ssize_t n = pread(fd, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buf, (std::size_t)n);
        at += n;
    }
    return text;
}

bool RewriteRecordFile(int fd, const std::string& text)
{
    return ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0 && WriteAll(fd, text);
}

int FolderWriteError(const std::string& folder)
{
    // Held only to make files in: a folder the user may write but not list is tried too.
    const int dirFd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return errno;
    int err = 0;
    int fd = openat(dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // No unnamed files here: a named one of its own, made and removed in the same folder.
        static std::atomic<unsigned> counter{0};
        const std::string probe = ".OmbrelDVD.probe-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
        fd = openat(dirFd, probe.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0)
            unlinkat(dirFd, probe.c_str(), 0);
    }
    if (fd < 0)
        err = errno;
    else
        close(fd);
    close(dirFd);
    return err;
}
