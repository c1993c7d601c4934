// Files told apart by what they are (device and inode), never by how a path spells them: a
// folder reached through a link, "//" or ".." names the same files.
#pragma once

#include <sys/stat.h>

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What tells a file apart from one made later under the same name: device, inode and, where
// the file system keeps it, the birth time.
struct FileIdentity {
    unsigned deviceMajor = 0;
    unsigned deviceMinor = 0;
    unsigned long long inode = 0;
    std::optional<timespec> born; // absent where the file system keeps no birth times

    // "major:minor:inode" and, with a birth time, ":seconds.nanoseconds".
    std::string Text() const;
    // The identity Text wrote; nothing for any other text.
    static std::optional<FileIdentity> FromText(const std::string& text);
    bool operator==(const FileIdentity& o) const;
};

// The identity of name in the folder open at dirFd; nothing when it is not of that type (a
// link is never followed). An empty name stands for dirFd itself.
std::optional<FileIdentity> FileIdentityAt(int dirFd, const std::string& name, mode_t type);
// The same as text; empty for nothing.
std::string IdentityAt(int dirFd, const std::string& name, mode_t type);

// A file the program wrote, as it stood after its last write and rename. A file system without
// birth times may give a file made later at its name its inode; it cannot give it the same
// change time, to the nanosecond its clock keeps, together with the same size.
struct WrittenFile {
    FileIdentity identity;
    timespec changed{}; // the inode's change time (st_ctim)
    long long size = -1;

    bool operator==(const WrittenFile& o) const
    {
        return identity == o.identity && changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec &&
               size == o.size;
    }
};

// The regular file name in the folder open at dirFd as it stands now (a link is never
// followed); nothing when it is no regular file.
std::optional<WrittenFile> WrittenFileAt(int dirFd, const std::string& name);

// What the file system answers IdentityAt and WrittenFileAt, as they see it: tests put in an answer that
// stands for a file system which keeps no birth times and gives a folder made anew the inode
// of the one removed. Empty: the answer as it comes.
using FileSystemAnswer = std::function<void(struct statx& answer)>;
void SetFileSystemAnswerForTests(FileSystemAnswer answer);

// What tells a file's contents apart without reading them: the file (device and inode), its
// size and its last change. A file replaced by one of the same size and time is another.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified{};

    // False, leaving the stamp as it was, when path cannot be looked at.
    bool Read(const std::string& path)
    {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0)
            return false;
        device = st.st_dev;
        inode = st.st_ino;
        size = st.st_size;
        modified = st.st_mtim;
        return true;
    }
    bool operator==(const FileStamp& o) const
    {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec;
    }
};

class CFileSet {
public:
    CFileSet() = default;
    explicit CFileSet(const std::vector<std::string>& paths);

    // The file at path and, when that is a link, the file it leads to. A path that names
    // nothing adds nothing.
    void Add(const std::string& path);
    // True when the file at path, or the file a link there leads to, is one of the set's.
    bool Holds(const std::string& path) const;
    // True when the file of that lstat or stat is one of the set's.
    bool Holds(const struct stat& st) const;
    bool Holds(dev_t device, ino_t inode) const;

private:
    std::vector<std::pair<dev_t, ino_t>> m_files;
};
