/*
 * Reads and rewrites a text file through a descriptor the caller keeps, and tells whether a folder
 * accepts new files by creating one there.
 */
#include "engine/RecordFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "engine/SafeFile.h"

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
    // Truncating leaves the descriptor's offset where it was; without the seek, writing could
    // resume there, after a gap of zero bytes.
    return ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0 && WriteAll(fd, text);
}

int FolderWriteError(const std::string& folder)
{
    int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        close(fd);
        return 0;
    }
    // These errors can mean unnamed files are unsupported here, so a named probe decides; others,
    // such as EACCES, are the answer.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return errno;
    const std::string probe = folder + "/.OmbrelDVD.probe-" + std::to_string(getpid());
    fd = open(probe.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    close(fd);
    unlink(probe.c_str());
    return 0;
}
