/*
 * Gives a job a private folder under GetToolDir() and clears away folders whose job has ended.
 * Make drops the object's earlier folder, sweeps the ended ones, then creates a uniquely named
 * folder with a record file in it. An exclusive flock on that record marks the folder as in use
 * until Remove closes the descriptor or the process ends. The sweep deletes only folders whose
 * record it can lock and whose text starts as Make writes it.
 */
#include "burn/JobToolFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/FolderTree.h"
#include "engine/Utilities.h"

namespace {

const char kRecordText[] = "OmbrelDVD tool folder of the job of process ";

std::string Why(int err)
{
    return std::strerror(err);
}

// Empty on a read error or an empty file, so a record created but not yet written fails the
// caller's prefix test and its folder stays.
std::string ReadStart(int fd)
{
    char buf[128];
    ssize_t n;
    do
        n = pread(fd, buf, sizeof buf, 0);
    while (n < 0 && errno == EINTR);
    return n > 0 ? std::string(buf, (std::size_t)n) : std::string();
}

} // namespace

CJobToolFolder::~CJobToolFolder()
{
    Remove();
}

void CJobToolFolder::RemoveAbandoned()
{
    const std::string parent = GetToolDir();
    const int dir = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        return;
    for (const std::string& name : FolderNamesAt(dir)) {
        if (name.rfind(kNamePrefix, 0) != 0)
            continue;
        const int folder = openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder < 0)
            continue;
        const int record = openat(folder, kRecordName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        close(folder);
        if (record < 0)
            continue;
        // Held: its job runs. Free, with the program's record in it: its process has ended.
        // The lock is kept while the folder goes, so no job can take it meanwhile.
        if (flock(record, LOCK_EX | LOCK_NB) == 0 && ReadStart(record).rfind(kRecordText, 0) == 0) {
            AppendLog("Removing the tool folder of an ended job: " + parent + "/" + name);
            RemoveFolderTreeAt(dir, name);
        }
        // Also releases the lock if it was won, which lets a Make waiting for it in flock go on.
        close(record);
    }
    close(dir);
}

bool CJobToolFolder::Make(std::string& cause)
{
    Remove();
    const std::string parent = GetToolDir();
    if (!MakeUserFolder(parent)) {
        struct stat st;
        const int err = stat(parent.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) ? ENOTDIR : errno;
        cause = "Can not make the tool folder " + parent + ": " + Why(err);
        AppendLog(cause);
        return false;
    }
    RemoveAbandoned();
    std::string path = parent + "/" + kNamePrefix + "XXXXXX";
    if (!mkdtemp(path.data())) {
        const int err = errno;
        cause = "Can not write to the tool folder " + parent + ": " + Why(err);
        AppendLog(cause);
        return false;
    }
    // O_CLOEXEC matters here: a program started by the job would otherwise inherit the descriptor
    // and hold the lock after the job had ended.
    const int record =
        open((path + "/" + kRecordName).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool ok = record >= 0;
    int err = errno;
    if (ok) {
        // Locked before it says whose it is: a record that says so is never free while its
        // job lives.
        while (flock(record, LOCK_EX) != 0 && errno == EINTR) {
        }
        const std::string text = kRecordText + std::to_string(getpid()) + "\n";
        ok = write(record, text.data(), text.size()) == (ssize_t)text.size();
        err = errno;
    }
    if (!ok) {
        if (record >= 0)
            close(record);
        RemoveFolderTree(path);
        cause = "Can not write to the tool folder " + path + ": " + Why(err);
        AppendLog(cause);
        return false;
    }
    // Set only on full success, so after a failure Remove finds an empty path and does nothing.
    m_path = path;
    m_lockFd = record;
    return true;
}

void CJobToolFolder::Remove()
{
    if (m_path.empty())
        return;
    // Deleted before the lock is released, so another process's sweep can not work on the same
    // folder meanwhile.
    RemoveFolderTree(m_path);
    close(m_lockFd);
    m_lockFd = -1;
    m_path.clear();
}
