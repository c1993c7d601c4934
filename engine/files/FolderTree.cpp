#include "engine/files/FolderTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <cerrno>
#include <unistd.h>

#include <vector>

namespace {

// A folder of the tree, opened without following a link in its place. -1 when what lies there
// now is no folder (or cannot be opened).
int OpenFolderAt(int parentFd, const char* name)
{
    return openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// A path without its trailing "/": with one, the last step would follow a link after all.
std::string WithoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

struct Walk {
    dev_t device;           // of the top folder: other file systems are not entered
    struct stat current{};  // the process's current directory
    bool hasCurrent = false;
    const FolderListedHook* afterListing = nullptr;

    bool IsCurrent(const struct stat& st) const { return hasCurrent && SameFile(st, current); }
};

void EmptyFolder(int fd, const std::string& path, const Walk& walk)
{
    const std::vector<std::string> names = FolderNamesAt(fd);
    if (walk.afterListing && *walk.afterListing)
        (*walk.afterListing)(path);
    for (const std::string& name : names) {
        struct stat st;
        if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISDIR(st.st_mode)) {
            unlinkat(fd, name.c_str(), 0); // a link goes itself, never what it points to
            continue;
        }
        if (st.st_dev != walk.device)
            continue; // a file system mounted here is not the tree's
        const int sub = OpenFolderAt(fd, name.c_str());
        if (sub < 0) {
            // No folder any more (swapped for a link or a file since it was looked at): the
            // entry itself goes. A folder that cannot be opened refuses this and stays.
            unlinkat(fd, name.c_str(), 0);
            continue;
        }
        struct stat opened;
        if (fstat(sub, &opened) == 0 && opened.st_dev == walk.device) {
            EmptyFolder(sub, path + "/" + name, walk);
            // Swapped for a link or a file since it was opened: that entry goes itself.
            if (!walk.IsCurrent(opened) && unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0 && errno == ENOTDIR)
                unlinkat(fd, name.c_str(), 0);
        }
        close(sub);
    }
}

bool RemoveTree(int parentFd, const std::string& name, const std::string& path, const FolderListedHook& hook)
{
    const int fd = OpenFolderAt(parentFd, name.c_str());
    if (fd < 0)
        return false;
    Walk walk;
    struct stat top;
    if (fstat(fd, &top) != 0) {
        close(fd);
        return false;
    }
    walk.device = top.st_dev;
    walk.hasCurrent = stat(".", &walk.current) == 0;
    walk.afterListing = &hook;
    EmptyFolder(fd, path, walk);
    close(fd);
    if (!walk.IsCurrent(top))
        unlinkat(parentFd, name.c_str(), AT_REMOVEDIR);
    return true;
}

bool WalkFolder(int fd, const std::string& path, dev_t device,
                const std::function<bool(const std::string&, const struct stat&)>& visit)
{
    for (const std::string& name : FolderNamesAt(fd)) {
        struct stat st;
        if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const std::string entry = path + "/" + name;
        if (!visit(entry, st))
            return false;
        if (!S_ISDIR(st.st_mode) || st.st_dev != device)
            continue;
        const int sub = OpenFolderAt(fd, name.c_str());
        if (sub < 0)
            continue;
        const bool goOn = WalkFolder(sub, entry, device, visit);
        close(sub);
        if (!goOn)
            return false;
    }
    return true;
}

} // namespace

std::vector<std::string> FolderNamesAt(int fd)
{
    std::vector<std::string> names;
    const int own = dup(fd); // closedir closes its descriptor
    if (own < 0)
        return names;
    DIR* dir = fdopendir(own);
    if (!dir) {
        close(own);
        return names;
    }
    rewinddir(dir); // the copy shares its place with fd, which an earlier listing moved
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(dir);
    return names;
}

bool RemoveFolderTreeAt(int parentFd, const std::string& name)
{
    return RemoveTree(parentFd, name, name, {});
}

bool RemoveFolderTree(const std::string& path, const FolderListedHook& afterListing)
{
    const std::string p = WithoutTrailingSlashes(path);
    // The last step of the path is opened from its parent, like every folder below it.
    const std::size_t slash = p.rfind('/');
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
    const std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return false;
    const int parentFd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return false;
    const bool removed = RemoveTree(parentFd, name, p, afterListing);
    close(parentFd);
    return removed;
}

bool WalkFolderTree(const std::string& path,
                    const std::function<bool(const std::string& entry, const struct stat& st)>& visit)
{
    const std::string p = WithoutTrailingSlashes(path);
    const int fd = open(p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat top;
    const bool walked = fstat(fd, &top) == 0 && WalkFolder(fd, p, top.st_dev, visit);
    close(fd);
    return walked;
}
