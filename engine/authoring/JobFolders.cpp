#include "engine/authoring/JobFolders.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <regex>

#include "engine/files/FileIdentity.h"
#include "engine/files/FolderTree.h"
#include "engine/files/RecordFile.h"
#include "engine/authoring/JobRecordEntry.h"
#include "engine/Utilities.h"

namespace {

const char* const kFolders[] = {CJobFolders::kWorkName, CJobFolders::kAudioTsName, CJobFolders::kVideoTsName};

std::string IdentityOf(const std::string& path, mode_t type = S_IFDIR)
{
    return IdentityAt(AT_FDCWD, path, type);
}

std::vector<std::string> Listing(const std::string& folder)
{
    std::vector<std::string> names;
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        names = FolderNamesAt(fd);
        close(fd);
    }
    return names;
}

// A file or a link (never followed): what the job writes into its folders.
bool IsFileOrLink(const struct stat& st)
{
    return S_ISREG(st.st_mode) || S_ISLNK(st.st_mode);
}

bool IsFileOrLink(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && IsFileOrLink(st);
}

bool IsCurrentDirectory(int fd)
{
    struct stat a, b;
    return fstat(fd, &a) == 0 && stat(".", &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string Why(int err)
{
    return std::strerror(err);
}

// 128 random bits as hexadecimal: no folder made later holds them by chance.
std::string NewMark()
{
    unsigned char bytes[16];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::string(); // no mark: the folder is never taken for the job's
        got += (std::size_t)n;
    }
    static const char hex[] = "0123456789abcdef";
    std::string mark;
    for (unsigned char b : bytes) {
        mark += hex[b >> 4];
        mark += hex[b & 15];
    }
    return mark;
}

bool WriteMark(int folderFd, const std::string& mark)
{
    const int fd = openat(folderFd, CJobFolders::kMarkName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    const std::string line = mark + "\n";
    const bool written = write(fd, line.data(), line.size()) == (ssize_t)line.size();
    return close(fd) == 0 && written;
}

// The mark in the folder open at folderFd; empty when it holds none (a pipe there is not
// waited for).
std::string MarkIn(int folderFd)
{
    const int fd = openat(folderFd, CJobFolders::kMarkName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::string();
    struct stat st;
    char buf[64];
    ssize_t n = -1;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        n = pread(fd, buf, sizeof buf, 0);
    close(fd);
    std::string mark = n > 0 ? std::string(buf, (std::size_t)n) : std::string();
    if (!mark.empty() && mark.back() == '\n')
        mark.pop_back();
    return mark;
}

// A movie file as a converted copy's record names it: device and inode of what its path leads
// to. Empty when it names nothing.
std::string SourceOf(const std::string& movie)
{
    struct stat st;
    if (stat(movie.c_str(), &st) != 0)
        return std::string();
    return std::to_string((unsigned long long)st.st_dev) + ":" + std::to_string((unsigned long long)st.st_ino);
}

bool IsSourceIn(const std::string& source, const CFileSet& titles)
{
    unsigned long long dev = 0, ino = 0;
    char end = 0;
    return std::sscanf(source.c_str(), "%llu:%llu%c", &dev, &ino, &end) == 2 && titles.Holds((dev_t)dev, (ino_t)ino);
}

} // namespace

CJobFolders::CJobFolders(std::string tempFolder) : m_temp(std::move(tempFolder)) {}

CJobFolders::~CJobFolders()
{
    if (m_recordFd >= 0)
        close(m_recordFd); // and with it the lock
}

bool CJobFolders::IsOwnFileName(const std::string& folder, const std::string& name)
{
    // The menu work files of every page, dvd.xml and the links to titles whose names the
    // authoring tool would misread; any of them may be left half-written under its ".part"
    // name.
    static const std::regex work(
        R"((menu_background\d{2,}\.(jpg|m2v|mpg)|menu\d{2,}\.mpg|button_(normal|highlighted|selected)\d{2,}\.png)"
        R"(|menu_mpg_spumux\d{2,}\.xml|dvd\.xml|title\d{2,}\.mpg)(\.part(-\d+-\d+)?)?)");
    // What the authoring tool writes.
    static const std::regex video(R"((VIDEO_TS|VTS_\d{2}_\d)\.(IFO|BUP|VOB))");
    if (folder == kWorkName)
        return std::regex_match(name, work);
    if (folder == kVideoTsName)
        return std::regex_match(name, video);
    return false;
}

std::vector<JobRecordEntry> CJobFolders::Load() const
{
    std::string text;
    if (m_recordFd >= 0) {
        text = ReadRecordFile(m_recordFd);
    } else {
        const int fd = open((m_temp + "/" + kRecordName).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return {};
        text = ReadRecordFile(fd);
        close(fd);
    }
    return ParseJobRecord(text);
}

bool CJobFolders::Save(const std::vector<JobRecordEntry>& entries)
{
    std::string ignored;
    if (m_recordFd < 0 && !TakeLock(ignored))
        return false;
    // Emptied first, so that a write cut short leaves a record without its end.
    return RewriteRecordFile(m_recordFd, FormatJobRecord(entries)) && fdatasync(m_recordFd) == 0;
}

const JobRecordEntry* CJobFolders::Find(const std::vector<JobRecordEntry>& entries, const std::string& name) const
{
    for (const JobRecordEntry& e : entries)
        if (e.name == name && e.IsFolder())
            return &e;
    return nullptr;
}

bool CJobFolders::IsOwnFolder(int fd, const JobRecordEntry& e)
{
    return e.identity && !e.mark.empty() && FileIdentityAt(fd, "", S_IFDIR) == e.identity && MarkIn(fd) == e.mark;
}

bool CJobFolders::IsOwn(const std::vector<JobRecordEntry>& entries, const std::string& name) const
{
    const JobRecordEntry* e = Find(entries, name);
    if (!e)
        return false;
    const int fd = open((m_temp + "/" + name).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const bool own = fd >= 0 && IsOwnFolder(fd, *e);
    if (fd >= 0)
        close(fd);
    return own;
}

bool CJobFolders::TakeLock(std::string& cause)
{
    const std::string record = m_temp + "/" + kRecordName;
    const int fd = open(record.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int err = errno;
        cause = err == ELOOP ? "Can not use the temporary folder " + m_temp + ": its file " + kRecordName +
                                   " is a link"
                             : "Can not write to the temporary folder " + m_temp + ": " + Why(err);
        return false;
    }
    // The lock goes with the process however it ends; the tools never inherit it.
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        const int err = errno;
        if (err == ENOLCK || err == EOPNOTSUPP) {
            // A file system without locks (some network shares): the job runs unguarded.
            AppendLog("The temporary folder " + m_temp + " cannot be locked (" + Why(err) +
                      "): two windows must not make discs there at once");
            break;
        }
        close(fd);
        if (err == EWOULDBLOCK) {
            m_busy = true;
            cause = "Another OmbrelDVD window is making a disc in the temporary folder " + m_temp +
                    ": wait until it has finished, or choose another temporary folder in Setting";
        } else {
            cause = "Can not lock the temporary folder " + m_temp + ": " + Why(err);
        }
        return false;
    }
    m_recordFd = fd;
    return true;
}

bool CJobFolders::MakeUsable(std::string& cause)
{
    m_busy = false;
    std::error_code ec;
    if (!std::filesystem::is_directory(m_temp, ec)) {
        if (!std::filesystem::exists(m_temp, ec))
            std::filesystem::create_directories(m_temp, ec);
        if (ec || !std::filesystem::is_directory(m_temp)) {
            cause = "Can not create the temporary folder " + m_temp + ": " + (ec ? ec.message() : Why(ENOTDIR));
            return false;
        }
    }
    if (m_recordFd < 0 && !TakeLock(cause))
        return false;
    if (const int err = FolderWriteError(m_temp)) {
        cause = "Can not write to the temporary folder " + m_temp + ": " + Why(err);
        return false;
    }
    if (!Save(Load())) {
        cause = "Can not write to the temporary folder " + m_temp + ": " + Why(errno);
        return false;
    }
    return true;
}

std::string CJobFolders::TitleInside(const CFileSet& titles) const
{
    for (const char* name : kFolders) {
        const std::string path = m_temp + "/" + name;
        std::string found;
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && titles.Holds(st))
            found = path;
        else
            WalkFolderTree(path, [&](const std::string& entry, const struct stat& st) {
                if (!titles.Holds(st))
                    return true;
                found = entry;
                return false;
            });
        if (!found.empty())
            return found + " is a movie of the list, and the job empties " + path +
                   ": move the movie out of the temporary folder and add it again";
    }
    return std::string();
}

std::vector<CJobFolders::Doubt> CJobFolders::Doubts() const
{
    const std::vector<JobRecordEntry> entries = Load();
    std::vector<Doubt> doubts;
    for (const char* name : kFolders) {
        const std::string path = m_temp + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0)
            continue;
        const bool folder = S_ISDIR(st.st_mode);
        std::vector<std::string> inside = folder ? Listing(path) : std::vector<std::string>{};
        std::erase(inside, std::string(kMarkName)); // the folder's, not a file to lose
        if (folder && inside.empty())
            continue; // nothing in it to lose
        bool onlyOwnFiles = folder;
        for (const std::string& file : inside)
            onlyOwnFiles = onlyOwnFiles && IsOwnFileName(name, file) && IsFileOrLink(path + "/" + file);
        // Only the record tells what is the program's: files named like its work files may
        // be anybody's.
        if (!IsOwn(entries, name))
            doubts.push_back({path, false});
        else if (Find(entries, name)->state == RecordedState::KeptFolder || !onlyOwnFiles)
            doubts.push_back({path, onlyOwnFiles});
    }
    return doubts;
}

bool CJobFolders::RemoveRecordedFile(const JobRecordEntry& e, bool remove) const
{
    // Opened through its folder, so the name looked at is the one removed.
    const std::size_t slash = e.name.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : e.name.substr(0, std::max<std::size_t>(slash, 1));
    const std::string file = e.name.substr(slash + 1);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A copy is the one written only as it stood after its last write: a file made later at
    // its place may have its inode, never its change time and size as well. A copy written
    // down without them is never taken for the program's.
    bool recorded = false;
    if (e.state == RecordedState::Copy)
        recorded = e.written && WrittenFileAt(fd, file) == e.written;
    else
        recorded = e.identity && FileIdentityAt(fd, file, S_IFREG) == e.identity;
    struct stat st;
    recorded = recorded && fstatat(fd, file.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !m_titles.Holds(st);
    if (recorded && remove)
        unlinkat(fd, file.c_str(), 0);
    close(fd);
    return recorded;
}

void CJobFolders::RemovePartFiles()
{
    std::vector<JobRecordEntry> entries = Load();
    const std::size_t before = entries.size();
    std::erase_if(entries, [&](const JobRecordEntry& e) {
        if (e.state != RecordedState::PartFile)
            return false;
        RemoveRecordedFile(e, true);
        return true;
    });
    if (entries.size() != before)
        Save(entries);
}

void CJobFolders::RemoveUnusedCopies(const CFileSet& titles, OldCopies oldCopies)
{
    m_keptCopies = 0;
    std::vector<JobRecordEntry> entries = Load();
    const std::size_t before = entries.size();
    // A copy of a movie of the list stays for the job, which writes it anew; the others go,
    // unless another window may hold them in its list. What is no longer the recorded copy is
    // no longer named.
    std::erase_if(entries, [&](const JobRecordEntry& e) {
        if (e.state != RecordedState::Copy)
            return false;
        const bool used = IsSourceIn(e.source, titles);
        const bool keep = used || oldCopies == OldCopies::Keep;
        const bool there = RemoveRecordedFile(e, !keep);
        if (there && !used && keep)
            ++m_keptCopies;
        return !keep || !there;
    });
    if (entries.size() != before)
        Save(entries);
}

bool CJobFolders::MakeFresh(std::string& cause, const CFileSet& titles, OldCopies oldCopies)
{
    m_titles = titles;
    RemovePartFiles();
    RemoveUnusedCopies(titles, oldCopies);
    std::vector<JobRecordEntry> entries = Load();
    for (const char* name : kFolders) {
        const std::string path = m_temp + "/" + name;
        std::erase_if(entries, [&](const JobRecordEntry& e) { return e.name == name && e.IsFolder(); });
        struct stat st;
        if (lstat(path.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode))
                DeleteFolderTree(path); // the current directory stays, emptied
            else
                unlink(path.c_str()); // a link or file of that name, never what it points to
        }
        if (mkdir(path.c_str(), 0777) != 0) {
            const int err = errno;
            if (err != EEXIST || IdentityOf(path).empty() || !Listing(path).empty()) {
                cause = "Can not make the folder " + path + ": " + Why(err == EEXIST ? ENOTEMPTY : err);
                Save(entries);
                return false;
            }
        }
        // Marked as the job's: a folder made anew under its name is never taken for it.
        const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        std::string mark = fd >= 0 ? NewMark() : std::string();
        if (!mark.empty() && !WriteMark(fd, mark))
            mark.clear();
        JobRecordEntry folder;
        folder.state = RecordedState::WorkFolder;
        folder.name = name;
        if (fd >= 0)
            folder.identity = FileIdentityAt(fd, "", S_IFDIR);
        folder.mark = mark;
        entries.push_back(folder);
        if (fd >= 0)
            close(fd);
    }
    if (!Save(entries)) {
        cause = "Can not write to the temporary folder " + m_temp + ": " + Why(errno);
        return false;
    }
    return true;
}

void CJobFolders::KeepOutput()
{
    std::vector<JobRecordEntry> entries = Load();
    for (JobRecordEntry& e : entries)
        if (e.IsFolder() && e.name != kWorkName && IsOwn(entries, e.name))
            e.state = RecordedState::KeptFolder;
    Save(entries);
}

void CJobFolders::OwnPartFile(const std::string& path)
{
    JobRecordEntry part;
    part.state = RecordedState::PartFile;
    part.name = path;
    part.identity = FileIdentityAt(AT_FDCWD, path, S_IFREG);
    if (!part.identity)
        return;
    std::vector<JobRecordEntry> entries = Load();
    entries.push_back(part);
    Save(entries);
}

void CJobFolders::OwnCopy(const std::string& path, const std::string& title)
{
    // Taken once the copy has its name: nothing the job does to it later changes it.
    JobRecordEntry copy;
    copy.state = RecordedState::Copy;
    copy.name = path;
    copy.written = WrittenFileAt(AT_FDCWD, path);
    copy.source = SourceOf(title);
    std::vector<JobRecordEntry> entries = Load();
    std::erase_if(entries, [&](const JobRecordEntry& e) { return e.state == RecordedState::Copy && e.name == path; });
    if (copy.written && !copy.source.empty()) {
        copy.identity = copy.written->identity;
        entries.push_back(copy);
    }
    Save(entries);
}

void CJobFolders::RemoveOwnFiles(const std::string& name)
{
    std::vector<JobRecordEntry> entries = Load();
    const JobRecordEntry* own = Find(entries, name);
    if (!own || !own->identity)
        return;
    const int temp = open(m_temp.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (temp < 0)
        return;
    // The folder is the one the job made, opened as such: its files are unlinked through it,
    // so a folder swapped in under its name is never reached.
    const int fd = openat(temp, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    bool removed = false;
    if (fd >= 0 && IsOwnFolder(fd, *own)) {
        for (const std::string& file : FolderNamesAt(fd)) {
            struct stat st;
            if (IsOwnFileName(name, file) && fstatat(fd, file.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                IsFileOrLink(st) && !m_titles.Holds(st))
                unlinkat(fd, file.c_str(), 0);
        }
        // Something else in it, or the current directory: it stays, and stays the job's, with
        // its mark.
        if (!IsCurrentDirectory(fd) && FolderNamesAt(fd) == std::vector<std::string>{kMarkName}) {
            unlinkat(fd, kMarkName, 0);
            removed = unlinkat(temp, name.c_str(), AT_REMOVEDIR) == 0;
        }
    }
    if (fd >= 0)
        close(fd);
    close(temp);
    if (!removed)
        return;
    std::erase_if(entries, [&](const JobRecordEntry& e) { return e.name == name && e.IsFolder(); });
    Save(entries);
}

void CJobFolders::RemoveWork()
{
    RemoveOwnFiles(kWorkName);
    RemovePartFiles();
}

void CJobFolders::RemoveOutput()
{
    RemoveOwnFiles(kAudioTsName);
    RemoveOwnFiles(kVideoTsName);
}
