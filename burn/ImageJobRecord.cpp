#include "burn/ImageJobRecord.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "engine/files/FileIdentity.h"
#include "engine/files/FolderTree.h"
#include "engine/processes/ProgramEnding.h"
#include "engine/files/RecordFile.h"
#include "engine/Utilities.h"

namespace {

constexpr const char* kHeader = "OmbrelDVD image job of process ";
constexpr const char* kNamePrefix = "job-";
// A record names a scratch folder and an image or two; anything larger is no record of ours.
constexpr std::size_t kMaxRecordBytes = 1 << 20;

mode_t TypeOf(char kind)
{
    return kind == 'd' ? S_IFDIR : S_IFREG;
}

// Removes path when it still is what the identity names: a file, or a folder with its tree.
void RemoveIfSame(const std::string& path, char kind, const std::string& identity)
{
    const std::size_t slash = path.rfind('/');
    if (identity.empty() || slash == std::string::npos || slash + 1 >= path.size())
        return;
    const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    const std::string leaf = path.substr(slash + 1);
    const int dirFd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return;
    if (IdentityAt(dirFd, leaf, TypeOf(kind)) == identity) {
        if (kind == 'd')
            RemoveFolderTreeAt(dirFd, leaf);
        else
            unlinkat(dirFd, leaf.c_str(), 0);
    }
    close(dirFd);
}

struct RecordItem {
    char kind; // 'd' a folder, 'f' a file
    std::string identity;
    std::string path;
};

// "item <kind> <identity> <length>:<path>\n": the length lets a path hold any byte, a line end
// too.
std::string ItemLine(const RecordItem& item)
{
    return std::string("item ") + item.kind + " " + item.identity + " " + std::to_string(item.path.size()) + ":" +
           item.path + "\n";
}

// The items of a record; those cut off by an end mid-write are left out. False when the text
// is no record of this program's.
bool ParseRecord(const std::string& text, std::vector<RecordItem>& items)
{
    std::size_t pos = text.find('\n');
    if (text.rfind(kHeader, 0) != 0 || pos == std::string::npos)
        return false;
    ++pos;
    while (text.compare(pos, 5, "item ") == 0 && pos + 7 < text.size()) {
        const char kind = text[pos + 5];
        const std::size_t idEnd = text.find(' ', pos + 7);
        const std::size_t colon = idEnd == std::string::npos ? idEnd : text.find(':', idEnd + 1);
        if ((kind != 'd' && kind != 'f') || colon == std::string::npos)
            break;
        const unsigned long long length = std::strtoull(text.c_str() + idEnd + 1, nullptr, 10);
        if (colon + 1 + length + 1 > text.size() || text[colon + 1 + length] != '\n')
            break;
        items.push_back({kind, text.substr(pos + 7, idEnd - pos - 7), text.substr(colon + 1, length)});
        pos = colon + 1 + length + 1;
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
    const int dirFd = open(Folder().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0)
        return;
    for (const std::string& name : FolderNamesAt(dirFd)) {
        if (name.rfind(kNamePrefix, 0) != 0)
            continue;
        const int fd = openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        // Held: its job runs. Free: its program has ended, however it ended. The lock is kept
        // while its leftovers go.
        std::vector<RecordItem> items;
        struct stat st;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (std::size_t)st.st_size <= kMaxRecordBytes &&
            flock(fd, LOCK_EX | LOCK_NB) == 0 && ParseRecord(ReadRecordFile(fd), items)) {
            for (const RecordItem& item : items) {
                AppendLog("Removing what an ended image job left: " + item.path);
                RemoveIfSame(item.path, item.kind, item.identity);
            }
            unlinkat(dirFd, name.c_str(), 0);
        }
        close(fd);
    }
    close(dirFd);
}

// What the record names, shared with the clean-up that removes it when the program ends on
// a signal, on a thread of its own.
struct CImageJobRecord::Items {
    std::mutex mutex;
    std::vector<RecordItem> list;
    int fd = -1; // the record, locked and open for rewriting; -1 when there is none
    std::string name;
};

namespace {

// Removes what the items name, then the record when it still is the file open at their fd;
// with the items' lock held.
void RemoveAll(std::vector<RecordItem>& list, int fd, const std::string& name)
{
    for (const RecordItem& item : list)
        RemoveIfSame(item.path, item.kind, item.identity);
    list.clear();
    if (fd >= 0)
        RemoveIfSame(name, 'f', IdentityAt(fd, "", S_IFREG));
}

} // namespace

CImageJobRecord::CImageJobRecord() : m_items(std::make_shared<Items>())
{
    SweepEnded();
    // Ended by a signal, the program takes the job's leftovers with it, once the tools have
    // stopped.
    m_ending = std::make_unique<CEndingCleanup>([items = m_items] {
        std::lock_guard<std::mutex> lock(items->mutex);
        RemoveAll(items->list, items->fd, items->name);
    });
    const std::string folder = Folder();
    if (!MakeUserFolder(folder)) {
        AppendLog("No record of the image job: cannot make " + folder);
        return;
    }
    // From its making until the clean-up knows it: an end on a signal meanwhile still removes
    // it (an empty record is no record to the next job, which would leave it for ever).
    std::lock_guard<std::mutex> lock(m_items->mutex);
    std::string templ = folder + "/" + kNamePrefix + "XXXXXX";
    const int fd = mkostemp(templ.data(), O_CLOEXEC);
    if (fd < 0) {
        AppendLog("No record of the image job in " + folder + ": " + std::strerror(errno));
        return;
    }
    // Locked before it says whose it is: a record that says so is never free while its job
    // lives. The tools never inherit it.
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    m_items->fd = fd;
    m_items->name = templ;
    Save();
}

CImageJobRecord::~CImageJobRecord()
{
    // Undone while the end on a signal still holds its clean-up: an end that comes meanwhile
    // waits for the items' lock, and never ends the program with the record half removed.
    {
        std::lock_guard<std::mutex> lock(m_items->mutex);
        RemoveAll(m_items->list, m_items->fd, m_items->name);
        if (m_items->fd >= 0)
            close(m_items->fd);
        m_items->fd = -1;
    }
    m_ending.reset();
}

void CImageJobRecord::Save()
{
    if (m_items->fd < 0)
        return;
    std::string text = kHeader + std::to_string((long)getpid()) + "\n";
    for (const RecordItem& item : m_items->list)
        text += ItemLine(item);
    if (!RewriteRecordFile(m_items->fd, text))
        AppendLog("The record of the image job cannot be written: " + std::string(std::strerror(errno)));
}

void CImageJobRecord::Add(const std::string& path)
{
    const std::string absolute = Absolute(path);
    const std::size_t slash = absolute.rfind('/');
    const int dirFd = open(slash == 0 ? "/" : absolute.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return;
    const std::string leaf = absolute.substr(slash + 1);
    std::string identity = IdentityAt(dirFd, leaf, S_IFDIR);
    char kind = 'd';
    if (identity.empty()) {
        identity = IdentityAt(dirFd, leaf, S_IFREG);
        kind = 'f';
    }
    close(dirFd);
    if (identity.empty())
        return;
    std::lock_guard<std::mutex> lock(m_items->mutex);
    m_items->list.push_back({kind, identity, absolute});
    Save();
}

void CImageJobRecord::Remove(const std::string& path)
{
    const std::string absolute = Absolute(path);
    std::lock_guard<std::mutex> lock(m_items->mutex);
    for (const RecordItem& item : m_items->list)
        if (item.path == absolute)
            RemoveIfSame(item.path, item.kind, item.identity);
    Strike(absolute);
}

void CImageJobRecord::Forget(const std::string& path)
{
    const std::string absolute = Absolute(path);
    std::lock_guard<std::mutex> lock(m_items->mutex);
    Strike(absolute);
}

void CImageJobRecord::Strike(const std::string& absolute)
{
    auto& list = m_items->list;
    const auto end = std::remove_if(list.begin(), list.end(), [&](const RecordItem& i) { return i.path == absolute; });
    if (end == list.end())
        return;
    list.erase(end, list.end());
    Save();
}
