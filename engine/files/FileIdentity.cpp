#include "engine/files/FileIdentity.h"

#include <fcntl.h>

#include <algorithm>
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

std::string IdentityAt(int dirFd, const std::string& name, mode_t type)
{
    struct statx stx{};
    const int flags = name.empty() ? AT_EMPTY_PATH : AT_SYMLINK_NOFOLLOW;
    if (statx(dirFd, name.c_str(), flags, STATX_TYPE | STATX_INO | STATX_BTIME, &stx) != 0)
        return std::string();
    if (AnswerForTests())
        AnswerForTests()(stx);
    if ((stx.stx_mode & S_IFMT) != type)
        return std::string();
    std::ostringstream id;
    id << stx.stx_dev_major << ':' << stx.stx_dev_minor << ':' << stx.stx_ino;
    if (stx.stx_mask & STATX_BTIME)
        id << ':' << stx.stx_btime.tv_sec << '.' << stx.stx_btime.tv_nsec;
    return id.str();
}

CFileSet::CFileSet(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths)
        Add(path);
}

void CFileSet::Add(const std::string& path)
{
    struct stat st;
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
