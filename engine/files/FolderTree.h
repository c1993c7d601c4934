// Folder trees walked and deleted through directory descriptors. Every folder below the top
// is opened relative to its parent without following a link, so nothing outside the tree is
// ever reached, even when a folder in it is swapped for a link while the walk runs. Folders of
// another file system mounted inside the tree are not entered.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

// Called once a folder of the tree has been listed and before anything in it is deleted, with
// that folder's path (tests change what lies there at that moment).
using FolderListedHook = std::function<void(const std::string& folder)>;

// Deletes everything below the folder at path, then the folder itself. The process's current
// directory is never removed: it stays, emptied. A link in the tree is removed itself, never
// what it points to; what cannot be deleted is passed over. False, with nothing deleted, when
// path names no folder (missing, a file, a link).
bool RemoveFolderTree(const std::string& path, const FolderListedHook& afterListing = {});

// The same for the folder called name in the folder open at parentFd.
bool RemoveFolderTreeAt(int parentFd, const std::string& name);

// The names in the folder open at fd (without "." and ".."), read in full at once.
std::vector<std::string> FolderNamesAt(int fd);

// Calls visit with the path and the lstat of every entry below the folder at path, at any
// depth, until a call returns false. False when path names no folder or a visit said stop.
bool WalkFolderTree(const std::string& path,
                    const std::function<bool(const std::string& entry, const struct stat& st)>& visit);
