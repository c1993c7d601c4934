#include "burn/ImageJobRecord.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "engine/Utilities.h"

namespace {

constexpr const char* kHeader = "OmbrelDVD image job\n";
// A record names a scratch folder and an image or two; anything larger is no record of ours.
constexpr std::size_t kMaxRecordBytes = 1 << 20;

std::string ReadSmallFile(int dirFd, const char* name, std::size_t limit)
{
    std::string text;
    const int fd = openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return text;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (std::size_t)st.st_size <= limit) {
        char buf[4096];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0 && text.size() <= limit)
            text.append(buf, (std::size_t)n);
    }
    close(fd);
    return text;
}

std::string BootId()
{
    std::string id = ReadSmallFile(AT_FDCWD, "/proc/sys/kernel/random/boot_id", 256);
    while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
        id.pop_back();
    return id;
}

// The process's start time in clock ticks since boot (field 22 of its stat), which tells it
// apart from a later process that got the same number; empty when none runs, or only its
// corpse is left.
std::string StartTimeOf(long pid)
{
    const std::string stat = ReadSmallFile(AT_FDCWD, ("/proc/" + std::to_string(pid) + "/stat").c_str(), 4096);
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return std::string();
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
        if (i == 3 && field == "Z")
            return std::string();
        if (i == 22)
            return field;
    }
    return std::string();
}

// Device, inode and birth time of the entry name in dirFd (links not followed), with its kind.
std::string IdentityAt(int dirFd, const char* name)
{
    struct statx stx {};
    const int flags = AT_SYMLINK_NOFOLLOW | (*name ? 0 : AT_EMPTY_PATH);
    if (statx(dirFd, name, flags, STATX_TYPE | STATX_INO | STATX_BTIME, &stx) != 0)
        return std::string();
    std::ostringstream id;
    id << (S_ISDIR(stx.stx_mode) ? 'd' : S_ISREG(stx.stx_mode) ? 'f' : 'o') << ':' << stx.stx_dev_major << ':'
       << stx.stx_dev_minor << ':' << stx.stx_ino;
    if (stx.stx_mask & STATX_BTIME)
        id << ':' << stx.stx_btime.tv_sec << '.' << stx.stx_btime.tv_nsec;
    return id.str();
}

// Deletes the folder name of dirFd and everything in it, through descriptors that never
// follow a link, so nothing outside the folder is reached whatever is swapped in meanwhile.
void RemoveTreeAt(int dirFd, const char* name)
{
    const int fd = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    if (DIR* dir = fdopendir(fd)) {
        std::vector<std::string> folders;
        while (dirent* e = readdir(dir)) {
            if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, ".."))
                continue;
            if (unlinkat(fd, e->d_name, 0) != 0 && (errno == EISDIR || errno == EPERM))
                folders.push_back(e->d_name);
        }
        for (const std::string& f : folders)
            RemoveTreeAt(fd, f.c_str());
        closedir(dir); // closes fd
    } else {
        close(fd);
    }
    unlinkat(dirFd, name, AT_REMOVEDIR);
}

// Removes path when it still is what the identity names: a file, or a folder with its tree.
void RemoveIfSame(const std::string& path, const std::string& identity)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 >= path.size())
        return;
    const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    const std::string leaf = path.substr(slash + 1);
    const int dirFd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return;
    if (!identity.empty() && IdentityAt(dirFd, leaf.c_str()) == identity) {
        if (identity[0] == 'd')
            RemoveTreeAt(dirFd, leaf.c_str());
        else
            unlinkat(dirFd, leaf.c_str(), 0);
    }
    close(dirFd);
}

struct Record {
    std::string boot;
    long pid = 0;
    std::string start;
    std::vector<std::pair<std::string, std::string>> items; // identity, path
};

// "item <identity> <length>:<path>\n": the length lets a path hold any byte, a line end too.
std::string ItemLine(const std::string& identity, const std::string& path)
{
    return "item " + identity + " " + std::to_string(path.size()) + ":" + path + "\n";
}

// Reads a record; items cut off by an end mid-write are left out. False when the text is no
// record of this program's.
bool ParseRecord(const std::string& text, Record& record)
{
    if (text.compare(0, std::strlen(kHeader), kHeader) != 0)
        return false;
    std::size_t pos = std::strlen(kHeader);
    auto line = [&](std::string& out) {
        const std::size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            return false;
        out = text.substr(pos, end - pos);
        pos = end + 1;
        return true;
    };
    std::string boot, process;
    if (!line(boot) || boot.rfind("boot ", 0) != 0 || !line(process) || process.rfind("process ", 0) != 0)
        return false;
    record.boot = boot.substr(5);
    std::istringstream p(process.substr(8));
    if (!(p >> record.pid >> record.start) || record.pid <= 0)
        return false;
    while (pos < text.size() && text.compare(pos, 5, "item ") == 0) {
        const std::size_t idEnd = text.find(' ', pos + 5);
        const std::size_t colon = idEnd == std::string::npos ? idEnd : text.find(':', idEnd + 1);
        if (colon == std::string::npos)
            break;
        const std::string identity = text.substr(pos + 5, idEnd - pos - 5);
        const unsigned long long length = std::strtoull(text.c_str() + idEnd + 1, nullptr, 10);
        if (colon + 1 + length + 1 > text.size() || text[colon + 1 + length] != '\n')
            break;
        record.items.push_back({identity, text.substr(colon + 1, length)});
        pos = colon + 1 + length + 1;
    }
    return true;
}

