#include "engine/authoring/AuthoringRun.h"

#include <unistd.h>

#include <climits>
#include <optional>
#include <string>

#include "engine/AppSettings.h"
#include "engine/DVDMenuBuilder.h"
#include "engine/MovieListView.h"
#include "engine/ProgressSink.h"
#include "engine/authoring/JobFolders.h"

std::uint8_t g_fixOk = 1;
std::shared_ptr<CAutoResetEvent> g_authorEvent;

namespace {

// The tool folder of a run that was not handed one: the current directory, where the job's
// tool pass leaves the process.
std::string CurrentDirectory()
{
    char buf[PATH_MAX];
    return getcwd(buf, sizeof buf) ? std::string(buf) : std::string(".");
}

} // namespace

int AuthorProgressThread()
{
    std::shared_ptr<CAutoResetEvent> event = g_authorEvent;
    if (!event) {
        event = std::make_shared<CAutoResetEvent>();
        event->Set(); // nothing to wait for: the first report, then the end
    }
    const double inputMiB = MovieListMegabytes(g_movieList);
    AuthorProgress(*event, CJobFolders::VideoTsFolderOf(g_settings.TempFolder()), inputMiB, PublishedSink());
    return 0;
}

bool CDVDMenuBuilder::Generate()
{
    AuthoringJobFiles files;
    files.toolFolder = CurrentDirectory();
    return Generate(files);
}

bool CDVDMenuBuilder::Generate(const AuthoringJobFiles& files)
{
    std::optional<CJobFolders> setting;
    const CJobFolders& folders = files.folders ? *files.folders : setting.emplace(g_settings.TempFolder());
    CAuthoringJob job(*this, folders, PublishedSink(), files, g_movieList);
    const bool ok = job.Run();
    if (!job.Context().fixingFile.empty()) {
        g_fixOk = job.Context().fixOk;
        g_strFixingFile = job.Context().fixingFile;
    }
    return ok;
}
