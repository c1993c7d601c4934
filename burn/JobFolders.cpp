#include "burn/JobFolders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "engine/SafeFile.h"
#include "engine/Utilities.h"

namespace {

const char* const kFolders[] = {"TEMP", "AUDIO_TS", "VIDEO_TS"};

// What tells a folder apart from one made later under the same name: device, inode and,
// where the file system keeps it, the birth time.
std::string IdentityOf(const std::string& path)
{
    struct statx stx{};
    if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO | STATX_BTIME, &stx) != 0 ||
        !S_ISDIR(stx.stx_mode))
        return std::string();
    std::ostringstream id;
    id << stx.stx_dev_major << ':' << stx.stx_dev_minor << ':' << stx.stx_ino;
    if (stx.stx_mask & STATX_BTIME)
        id << ':' << stx.stx_btime.tv_sec << '.' << stx.stx_btime.tv_nsec;
    return id.str();
}

std::vector<std::string> Listing(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}

// A file or a link (never followed): what the job writes into its folders.
bool IsFileOrLink(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode));
}

bool IsCurrentDirectory(const std::string& path)
{
    struct stat a, b;
    return stat(path.c_str(), &a) == 0 && stat(".", &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string Why(int err)
{
    return std::strerror(err);
}

} // namespace

CJobFolders::CJobFolders(std::string tempFolder) : m_temp(std::move(tempFolder)) {}

bool CJobFolders::IsOwnFileName(const std::string& folder, const std::string& name)
{
    // The menu work files of every page, dvd.xml, the links to titles whose names the
    // authoring tool would misread and the thumbnails the main window re-grabs; any of them
    // may be left half-written under its ".part" name.
    static const std::regex work(
        R"((menu_background\d{2,}\.(jpg|m2v|mpg)|menu\d{2,}\.mpg|button_(normal|highlighted|selected)\d{2,}\.png)"
        R"(|menu_mpg_spumux\d{2,}\.xml|dvd\.xml|title\d{2,}\.mpg|TEMPBITMAP\d+\.bmp)(\.part(-\d+-\d+)?)?)");
    // What the authoring tool writes.
    static const std::regex video(R"((VIDEO_TS|VTS_\d{2}_\d)\.(IFO|BUP|VOB))");
    if (folder == "TEMP")
        return std::regex_match(name, work);
    if (folder == "VIDEO_TS")
        return std::regex_match(name, video);
    return false;
}

std::vector<CJobFolders::Entry> CJobFolders::Load() const
{
    std::vector<Entry> entries;
    std::ifstream in(m_temp + "/" + kRecordName);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        Entry e;
        if (line.empty() || line[0] == '#' || !(words >> e.name >> e.state >> e.identity))
            continue;
        entries.push_back(e);
    }
    return entries;
}

bool CJobFolders::Save(const std::vector<Entry>& entries) const
{
    std::string text = "# Folders that OmbrelDVD made here for its jobs: folder, state, identity.\n";
    for (const Entry& e : entries)
        text += e.name + " " + e.state + " " + e.identity + "\n";
    return WriteFileReplacing(m_temp + "/" + kRecordName, text);
}

const CJobFolders::Entry* CJobFolders::Find(const std::vector<Entry>& entries, const std::string& name) const
{
    for (const Entry& e : entries)
        if (e.name == name)
            return &e;
    return nullptr;
}

bool CJobFolders::IsOwn(const std::vector<Entry>& entries, const std::string& name) const
{
    const Entry* e = Find(entries, name);
    return e && !e->identity.empty() && e->identity == IdentityOf(m_temp + "/" + name);
}

bool CJobFolders::MakeUsable(std::string& cause)
{
    std::error_code ec;
    if (!std::filesystem::is_directory(m_temp, ec)) {
        if (!std::filesystem::exists(m_temp, ec))
            std::filesystem::create_directories(m_temp, ec);
        if (ec || !std::filesystem::is_directory(m_temp)) {
            cause = "Can not create the temporary folder " + m_temp + ": " + (ec ? ec.message() : Why(ENOTDIR));
            return false;
        }
    }
    // Writing the record proves that the folder takes files.
    if (!Save(Load())) {
        cause = "Can not write to the temporary folder " + m_temp + ": " + Why(errno);
        return false;
    }
    return true;
}

std::vector<CJobFolders::Doubt> CJobFolders::Doubts() const
{
    const std::vector<Entry> entries = Load();
    std::vector<Doubt> doubts;
    for (const char* name : kFolders) {
        const std::string path = m_temp + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0)
            continue;
        const bool folder = S_ISDIR(st.st_mode);
        const std::vector<std::string> inside = folder ? Listing(path) : std::vector<std::string>{};
        if (folder && inside.empty())
            continue; // nothing in it to lose
        bool onlyOwnFiles = folder;
        for (const std::string& file : inside)
            onlyOwnFiles = onlyOwnFiles && IsOwnFileName(name, file) && IsFileOrLink(path + "/" + file);
        if (IsOwn(entries, name)) {
            if (Find(entries, name)->state == "kept" || !onlyOwnFiles)
                doubts.push_back({path, onlyOwnFiles});
            continue;
        }
        // The work files' names are the program's alone (the main window's thumbnail re-grab
        // makes a work folder too); the DVD files' names are every DVD's.
        if (!(std::string(name) == "TEMP" && onlyOwnFiles))
            doubts.push_back({path, false});
    }
    return doubts;
}

bool CJobFolders::MakeFresh(std::string& cause)
{
    std::vector<Entry> entries = Load();
    for (const char* name : kFolders) {
        const std::string path = m_temp + "/" + name;
        std::erase_if(entries, [&](const Entry& e) { return e.name == name; });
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
        entries.push_back({name, "work", IdentityOf(path)});
    }
    if (!Save(entries)) {
        cause = "Can not write to the temporary folder " + m_temp + ": " + Why(errno);
        return false;
    }
    return true;
}

void CJobFolders::KeepOutput()
{
    std::vector<Entry> entries = Load();
    for (Entry& e : entries)
        if (e.name != "TEMP" && IsOwn(entries, e.name))
            e.state = "kept";
    Save(entries);
}

void CJobFolders::RemoveOwnFiles(const std::string& name)
{
    std::vector<Entry> entries = Load();
    if (!IsOwn(entries, name))
        return;
    const std::string path = m_temp + "/" + name;
    for (const std::string& file : Listing(path))
        if (IsOwnFileName(name, file) && IsFileOrLink(path + "/" + file))
            unlink((path + "/" + file).c_str());
    if (IsCurrentDirectory(path) || rmdir(path.c_str()) != 0)
        return; // something else is in it: it stays, and stays the job's
    std::erase_if(entries, [&](const Entry& e) { return e.name == name; });
    Save(entries);
}

void CJobFolders::RemoveWork()
{
    RemoveOwnFiles("TEMP");
}

void CJobFolders::RemoveOutput()
{
    RemoveOwnFiles("AUDIO_TS");
    RemoveOwnFiles("VIDEO_TS");
}