bool StillRuns(const Record& record, const std::string& boot)
{
    return record.boot == boot && StartTimeOf(record.pid) == record.start;
}

bool WriteWholeAt(int fd, const std::string& text)
{
    if (ftruncate(fd, 0) != 0)
        return false;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = pwrite(fd, text.data() + done, text.size() - done, (off_t)done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += (std::size_t)n;
    }
    return true;
}

// Paths are kept absolute: the sweep may run in another current folder.
std::string Absolute(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    char cwd[4096];
    return getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + path : path;
}

} // namespace

std::string CImageJobRecord::Folder()
{
    return GetCacheDir() + "image-jobs";
}

void CImageJobRecord::SweepEnded()
{
    const int dirFd = open(Folder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return;
    const std::string boot = BootId();
    std::vector<std::string> ended;
    if (DIR* dir = fdopendir(dup(dirFd))) {
        while (dirent* e = readdir(dir)) {
            if (e->d_name[0] == '.')
                continue;
            Record record;
            if (ParseRecord(ReadSmallFile(dirFd, e->d_name, kMaxRecordBytes), record) && !StillRuns(record, boot)) {
                for (const auto& [identity, path] : record.items) {
                    AppendLog("Removing what an ended image job left: " + path);
                    RemoveIfSame(path, identity);
                }
                ended.push_back(e->d_name);
            }
        }
        closedir(dir);
    }
    for (const std::string& name : ended)
        unlinkat(dirFd, name.c_str(), 0);
    close(dirFd);
}

CImageJobRecord::CImageJobRecord()
{
    SweepEnded();
    const std::string folder = Folder();
    if (!MakeUserFolder(folder)) {
        AppendLog("No record of the image job: cannot make " + folder);
        return;
    }
    std::string templ = folder + "/job-XXXXXX";
    m_fd = mkostemp(templ.data(), O_CLOEXEC);
    if (m_fd < 0) {
        AppendLog("No record of the image job in " + folder + ": " + std::strerror(errno));
        return;
    }
    m_name = templ;
    Save();
}

CImageJobRecord::~CImageJobRecord()
{
    for (const Item& item : m_items)
        RemoveIfSame(item.path, item.identity);
    m_items.clear();
    if (m_fd >= 0) {
        // The record goes only when it is still the file this job wrote.
        const std::string own = IdentityAt(m_fd, "");
        const std::size_t slash = m_name.rfind('/');
        const int dirFd = open(m_name.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd >= 0) {
            if (IdentityAt(dirFd, m_name.c_str() + slash + 1) == own)
                unlinkat(dirFd, m_name.c_str() + slash + 1, 0);
            close(dirFd);
        }
        close(m_fd);
    }
}

void CImageJobRecord::Save()
{
    if (m_fd < 0)
        return;
    std::string text = kHeader;
    text += "boot " + BootId() + "\n";
    text += "process " + std::to_string((long)getpid()) + " " + StartTimeOf(getpid()) + "\n";
    for (const Item& item : m_items)
        text += ItemLine(item.identity, item.path);
    if (!WriteWholeAt(m_fd, text))
        AppendLog("The record of the image job cannot be written: " + std::string(std::strerror(errno)));
}

void CImageJobRecord::Add(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int dirFd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return;
    const std::string identity = IdentityAt(dirFd, path.c_str() + (slash == std::string::npos ? 0 : slash + 1));
    close(dirFd);
    if (identity.empty())
        return;
    m_items.push_back({identity, Absolute(path)});
    Save();
}

void CImageJobRecord::Remove(const std::string& path)
{
    const std::string absolute = Absolute(path);
    for (const Item& item : m_items)
        if (item.path == absolute)
            RemoveIfSame(item.path, item.identity);
    Forget(path);
}

void CImageJobRecord::Forget(const std::string& path)
{
    const std::string absolute = Absolute(path);
    const auto end =
        std::remove_if(m_items.begin(), m_items.end(), [&](const Item& i) { return i.path == absolute; });
    if (end == m_items.end())
        return;
    m_items.erase(end, m_items.end());
    Save();
}
