#include "engine/authoring/AuthorStep.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include "engine/authoring/AuthoringPaths.h"
#include "engine/menu/DVDMenuBuilder.h"
#include "engine/files/FolderTree.h"
#include "engine/MessageBox.h"
#include "engine/processes/ProcessRunner.h"
#include "engine/processes/ProgramEnding.h"
#include "engine/ProgressSink.h"
#include "engine/files/WriteFailure.h"
#include "engine/authoring/AuthoringStep.h"
#include "engine/authoring/AuthoringWorkers.h"
#include "engine/authoring/JobFolders.h"
#include "engine/authoring/ToolCommands.h"

namespace {

// The output folder, held open from before the authoring tool runs: what the tool made in it
// is found and removed there, whatever its path names by then.
class COutputFolder {
public:
    explicit COutputFolder(const std::string& path)
        : m_fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC))
    {
        if (m_fd >= 0)
            for (const std::string& name : FolderNamesAt(m_fd))
                m_before.insert(name);
    }
    ~COutputFolder()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    COutputFolder(const COutputFolder&) = delete;
    COutputFolder& operator=(const COutputFolder&) = delete;

    // What a failed authoring tool wrote into the output folder is no DVD: the files it made
    // go (a partial VOB would also hold the room of a full disk).
    void RemoveNewFiles() const
    {
        if (m_fd < 0)
            return;
        for (const std::string& name : FolderNamesAt(m_fd)) {
            struct stat st;
            if (!m_before.count(name) && fstatat(m_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                !S_ISDIR(st.st_mode))
                unlinkat(m_fd, name.c_str(), 0);
        }
    }

private:
    int m_fd;
    std::set<std::string> m_before;
};

// The authoring tool's run: its verdict, its own line, and whether the disk ran out of room.
struct AuthorRun {
    bool authored = false;
    bool diskFull = false;
    std::string said;
};

AuthorRun RunAuthoringTool(const AuthoringContext& job, const COutputFolder& output)
{
    const std::string work = job.WorkDir();
    const std::string command = FillTemplate(kAuthorTemplate, {
        {"$DDAS", job.Tool("ddas")},
        {"$FILE_CONF", work + CDVDMenuBuilder::GetDvdXmlName()},
        {"$DIR", job.folders.TempFolder()},
    });
    AuthorRun run;
    // What the tool has written when the program is ended by a signal is no DVD either.
    CEndingCleanup undo([&output] { output.RemoveNewFiles(); });
    run.authored = ombrel::wxShell(command, &run.said);
    // A tool that ran out of room may say anything ("Error 0 -- Success -- writing data"):
    // the disk is asked, before the removal of what was written frees the room.
    run.diskFull = !run.authored && DiskIsFull(job.folders.TempFolder());
    return run;
}

} // namespace

StepResult CAuthorStep::Run(AuthoringContext& job)
{
    job.sink.Report("Create DVD structure...", 0, kReportLogStatusBar, kReportGreen);
    const std::string work = job.WorkDir();
    for (const auto& item : job.builder.m_titles)
        MakeAuthoringLink(*item, work); // a link that cannot be made fails the authoring tool
    job.builder.WriteDvdXml(work);

    const std::string output = job.folders.VideoTsFolder();
    const COutputFolder outputFolder(output);
    const std::shared_ptr<CAutoResetEvent> event = job.authorEvent;
    const double inputMiB = MovieListMegabytes(job.movies);
    CProgressSink& sink = job.sink;
    CWorker progress;
    progress.Start([event, output, inputMiB, &sink] { AuthorProgress(*event, output, inputMiB, sink); });
    const AuthorRun run = RunAuthoringTool(job, outputFolder);
    event->Set();
    // The worker may be delivering a report to the burn dialog meanwhile.
    if (!progress.WaitPumping())
        ShowMessageBox("Waiting for the ddas termination failed!");
    event->Reset();
    if (run.authored)
        return StepResult::Done();

    outputFolder.RemoveNewFiles();
    for (const std::string& cause : job.unreadable)
        ReportCause(job.sink, cause);
    return StepResult::Failed(run.diskFull ? "Can not write the DVD structure into " + output + ": the disk is full"
                                           : ToolCause(job.files.toolFolder, {"ddas"}, run.said),
                              "Fail to Fix file.");
}
