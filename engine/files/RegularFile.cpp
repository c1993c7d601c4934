/*
 * Opens files for readers that can take regular files only, and words the reason when a path is
 * something else. OpenRegularFile decides on the opened descriptor, and the stream, the held file
 * and the whole-file read build on it; IsRegularFile asks about the path alone and opens nothing.
 * Success leaves why empty, failure leaves a text that IsNoSuchFile can test later.
 */
#include "engine/files/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/Utilities.h"

namespace {

std::string ReasonForType(mode_t mode)
{
    if (S_ISDIR(mode))
        return "it is a folder, not a file";
    if (S_ISFIFO(mode))
        return "it is a pipe, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "it is a device, not a file";
    if (S_ISSOCK(mode))
        return "it is a socket, not a file";
    return "it is not a regular file";
}

// A path that runs through a file, such as "a.txt/b", fails with ENOTDIR; it gets the ENOENT text
// so that IsNoSuchFile counts it as missing too.
std::string ReasonForError(int error)
{
    return std::strerror(error == ENOTDIR ? ENOENT : error);
}

} // namespace

int OpenRegularFile(const std::string& path, std::string& why)
{
    // Without O_NONBLOCK, opening a FIFO waits for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        why = ReasonForError(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Taken before close, which may overwrite errno.
        why = ReasonForError(errno);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        why = ReasonForType(st.st_mode);
        ::close(fd);
        return -1;
    }
    // O_NONBLOCK was wanted for the open alone, so the caller's descriptor goes back to ordinary
    // blocking mode.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    why.clear();
    return fd;
}

std::FILE* OpenRegularStream(const std::string& path, std::string& why)
{
    const int fd = OpenRegularFile(path, why);
    if (fd < 0)
        return nullptr;
    // On success the stream owns fd and fclose closes it; after a failed fdopen it must be closed
    // here.
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        why = ReasonForError(errno);
        ::close(fd);
    }
    return f;
}

bool IsRegularFile(const std::string& path, std::string& why)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        why = ReasonForError(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        why = ReasonForType(st.st_mode);
        return false;
    }
    why.clear();
    return true;
}

CHeldRegularFile::~CHeldRegularFile()
{
    Close();
}

bool CHeldRegularFile::Open(const std::string& path, std::string& why)
{
    // The earlier file goes even when the new open then fails, which leaves nothing held.
    Close();
    m_fd = OpenRegularFile(path, why);
    return m_fd >= 0;
}

void CHeldRegularFile::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // With -1 a second Close, or the destructor after it, cannot close a number that has since
    // gone to another file.
    m_fd = -1;
}

std::string CHeldRegularFile::Path() const
{
    // Good only while this object holds the file: after Close the number may name another one.
    return m_fd >= 0 ? "/proc/self/fd/" + std::to_string(m_fd) : std::string();
}

bool ReadRegularFile(const std::string& path, std::string& bytes, std::string& why, std::size_t maxBytes)
{
    bytes.clear();
    const int fd = OpenRegularFile(path, why);
    if (fd < 0)
        return false;
    struct stat st {};
    // When fstat fails, st stays zeroed: nothing is reserved and the check in the loop alone
    // enforces maxBytes. A file of exactly maxBytes bytes passes both checks.
    if (::fstat(fd, &st) == 0 && (unsigned long long)st.st_size > maxBytes) {
        ::close(fd);
        why = "it is too large (" + std::to_string((long long)st.st_size) + " bytes)";
        return false;
    }
    bytes.reserve((std::size_t)st.st_size); // read in one piece of memory, not grown by doubling
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            why = ReasonForError(errno);
            ::close(fd);
            bytes.clear();
            return false;
        }
        if (got == 0)
            break;
        // The file may have grown since it was measured.
        if (bytes.size() + (std::size_t)got > maxBytes) {
            why = "it is too large";
            ::close(fd);
            bytes.clear();
            return false;
        }
        bytes.append(buffer, (std::size_t)got);
    }
    ::close(fd);
    return true;
}

bool IsNoSuchFile(const std::string& why)
{
    // Compares texts, so why must come from the same strerror wording, under an unchanged locale.
    return why == std::strerror(ENOENT);
}

void LogRefusedFile(const std::string& path, const std::string& why)
{
    AppendLog(path + " is not read: " + why + ".");
}
