/*
 * Supplies the settings dialog with its data: it copies option values from and to the application
 * settings, finds the file system a folder belongs to and the room left there, and remembers the
 * last browsed folder. FreeSpaceLine goes through FolderFreeBytes and FolderDrive to
 * NearestExisting, so a folder not yet made is answered through its closest existing parent. No
 * result is cached between calls; the last browsed folder lives in a config file.
 */
#include "ui/TempFolder.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <cstdlib>

#include <wx/fileconf.h>

#include "engine/settings/AppSettings.h"
#include "engine/Utilities.h"
#include "ui/Strings.h"

namespace {

// The config group and entry of the last browsed folder.
const char* const kLastDirKey = "/quellbrook/LastDir";

// Puts a in place of the first %s and b in place of each later one; other % codes are copied as
// they stand. Inserted text is not scanned again, so a folder named "x%s" stays intact.
std::string Format(int id, const std::string& a, const std::string& b = {})
{
    const std::string fmt = LoadStringUtf8(id);
    std::string out;
    int arg = 0;
    for (std::size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] == '%' && i + 1 < fmt.size() && fmt[i + 1] == 's') {
            out += arg++ == 0 ? a : b;
            ++i;
        } else {
            out += fmt[i];
        }
    }
    return out;
}

// Works on the text alone: "/a/b" gives "/a", while "/a" and "/" both give "/", so repeated calls
// end at the root.
std::string Parent(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return "/";
    return path.substr(0, slash);
}

// The path without trailing slashes (except the root).
std::string Trimmed(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The folder itself when it exists, else its nearest existing parent. When a part of the
// path exists but is no folder, the look-up stops there with found false and its errno.
struct Nearest {
    std::string path;
    bool found = false;
    bool isFolder = false;
    int err = 0;
};

Nearest NearestExisting(const std::string& folder)
{
    Nearest n;
    std::string p = Trimmed(folder);
    for (;;) {
        struct stat st;
        if (::stat(p.c_str(), &st) == 0) {
            n.path = p;
            n.found = true;
            n.isFolder = S_ISDIR(st.st_mode);
            return n;
        }
        // Only a missing entry moves the search up. For "/home/f/x" with f a plain file, stat
        // fails with ENOTDIR and the search stops at the full path; FolderDrive then climbs to
        // "/home".
        if (errno != ENOENT || p == "/") {
            n.path = p;
            n.err = errno;
            return n;
        }
        p = Parent(p);
    }
}

} // namespace

SettingsValues SettingsValues::FromSettings(const CAppSettings& s)
{
    SettingsValues v;
    v.burnproof = s.burnproof;
    v.cachimage = s.cachimage;
    v.dvdhigh = s.dvdhigh;
    v.autoverify = s.autoverify;
    v.deletetemp = s.deletetemp;
    v.temppath = s.temppath;
    return v;
}

// Overwrites only these six fields of the settings object; saving them is left to the caller.
void SettingsValues::ApplyTo(CAppSettings& s) const
{
    s.burnproof = burnproof ? 1 : 0;
    s.cachimage = cachimage ? 1 : 0;
    s.dvdhigh = dvdhigh ? 1 : 0;
    s.autoverify = autoverify ? 1 : 0;
    s.deletetemp = deletetemp ? 1 : 0;
    s.temppath = temppath;
}

std::string FolderDrive(const std::string& folder)
{
    if (folder.empty() || folder.front() != '/')
        return {};
    const Nearest n = NearestExisting(folder);
    std::string p = n.path;
    // A part that is no folder (or cannot be looked at): its parent's file system.
    while ((!n.found || !n.isFolder) && p != "/") {
        p = Parent(p);
        struct stat st;
        if (::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            break;
    }
    // Symbolic links are resolved before the climb, since the parent of a link's text may lie on
    // another file system than its target. With a null buffer realpath allocates the result, hence
    // the free.
    if (char* real = ::realpath(p.c_str(), nullptr)) {
        p = real;
        std::free(real);
    }
    struct stat here;
    if (::stat(p.c_str(), &here) != 0)
        return "/";
    // Up while the parent lies on the same file system.
    while (p != "/") {
        const std::string up = Parent(p);
        struct stat parent;
        // A change of device number marks the boundary: with a separate device at "/mnt/usb",
        // "/mnt/usb/a" climbs to "/mnt/usb" and stops there.
        if (::stat(up.c_str(), &parent) != 0 || parent.st_dev != here.st_dev)
            break;
        p = up;
    }
    return p;
}

bool FolderFreeBytes(const std::string& folder, std::uint64_t& bytes)
{
    const std::string drive = FolderDrive(folder);
    if (drive.empty())
        return false;
    struct statvfs vfs;
    if (::statvfs(drive.c_str(), &vfs) != 0)
        return false;
    // f_bavail leaves out blocks reserved for privileged users and counts in units of f_frsize.
    // Widening both first keeps the product in 64 bits.
    bytes = (std::uint64_t)vfs.f_bavail * (std::uint64_t)vfs.f_frsize;
    return true;
}

std::string FormatMegabytes(std::uint64_t bytes)
{
    const double mb = (double)bytes / 1048576.0;
    char buf[64];
    // 1572864 bytes give "1.50". Even the largest 64-bit count needs only 17 characters, so the
    // buffer suffices; to_chars adds no terminating zero, so res.ptr marks the end.
    auto res = std::to_chars(buf, buf + sizeof buf, mb, std::chars_format::fixed, 2);
    return std::string(buf, res.ptr);
}

std::string FreeSpaceLine(const std::string& folder)
{
    const std::string drive = FolderDrive(folder);
    std::uint64_t bytes = 0;
    if (!FolderFreeBytes(folder, bytes))
        return Format(IDS_SET_FREE_SPACE_UNKNOWN, drive.empty() ? folder : drive);
    return Format(IDS_SET_FREE_SPACE_FORMAT, drive, FormatMegabytes(bytes));
}

std::string ChosenFolderPath(const std::string& path)
{
    return Trimmed(path);
}

std::string BrowseStartFolder(const std::string& tempFolder)
{
    std::string folder = Trimmed(tempFolder);
    if (folder.empty() || folder[0] != '/')
        return HomeDir();
    for (;;) {
        struct stat st;
        // Any failure moves one level up, not only a missing entry, so a plain file or an
        // unreadable part is passed over too.
        if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            return folder;
        const std::size_t slash = folder.rfind('/');
        if (slash == 0 || slash == std::string::npos)
            return "/";
        folder.resize(slash);
    }
}

// The name is appended without a separator, so GetConfigDir has to end in "/".
std::string LastBrowsedFolderFile()
{
    return GetConfigDir() + ".OmbrelDVD";
}

std::string LoadLastBrowsedFolder()
{
    wxFileConfig config("OmbrelDVD", "quellbrook", wxString::FromUTF8(LastBrowsedFolderFile()), wxEmptyString,
                        wxCONFIG_USE_LOCAL_FILE);
    wxString value;
    // Without a stored entry, value keeps its initial empty text.
    config.Read(kLastDirKey, &value);
    return value.utf8_string();
}

void StoreLastBrowsedFolder(const std::string& folder)
{
    // A file that cannot be written is not reported: the folder is only a starting point.
    MakeUserFolder(GetConfigDir());
    // Opening the config loads the entries already in the file, so the write below changes only
    // this key.
    wxFileConfig config("OmbrelDVD", "quellbrook", wxString::FromUTF8(LastBrowsedFolderFile()), wxEmptyString,
                        wxCONFIG_USE_LOCAL_FILE);
    config.Write(kLastDirKey, wxString::FromUTF8(folder));
    config.Flush();
}
