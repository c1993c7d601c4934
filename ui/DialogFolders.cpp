/*
 * Keeps the last folder of each file dialog in a small text file and picks a start folder from it.
 * Reading and writing go through the same key map, so remembering one dialog's folder preserves
 * the other's. A stored folder is checked anew at every use, as it may have vanished or become a
 * work folder since.
 */
#include "ui/DialogFolders.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <sstream>

#include "engine/files/FileIdentity.h"
#include "engine/files/RegularFile.h"
#include "engine/files/SafeFile.h"
#include "engine/Utilities.h"
#include "engine/authoring/JobFolders.h"

namespace {

const char* KeyOf(DialogPlace place)
{
    switch (place) {
    case DialogPlace::AddMovies: return "AddMovies";
    case DialogPlace::BackgroundPicture: break;
    }
    return "BackgroundPicture";
}

// The file holds one "key=folder" line per dialog under a [Folders] heading; anything else in
// it is ignored. A few kilobytes are plenty.
constexpr std::size_t kMaxFileBytes = 64 * 1024;

std::map<std::string, std::string> ReadFolders()
{
    std::map<std::string, std::string> folders;
    std::string bytes, why;
    if (!ReadRegularFile(DialogFoldersPath(), bytes, why, kMaxFileBytes))
        return folders;
    std::istringstream in(bytes);
    std::string line;
    while (std::getline(in, line)) {
        // Splits at the first equals sign, so a folder may contain one: "AddMovies=/a=b" gives
        // "/a=b". If a key occurs twice, the later line wins.
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos && eq > 0 && line[0] != '[' && line[0] != ';')
            folders[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return folders;
}

bool IsFolder(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

std::string DialogFoldersPath()
{
    return GetConfigDir() + "Folders.ini";
}

bool IsProgramWorkFolder(const std::string& folder, const std::string& tempPath)
{
    char resolved[PATH_MAX];
    // Resolving links first makes the walk below climb the real parents. A path that cannot be
    // resolved counts as no work folder.
    if (!::realpath(folder.c_str(), resolved))
        return false;
    const CFileSet workFolders({CJobFolders::WorkFolderOf(tempPath), GetCacheDir()});
    // The folder itself and each folder above it, compared with the work folders.
    std::string path = resolved;
    // For "/a/b" this tests "/a/b", "/a" and "/", then ends. The root needs its own case, since
    // cutting at its slash would leave an empty path.
    while (true) {
        if (workFolders.Holds(path))
            return true;
        const std::size_t slash = path.find_last_of('/');
        if (slash == std::string::npos || path == "/")
            return false;
        path = slash == 0 ? "/" : path.substr(0, slash);
    }
}

std::string DialogStartFolder(DialogPlace place, const std::string& tempPath)
{
    const std::map<std::string, std::string> folders = ReadFolders();
    const auto it = folders.find(KeyOf(place));
    // Only an absolute path to an existing folder is accepted; a relative one would depend on the
    // current directory.
    if (it != folders.end() && !it->second.empty() && it->second[0] == '/' && IsFolder(it->second) &&
        !IsProgramWorkFolder(it->second, tempPath))
        return it->second;
    return HomeDir();
}

void RememberDialogFolder(DialogPlace place, const std::string& chosenFile)
{
    const std::size_t slash = chosenFile.find_last_of('/');
    if (slash == std::string::npos)
        return;
    const std::string folder = slash == 0 ? "/" : chosenFile.substr(0, slash);
    // A line holds one folder: a name with a line break in it is not kept.
    if (folder.find_first_of("\r\n") != std::string::npos)
        return;
    // The file is replaced as a whole, so the other entries are read first and written back with
    // the new one.
    std::map<std::string, std::string> folders = ReadFolders();
    folders[KeyOf(place)] = folder;
    std::string text = "[Folders]\n";
    for (const auto& [key, value] : folders)
        text += key + "=" + value + "\n";
    if (MakeUserFolder(GetConfigDir()))
        WriteFileReplacing(DialogFoldersPath(), text);
}
