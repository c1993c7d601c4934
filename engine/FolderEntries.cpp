#include "engine/FolderEntries.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

bool ForEachFolderEntry(int folderFd, const std::function<void(const char* name)>& visit)
{
    // The listing reads through a descriptor of its own, so the caller's keeps its position.
    const int listing = fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (listing < 0)
        return false;
    DIR* dir = fdopendir(listing);
    if (!dir) {
        close(listing);
        return false;
    }
    rewinddir(dir);
    while (const dirent* e = readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            visit(e->d_name);
    closedir(dir);
    return true;
}
