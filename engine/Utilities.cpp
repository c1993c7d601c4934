#include "engine/Utilities.h"

#include "engine/files/FolderTree.h"
#include "engine/TraceLogHold.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/evtloop.h>
#include <wx/thread.h>

namespace {

std::string& AppDirOverride()
{
    static std::string dir; // read during static construction of the settings
    return dir;
}

bool IsCurrentDirectory(const std::string& path)
{
    struct stat a, b;
    return stat(path.c_str(), &a) == 0 && stat(".", &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Makes P current; true when it existed.
bool Enter(const std::string& p) { return !p.empty() && chdir(p.c_str()) == 0; }

// Returns 0 (created and entered), 1 (existed, entered) or -1 (failed).
int MakeDirPathImpl(std::string p)
{
    if (!p.empty() && p.back() == '/')
        p.pop_back();
    if (Enter(p))
        return 1;
    std::size_t slash = p.rfind('/');
    if (slash == std::string::npos)
        return -1;
    std::string leaf;
    if (slash == 0) {
        leaf = p; // right below the root: create by full path
    } else {
        if (MakeDirPathImpl(p.substr(0, slash)) < 0)
            return -1;
        leaf = p.substr(slash + 1);
        if (leaf.empty())
            return -1;
    }
    if (mkdir(leaf.c_str(), 0777) == 0 && Enter(leaf))
        return 0;
    return -1;
}

} // namespace

std::string GetAppDir()
{
    if (!AppDirOverride().empty())
        return AppDirOverride();
    static const std::string dir = [] {
        char buf[PATH_MAX + 1];
        ssize_t n = readlink("/proc/self/exe", buf, PATH_MAX);
        if (n <= 0)
            return std::string("./");
        std::string exe(buf, std::size_t(n));
        std::size_t slash = exe.rfind('/');
        return slash == std::string::npos ? std::string("./") : ProgramFolderOf(exe.substr(0, slash + 1));
    }();
    return dir;
}

std::string ProgramFolderOf(const std::string& exeDir)
{
    struct stat st;
    auto holdsData = [&st](const std::string& dir) { return stat((dir + "layout.ini").c_str(), &st) == 0; };
    if (holdsData(exeDir))
        return exeDir;
    // The installed layout: bin/OmbrelDVD with its data in share/ombreldvd/.
    std::string installed = std::filesystem::path(exeDir + OMBREL_DATA_FROM_BIN).lexically_normal().string();
    if (installed.empty() || installed.back() != '/')
        installed += '/';
    return holdsData(installed) ? installed : exeDir;
}

void OverrideAppDirForTests(const std::string& dir)
{
    std::string& d = AppDirOverride();
    d = dir;
    if (!d.empty() && d.back() != '/')
        d += '/';
}

int MakeDirPath(const std::string& path)
{
    return MakeDirPathImpl(path) == 0 ? 0 : -1;
}

void DeleteFolderTree(const std::string& path)
{
    DeleteFolderTree(path, {});
}

void DeleteFolderTree(const std::string& path, const FolderListedHook& afterListing)
{
    std::string p = path; // a trailing "/" would make the link test follow a link
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    struct stat st;
    if (lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        return; // a link in the folder's place: neither it nor what it points to is the tree
    if (RemoveFolderTree(path, afterListing))
        return;
    // Nothing to list: the folder is made (and entered) instead, and stays as the current
    // directory.
    MakeDirPath(path);
    if (!IsCurrentDirectory(path))
        rmdir(path.c_str());
}

std::string FormatHMS(float seconds)
{
    long long w = (long long)seconds;
    char text[64];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", w / 3600, (w % 3600) / 60, w % 60);
    return text;
}

std::string HomeDir()
{
    if (const char* h = getenv("HOME"); h && *h)
        return h;
    if (passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/tmp";
}

namespace {

// $VAR/OmbrelDVD/, or ~/fallback/OmbrelDVD/ when VAR is unset, empty or not an absolute path.
std::string UserFolder(const char* var, const char* fallback)
{
    const char* value = getenv(var);
    std::string base = (value && value[0] == '/') ? std::string(value) : HomeDir() + "/" + fallback;
    if (base.back() != '/')
        base += '/';
    return base + "OmbrelDVD/";
}

} // namespace

std::string GetConfigDir()
{
    return UserFolder("XDG_CONFIG_HOME", ".config");
}

std::string GetCacheDir()
{
    return UserFolder("XDG_CACHE_HOME", ".cache");
}

std::string GetToolDir()
{
    return GetCacheDir() + "TEMP";
}

bool MakeUserFolder(const std::string& path)
{
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    struct stat st;
    if (stat(p.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const std::size_t slash = p.rfind('/');
    if (slash != std::string::npos && slash > 0 && !MakeUserFolder(p.substr(0, slash)))
        return false;
    if (mkdir(p.c_str(), 0700) == 0)
        return true;
    return errno == EEXIST && stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string GetStateDir()
{
    return UserFolder("XDG_STATE_HOME", ".local/state");
}

std::string TraceLogPath()
{
    return GetStateDir() + "ombrel_dvd_log.txt";
}

namespace {

// Appends the line; false when the log cannot be opened.
bool AppendLogLine(const std::string& text, const std::string& logPath)
{
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[48];
    std::snprintf(stamp, sizeof stamp, "%2d:%02d:%02d  [%ld] ", tm.tm_hour, tm.tm_min, tm.tm_sec, (long)getpid());
    std::string line = stamp + text;
    constexpr std::size_t kMaxLine = 10239; // with its newline
    if (line.size() > kMaxLine - 1)
        line.resize(kMaxLine - 1);
    line += '\n';
    const int fd = open(logPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    // One write for the whole line: the lines of two processes appending at once never mix.
    ssize_t n;
    do
        n = write(fd, line.data(), line.size());
    while (n < 0 && errno == EINTR);
    close(fd);
    return true;
}

} // namespace

void AppendLog(const std::string& text, const std::string& logPath)
{
    AppendLogLine(text, logPath);
}

void AppendLog(const std::string& text)
{
    // A program that writes the log holds it before its line goes in, so no other window
    // empties it under its lines; the hold also makes the log's folder.
    HoldTraceLog();
    AppendLogLine(text, TraceLogPath());
}

void PumpMessages()
{
    if (!wxThread::IsMain())
        return;
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
        loop->YieldFor(wxEVT_CATEGORY_ALL);
}

std::string GetFileNamePart(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string GetExtension(const std::string& path)
{
    std::size_t dot = path.rfind('.');
    return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

std::string GetSuffixAfterDot(const std::string& text)
{
    std::size_t dot = text.rfind('.');
    return dot == std::string::npos ? text : text.substr(dot + 1);
}
