#include "engine/processes/ProcessFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/files/FolderTree.h"
#include "engine/files/SafeFile.h"
#include "engine/Utilities.h"

namespace {

// Whether name in the folder open at parentFd is still the folder this program made there.
bool IsTheFolderMade(int parentFd, const std::string& name, dev_t dev, ino_t ino)
{
    struct stat now {};
    return fstatat(parentFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(now.st_mode) &&
           now.st_dev == dev && now.st_ino == ino;
}

std::string Why(int err)
{
    return std::strerror(err);
}

std::string ReadStart(int fd)
{
    char buf[128];
    ssize_t n;
    do
        n = pread(fd, buf, sizeof buf, 0);
    while (n < 0 && errno == EINTR);
    return n > 0 ? std::string(buf, (std::size_t)n) : std::string();
}

std::string NameIn(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

std::string ParentOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

CProcessFolder::~CProcessFolder()
{
    Remove();
}

void CProcessFolder::RemoveAbandoned(const std::string& parent, const ProcessFolderKind& kind)
{
    const int dir = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        return;
    for (const std::string& name : FolderNamesAt(dir)) {
        if (name.rfind(kind.prefix, 0) != 0)
            continue;
        const int folder = openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder < 0)
            continue;
        const int record = openat(folder, kind.recordName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        close(folder);
        if (record < 0)
            continue;
        // Held: its program runs. Free, with the program's record in it: its process has ended.
        // The lock is kept while the folder goes, so no program can take it meanwhile.
        struct stat st;
        if (fstat(record, &st) == 0 && S_ISREG(st.st_mode) && flock(record, LOCK_EX | LOCK_NB) == 0 &&
            ReadStart(record).rfind(kind.recordText, 0) == 0) {
            AppendLog(std::string("Removing the ") + kind.noun + " of an ended " + kind.owner + ": " + parent + "/" +
                      name);
            RemoveFolderTreeAt(dir, name);
        }
        close(record);
    }
    close(dir);
}

bool CProcessFolder::Make(const std::string& parent, std::string& cause)
{
    Remove();
    if (!MakeUserFolder(parent)) {
        struct stat st;
        const int err = stat(parent.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) ? ENOTDIR : errno;
        cause = std::string("Can not make the ") + m_kind.noun + " " + parent + ": " + Why(err);
        AppendLog(cause);
        return false;
    }
    RemoveAbandoned(parent, m_kind);
    std::string path = parent + "/" + m_kind.prefix + "XXXXXX";
    if (!mkdtemp(path.data())) {
        const int err = errno;
        cause = std::string("Can not write to the ") + m_kind.noun + " " + parent + ": " + Why(err);
        AppendLog(cause);
        return false;
    }
    const int record = open((path + "/" + m_kind.recordName).c_str(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool ok = record >= 0;
    int err = errno;
    if (ok) {
        // Locked before it says whose it is: a record that says so is never free while its
        // program lives.
        while (flock(record, LOCK_EX) != 0 && errno == EINTR) {
        }
        const std::string text = m_kind.recordText + std::to_string(getpid()) + "\n";
        ok = WriteAll(record, text);
        err = errno;
    }
    struct stat st;
    if (ok && stat(path.c_str(), &st) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        if (record >= 0)
            close(record);
        RemoveFolderTree(path);
        cause = std::string("Can not write to the ") + m_kind.noun + " " + path + ": " + Why(err);
        AppendLog(cause);
        return false;
    }
    m_path = path;
    m_lockFd = record;
    m_dev = st.st_dev;
    m_ino = st.st_ino;
    // An end on a signal takes the folder along, as it is, from where it was made.
    m_parentFd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_parentFd >= 0) {
        const int parentFd = m_parentFd;
        const std::string name = NameIn(path);
        const dev_t dev = m_dev;
        const ino_t ino = m_ino;
        m_cleanup = std::make_unique<CEndingCleanup>([parentFd, name, dev, ino] {
            if (!IsTheFolderMade(parentFd, name, dev, ino))
                return;
            // The current directory is never removed, and the job's tools work in it.
            struct stat current {};
            if (stat(".", &current) == 0 && current.st_dev == dev && current.st_ino == ino && fchdir(parentFd) != 0)
                return;
            RemoveFolderTreeAt(parentFd, name);
        });
    }
    return true;
}

bool CProcessFolder::IsThere() const
{
    struct stat st;
    return !m_path.empty() && lstat(m_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == m_dev &&
           st.st_ino == m_ino;
}

void CProcessFolder::Remove()
{
    m_cleanup.reset(); // before the descriptor it uses goes
    if (m_path.empty()) {
        if (m_parentFd >= 0)
            close(m_parentFd);
        m_parentFd = -1;
        return;
    }
    // Only the folder made, from the folder it was made in: another one put under its name
    // meanwhile is not this program's.
    const int parent = m_parentFd >= 0 ? m_parentFd : open(ParentOf(m_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    m_parentFd = -1;
    if (parent >= 0) {
        const std::string name = NameIn(m_path);
        if (IsTheFolderMade(parent, name, m_dev, m_ino))
            RemoveFolderTreeAt(parent, name);
        close(parent);
    }
    close(m_lockFd);
    m_lockFd = -1;
    m_path.clear();
}
