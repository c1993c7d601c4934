#include "burn/ToolFiles.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/ShellQuote.h"
#include "engine/SafeFile.h"
#include "engine/Utilities.h"

namespace {

struct ToolRow {
    unsigned id;
    const char* fileName;
    const char* program;
    bool needsPal; // dvdauthor and spumux refuse to guess the video norm
};

// In the order the write pass goes through them.
constexpr ToolRow kTools[] = {
    {159, "ddas", "dvdauthor", true},
    {160, "j2v", "jpeg2yuv", false},
    {161, "encmpeg", "mpeg2enc", false},
    {162, "mtx", "mpgtx", false},
    {164, "smx", "spumux", true},
    {163, "mpx", "mplex", false},
};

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

std::string CToolFiles::ToolFolder()
{
    return GetToolDir();
}

std::string CToolFiles::FindInstalledProgram(const std::string& program)
{
    const char* env = std::getenv("PATH");
    std::string path = (env && *env) ? env : "/usr/bin";
    const std::string toolFolder = ToolFolder();
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t colon = path.find(':', start);
        if (colon == std::string::npos)
            colon = path.size();
        std::string dir = path.substr(start, colon - start);
        start = colon + 1;
        // An empty entry or "." is the current directory, which is the tool folder in a job.
        if (dir.empty() || dir == "." || SameFolder(dir, toolFolder))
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

bool CToolFiles::ExtractResource(unsigned id, const std::string& path)
{
    const ToolRow* row = FindRow(id);
    if (!row) {
        AppendLog("No tool file has the number " + std::to_string(id) + "; " + path + " not written");
        return false;
    }
    const std::string program = FindInstalledProgram(row->program);
    if (program.empty()) {
        // A launcher of an earlier job must not stand in for the missing program.
        unlink(path.c_str());
        AppendLog(std::string("Tool program '") + row->program + "' is not installed (not found in PATH); " +
                  path + " not written");
        return false;
    }

    // Written beside its place and renamed, so a launcher is either whole or absent.
    if (!WriteFileReplacing(path, LauncherText(*row, program), 0755)) {
        AppendLog("Can not write tool file " + path + ": " + std::strerror(errno));
        return false;
    }
    return true;
}

bool CToolFiles::ExtractTools(bool remove)
{
    const std::string folder = ToolFolder();
    MakeDirPath(folder);
    for (const ToolRow& row : kTools) {
        const std::string path = folder + "/" + row.fileName;
        if (remove) {
            unlink(path.c_str());
            continue;
        }
        if (!ExtractResource(row.id, path))
            return false;
    }
    return true;
}
