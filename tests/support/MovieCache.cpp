/*
 * Makes movies with ffmpeg and keeps sets of them in shared folders. A set is filled in a
 * temporary folder, marked complete and renamed into place, so several processes may build it at
 * once.
 */
#include "support/MovieCache.h"

#include <cstdlib>
#include <filesystem>

#include "support/TestEnv.h"

namespace fs = std::filesystem;

bool MakeMovie(const std::string& args, const std::string& out)
{
    return RunShell("ffmpeg -nostdin -loglevel error -y " + args + " " + ShellQuoteForTest(out)) == 0 &&
           fs::exists(out) && fs::file_size(out) > 0;
}

std::string SharedMovieFolder(const std::string& name)
{
    return fs::weakly_canonical(std::string(OMBREL_TEST_OUTPUT_DIR) + "/../" + name).string();
}

namespace {

bool Complete(const std::string& folder)
{
    return fs::exists(folder + "/complete");
}

} // namespace

bool BuildMovieSet(const std::string& folder, const std::function<bool(const std::string& madeIn)>& make)
{
    if (Complete(folder))
        return true;
    // Lies beside the target, so the rename stays within one file system.
    std::string tmpl = folder + ".XXXXXX";
    if (!mkdtemp(tmpl.data()))
        return false;
    std::error_code ec;
    if (make(tmpl)) {
        WriteWholeFile(tmpl + "/complete", "");
        // Fails when another process has already put its filled folder there; that set then stays
        // and counts as success below.
        fs::rename(tmpl, folder, ec);
    }
    fs::remove_all(tmpl, ec); // the loser of a race, or a failed set
    return Complete(folder);
}
