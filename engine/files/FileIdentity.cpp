/*
 * Asks the kernel through statx for a file's device, inode and birth time, and turns the reply
 * into an identity that can be compared or kept as text and read back. The lookups by folder
 * descriptor share one query helper, where a test's hook may rewrite the reply before it is
 * judged. The set of files at the end works apart from that hook, with lstat and stat on whole
 * paths.
 */
#include "engine/files/FileIdentity.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace {
FileSystemAnswer& AnswerForTests()
{
    static FileSystemAnswer answer;
    return answer;
}
} // namespace

void SetFileSystemAnswerForTests(FileSystemAnswer answer)
{
    AnswerForTests() = std::move(answer);
}

namespace {

// What the file system tells of name in the folder open at dirFd, through the tests' answer.
bool Ask(int dirFd, const std::string& name, unsigned mask, struct statx& stx)
{
    // With an empty name the query is about dirFd itself; otherwise a link is reported as a link,
    // so a caller asking for a regular file gets nothing for it.
    const int flags = name.empty() ? AT_EMPTY_PATH : AT_SYMLINK_NOFOLLOW;
    if (statx(dirFd, name.c_str(), flags, mask, &stx) != 0)
        return false;
    // Runs before the callers check type and mask, so a hook that clears STATX_BTIME makes the
    // birth time absent.
    if (AnswerForTests())
        AnswerForTests()(stx);
    return true;
}

FileIdentity IdentityOf(const struct statx& stx)
{
    FileIdentity id;
    id.deviceMajor = stx.stx_dev_major;
    id.deviceMinor = stx.stx_dev_minor;
    id.inode = stx.stx_ino;
    if (stx.stx_mask & STATX_BTIME)
        id.born = timespec{(time_t)stx.stx_btime.tv_sec, (long)stx.stx_btime.tv_nsec};
    return id;
}

} // namespace

std::string FileIdentity::Text() const
{
    std::ostringstream id;
    id << deviceMajor << ':' << deviceMinor << ':' << inode;
    // The nanoseconds are a plain integer without leading zeros: 10 s and 5 ns give ":10.5", not a
    // decimal fraction.
    if (born)
        id << ':' << born->tv_sec << '.' << born->tv_nsec;
    return id.str();
}

std::optional<FileIdentity> FileIdentity::FromText(const std::string& text)
{
    FileIdentity id;
    long long seconds = 0, nanoseconds = 0;
    char end = 0;
    // The last %c catches trailing text: "8:1:42" gives 3, a birth time makes it 5, and anything
    // after that makes it 6, which is refused. "08:1:42" also gives 3 but fails the comparison
    // with Text below.
    const int got =
        std::sscanf(text.c_str(), "%u:%u:%llu:%lld.%lld%c", &id.deviceMajor, &id.deviceMinor, &id.inode, &seconds,
                    &nanoseconds, &end);
    if (got == 5)
        id.born = timespec{(time_t)seconds, (long)nanoseconds};
    else if (got != 3)
        return std::nullopt;
    // Read back exactly as written, so that no other spelling passes for it.
    if (id.Text() != text)
        return std::nullopt;
    return id;
}

bool FileIdentity::operator==(const FileIdentity& o) const
{
    // An identity with a birth time never equals one without, even for the same inode.
    if (deviceMajor != o.deviceMajor || deviceMinor != o.deviceMinor || inode != o.inode ||
        born.has_value() != o.born.has_value())
        return false;
    return !born || (born->tv_sec == o.born->tv_sec && born->tv_nsec == o.born->tv_nsec);
}

std::optional<FileIdentity> FileIdentityAt(int dirFd, const std::string& name, mode_t type)
{
    struct statx stx {};
    if (!Ask(dirFd, name, STATX_TYPE | STATX_INO | STATX_BTIME, stx) || (stx.stx_mode & S_IFMT) != type)
        return std::nullopt;
    return IdentityOf(stx);
}

std::string IdentityAt(int dirFd, const std::string& name, mode_t type)
{
    const std::optional<FileIdentity> id = FileIdentityAt(dirFd, name, type);
    return id ? id->Text() : std::string();
}

std::optional<WrittenFile> WrittenFileAt(int dirFd, const std::string& name)
{
    struct statx stx {};
    if (!Ask(dirFd, name, STATX_TYPE | STATX_INO | STATX_BTIME | STATX_CTIME | STATX_SIZE, stx) ||
        (stx.stx_mode & S_IFMT) != S_IFREG || !(stx.stx_mask & STATX_CTIME) || !(stx.stx_mask & STATX_SIZE))
        return std::nullopt;
    WrittenFile file;
    file.identity = IdentityOf(stx);
    file.changed = timespec{(time_t)stx.stx_ctime.tv_sec, (long)stx.stx_ctime.tv_nsec};
    file.size = (long long)stx.stx_size;
    return file;
}

CFileSet::CFileSet(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths)
        Add(path);
}

void CFileSet::Add(const std::string& path)
{
    struct stat st;
    // For a plain file both calls find the same inode, so the second adds nothing; a dangling link
    // adds just itself.
    if (lstat(path.c_str(), &st) == 0 && !Holds(st))
        m_files.emplace_back(st.st_dev, st.st_ino);
    if (stat(path.c_str(), &st) == 0 && !Holds(st))
        m_files.emplace_back(st.st_dev, st.st_ino);
}

bool CFileSet::Holds(const struct stat& st) const
{
    return Holds(st.st_dev, st.st_ino);
}

bool CFileSet::Holds(dev_t device, ino_t inode) const
{
    return std::find(m_files.begin(), m_files.end(), std::make_pair(device, inode)) != m_files.end();
}

bool CFileSet::Holds(const std::string& path) const
{
    struct stat st;
    return (lstat(path.c_str(), &st) == 0 && Holds(st)) || (stat(path.c_str(), &st) == 0 && Holds(st));
}
