#include "burn/ToolFiles.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/processes/ShellQuote.h"
#include "engine/files/SafeFile.h"
#include "engine/Utilities.h"

namespace {

struct ToolRow {
    unsigned id;
    const char* fileName;
    const char* program;
    const char* package; // the Debian package that installs the program
    bool needsPal;       // dvdauthor and spumux refuse to guess the video norm
};

// In the order the write pass goes through them.
constexpr ToolRow kTools[] = {
    {159, "ddas", "dvdauthor", "dvdauthor", true},
    {160, "j2v", "jpeg2yuv", "mjpegtools", false},
    {161, "encmpeg", "mpeg2enc", "mjpegtools", false},
    {162, "mtx", "mpgtx", "mpgtx", false},
    {164, "smx", "spumux", "dvdauthor", true},
    {163, "mpx", "mplex", "mjpegtools", false},
};

void Tell(std::string* cause, const std::string& text)
{
    if (cause)
        *cause = text;
}

// A write that failed for want of room or rights in the folder is the folder's fault.
bool IsFolderError(int err)
{
    return err == EACCES || err == EPERM || err == EROFS || err == ENOSPC || err == EDQUOT || err == ENOENT;
}

const ToolRow* FindRow(unsigned id)
{
    for (const ToolRow& row : kTools)
        if (row.id == id)
            return &row;
    return nullptr;
}

bool IsExecutableFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool SameFolder(const std::string& a, const std::string& b)
{
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

std::string LauncherText(const ToolRow& row, const std::string& programPath)
{
    std::string text = "#!/bin/sh\n";
    if (row.needsPal)
        text += "VIDEO_FORMAT=PAL\nexport VIDEO_FORMAT\n";
    text += "exec " + ShellQuote(programPath) + " \"$@\"\n";
    return text;
}

} // namespace

std::string CToolFiles::FindInstalledProgram(const std::string& program, const std::string& skip)
{
    const char* env = std::getenv("PATH");
    std::string path = (env && *env) ? env : "/usr/bin";
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t colon = path.find(':', start);
        if (colon == std::string::npos)
            colon = path.size();
        std::string dir = path.substr(start, colon - start);
        start = colon + 1;
        // An empty entry or "." is the current directory, which is the tool folder in a job.
        if (dir.empty() || dir == "." || (!skip.empty() && SameFolder(dir, skip)))
            continue;
        std::string candidate = dir + (dir.back() == '/' ? "" : "/") + program;
        if (!IsExecutableFile(candidate))
            continue;
        if (candidate[0] != '/') { // the launcher runs elsewhere: it needs the full path
            char full[PATH_MAX];
            if (!realpath(candidate.c_str(), full))
                continue;
            candidate = full;
        }
        return candidate;
    }
    return std::string();
}

bool CToolFiles::ExtractResource(unsigned id, const std::string& path, std::string* cause)
{
    const ToolRow* row = FindRow(id);
    if (!row) {
        AppendLog("No tool file has the number " + std::to_string(id) + "; " + path + " not written");
        Tell(cause, "No tool file has the number " + std::to_string(id));
        return false;
    }
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    const std::string program = FindInstalledProgram(row->program, folder);
    if (program.empty()) {
        // A launcher of an earlier job must not stand in for the missing program.
        unlink(path.c_str());
        AppendLog(std::string("Tool program '") + row->program + "' is not installed (not found in PATH); " +
                  path + " not written");
        Tell(cause, std::string("The tool ") + row->program + " is not installed: please install the package " +
                        row->package);
        return false;
    }

    // Written beside its place and renamed, so a launcher is either whole or absent.
    if (!WriteFileReplacing(path, LauncherText(*row, program), 0755)) {
        const int err = errno;
        AppendLog("Can not write tool file " + path + ": " + std::strerror(err));
        if (IsFolderError(err) && slash != std::string::npos)
            Tell(cause, "Can not write to the tool folder " + folder + ": " + std::strerror(err));
        else
            Tell(cause, "Can not write the tool file " + path + ": " + std::strerror(err));
        return false;
    }
    return true;
}

bool CToolFiles::ExtractTools(const std::string& folder, bool remove, std::string* cause)
{
    MakeDirPath(folder);
    if (!remove) {
        struct stat st;
        int err = stat(folder.c_str(), &st) != 0 ? errno : !S_ISDIR(st.st_mode) ? ENOTDIR : 0;
        if (err == ENOENT) { // what stopped it being made
            err = mkdir(folder.c_str(), 0777) == 0 ? 0 : errno;
            if (err == 0)
                MakeDirPath(folder);
        }
        if (err != 0) {
            AppendLog("Can not make the tool folder " + folder + ": " + std::strerror(err));
            Tell(cause, "Can not make the tool folder " + folder + ": " + std::strerror(err));
            return false;
        }
    }
    if (remove) {
        // Through the folder itself, never through a link in its place.
        const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            for (const ToolRow& row : kTools)
                unlinkat(fd, row.fileName, 0);
            close(fd);
        }
        return true;
    }
    for (const ToolRow& row : kTools)
        if (!ExtractResource(row.id, folder + "/" + row.fileName, cause))
            return false;
    return true;
}
