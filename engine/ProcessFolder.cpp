#include "engine/ProcessFolder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/FolderEntries.h"
#include "engine/Utilities.h"

namespace {

// What the record begins with: a folder whose record says something else is not ours.
const char kRecordTag[] = "OmbrelDVD process folder";
// mkdtemp's "XXXXXX".
constexpr std::size_t kUniqueChars = 6;

// A small file read whole through a descriptor; empty when it cannot be read.
std::string ReadSmall(int fd)
{
    std::string text;
    char buffer[512];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || text.size() > 4096)
            break;
        text.append(buffer, (std::size_t)n);
    }
    return text;
}

std::string ReadProcFile(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string text = ReadSmall(fd);
    close(fd);
    return text;
}

// This boot of the machine: a process id of an earlier boot names another process.
std::string BootId()
{
    std::string id = ReadProcFile("/proc/sys/kernel/random/boot_id");
    while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
        id.pop_back();
    return id;
}

// The start time of a process (in clock ticks after the boot), which tells it from a later
// process that got the same id; empty when there is no such process or it has ended (a
// zombie waiting for its parent has).
std::string StartTime(pid_t pid)
{
    const std::string stat = ReadProcFile("/proc/" + std::to_string(pid) + "/stat");
    // The name in parentheses may hold anything; the fields follow its last ")".
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return {};
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    for (int n = 3; n <= 22 && fields >> field; ++n) {
        if (n == 3 && (field == "Z" || field == "X"))
            return {};
        if (n == 22)
            return field;
    }
    return {};
}

std::string RecordText(pid_t pid)
{
    return std::string(kRecordTag) + "\n" + std::to_string(pid) + " " + StartTime(pid) + " " + BootId() + "\n";
}

// Whether the record inside the open folder names a process that still runs. A folder
// without a readable record of this program counts as living: it is not known to be ours.
bool OwnerLives(int folder)
{
    const int fd = openat(folder, CProcessFolder::kRecordName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return true;
    struct stat st;
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const std::string text = regular ? ReadSmall(fd) : std::string();
    close(fd);
    std::istringstream in(text);
    std::string tag, start, boot;
    long pid = 0;
    if (!std::getline(in, tag) || tag != kRecordTag || !(in >> pid >> start >> boot) || pid <= 0)
        return true;
    return boot == BootId() && StartTime((pid_t)pid) == start;
}

// Removes the files and links inside the open folder (the record last, so that a removal cut
// short leaves a folder that is still known as ours), then the folder itself when the name
// still names it. Takes the descriptor.
void EmptyAndRemove(int parent, const std::string& name, int folder)
{
    struct stat self;
    if (fstat(folder, &self) == 0) {
        ForEachFolderEntry(folder, [folder](const char* entry) {
            struct stat st;
            if (std::strcmp(entry, CProcessFolder::kRecordName) != 0 &&
                fstatat(folder, entry, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
                unlinkat(folder, entry, 0); // a link goes itself, never what it names
        });
        unlinkat(folder, CProcessFolder::kRecordName, 0);
        struct stat now;
        if (fstatat(parent, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == self.st_dev &&
            now.st_ino == self.st_ino)
            unlinkat(parent, name.c_str(), AT_REMOVEDIR); // fails, and the folder stays, while it holds anything
    }
    close(folder);
}

} // namespace

CProcessFolder::CProcessFolder(std::string parent, std::string prefix)
    : m_parent(std::move(parent)), m_prefix(std::move(prefix))
{
    while (m_parent.size() > 1 && m_parent.back() == '/')
        m_parent.pop_back();
    RemoveLeftBehind(m_parent, m_prefix);
}

CProcessFolder::~CProcessFolder()
{
    if (m_path.empty())
        return;
    const int parent = open(m_parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return;
    const std::string name = m_path.substr(m_path.rfind('/') + 1);
    const int folder = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (folder >= 0 && fstat(folder, &st) == 0 && st.st_dev == m_dev && st.st_ino == m_ino)
        EmptyAndRemove(parent, name, folder);
    else if (folder >= 0)
        close(folder);
    close(parent);
}

const std::string& CProcessFolder::Get(std::string& why)
{
    struct stat st;
    if (!m_path.empty() && lstat(m_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == m_dev &&
        st.st_ino == m_ino)
        return m_path;
    m_path.clear();
    if (!MakeUserFolder(m_parent)) {
        why = m_parent + ": " + std::strerror(errno ? errno : ENOTDIR);
        return m_path;
    }
    std::string name = m_parent + "/" + m_prefix + std::string(kUniqueChars, 'X');
    if (!mkdtemp(name.data())) {
        why = m_parent + ": " + std::strerror(errno);
        return m_path;
    }
    const int folder = open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int record =
        folder < 0 ? -1 : openat(folder, kRecordName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    const std::string text = RecordText(getpid());
    const bool written = record >= 0 && write(record, text.data(), text.size()) == (ssize_t)text.size();
    const int err = errno;
    if (record >= 0)
        close(record);
    if (!written || fstat(folder, &st) != 0) {
        why = name + ": " + std::strerror(err);
        if (folder >= 0) {
            unlinkat(folder, kRecordName, 0);
            close(folder);
        }
        rmdir(name.c_str());
        return m_path;
    }
    close(folder);
    m_dev = st.st_dev;
    m_ino = st.st_ino;
    m_path = name;
    return m_path;
}

void CProcessFolder::RemoveLeftBehind(const std::string& parentPath, const std::string& prefix)
{
    const int parent = open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return;
    ForEachFolderEntry(parent, [&](const char* entry) {
        const std::string name = entry;
        if (name.size() != prefix.size() + kUniqueChars || name.compare(0, prefix.size(), prefix) != 0)
            return;
        const int folder = openat(parent, entry, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder < 0)
            return; // no folder, or a link
        struct stat st;
        if (fstat(folder, &st) != 0 || st.st_uid != geteuid() || OwnerLives(folder))
            close(folder);
        else
            EmptyAndRemove(parent, name, folder);
    });
    close(parent);
}
