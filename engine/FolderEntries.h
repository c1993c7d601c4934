// The names in an open folder, read through its descriptor, for removals that must act on
// that folder and never on what a path names by the time it is used again.
#pragma once

#include <functional>

// Calls visit with the name of every entry of the folder open as folderFd, except "." and "..";
// folderFd stays open and is not moved. False when the folder cannot be listed.
bool ForEachFolderEntry(int folderFd, const std::function<void(const char* name)>& visit);
