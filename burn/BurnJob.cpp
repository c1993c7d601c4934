#include "burn/BurnJob.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "burn/BurningKit.h"
#include "burn/IsoImage.h"
#include "burn/JobToolFolder.h"
#include "burn/ToolFiles.h"
#include "engine/AppSettings.h"
#include "engine/DVDMenuBuilder.h"
#include "engine/MovieListView.h"
#include "engine/Utilities.h"
#include "engine/authoring/AuthoringJob.h"
#include "engine/authoring/JobFolders.h"

std::uint8_t g_burnedOnce = 0;

namespace {

// The process's current directory as the job found it, given back at every end of the job:
// the job's steps move it into its folders, and the windows' file dialogs must never start
// there.
class CKeptCurrentDirectory {
public:
    CKeptCurrentDirectory() : m_fd(open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)) {}
    ~CKeptCurrentDirectory()
    {
        if (m_fd < 0)
            return;
        if (fchdir(m_fd) != 0)
            AppendLog("Can not go back to the folder the job started in");
        close(m_fd);
    }
    CKeptCurrentDirectory(const CKeptCurrentDirectory&) = delete;
    CKeptCurrentDirectory& operator=(const CKeptCurrentDirectory&) = delete;

private:
    int m_fd;
};

// The delete pass of the job's tool pass, once there was one.
void RemoveTools(const CJobToolFolder& tools)
{
    if (!tools.Path().empty())
        CToolFiles::ExtractTools(tools.Path(), true);
}

template <std::size_t N>
void CopyText(char (&field)[N], const std::string& text)
{
    std::snprintf(field, N, "%s", text.c_str());
}

// Every file of VIDEO_TS (no subfolders) into the image folder dest.
void AddVideoTs(const CJobFolders& folders, const std::string& dest)
{
    BurningKit::AddDirParams add{};
    CopyText(add.szSourceDir, folders.VideoTsFolder());
    CopyText(add.szDestinationDir, dest);
    CopyText(add.szFileMask, "*.*");
    add.nAttributes = 0x3f;
    add.bFlag = 0;
    add.nMode = 0;
    BurningKit::AddDir(add);
}

} // namespace

CBurnJob::CBurnJob(CBurnJobView& view) : m_view(view) {}

CBurnJob::~CBurnJob() = default;

double CBurnJob::FolderMegabytes(const std::string& folder)
{
    double bytes = 0;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir)) {
            struct stat st;
            const std::string path = folder + "/" + e->d_name;
            if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                bytes += (double)st.st_size;
        }
        closedir(dir);
    }
    return bytes / 1048576.0;
}

void CBurnJob::StopTimer()
{
    m_view.StopElapsedTimer();
    m_nElapsed = 0;
}

void CBurnJob::SetElapsedText(const std::string& text)
{
    m_strElapsed = text;
    m_view.ShowElapsed(text);
}

void CBurnJob::OnTimer()
{
    ++m_nElapsed;
    SetElapsedText(FormatHMS((float)m_nElapsed));
}

void CBurnJob::RemoveWork()
{
    if (m_folders)
        m_folders->RemoveWork();
}

void CBurnJob::DeleteOutputFolders()
{
    if (m_folders)
        m_folders->RemoveOutput();
}

void CBurnJob::ReleaseFolders()
{
    m_folders.reset();
}

bool CBurnJob::FailBuild(const std::string& cause)
{
    // The set-up failed where the menus would have failed: the cause, then their text.
    ReportFailure(m_view, StepResult::Failed(cause, "Fail to Create menu."));
    return false;
}

bool CBurnJob::MayDeleteFolders(const CJobFolders& folders)
{
    const std::vector<CJobFolders::Doubt> doubts = folders.Doubts();
    if (doubts.empty())
        return true;
    std::string text = "These folders in the temporary folder hold files that were not made for this job:\n\n";
    for (const CJobFolders::Doubt& d : doubts)
        text += d.path + (d.keptResult ? "  (a DVD kept by an earlier job)\n" : "  (files not made by OmbrelDVD)\n");
    text += "\nThe job deletes them and everything in them. Go on?";
    if (m_view.AskYesNo(text, "OmbrelDVD"))
        return true;
    m_view.Report("Cancel by user, nothing deleted in " + folders.TempFolder(), 0, kReportLogStatusBar, kReportBlue);
    return false;
}

void CBurnJob::OnStart(const DriveEntry* entry)
{
    if (m_bBurning) {
        if (!m_view.AskYesNo("Cancel wirting will probably damage your disc, do you want to cancel?", "OmbrelDVD"))
            return;
        BurningKit::Abort();
        m_view.EnableControls(true);
        m_view.Report("Writing disc cancelled!", 0, kReportStatusBar, kReportGreen);
        StopTimer();
        m_bBurning = 0;
        m_view.SetStartText("Start");
        ReleaseFolders();
        return;
    }
    if (g_burnedOnce) {
        m_view.MessageBox("You have already burned a Video DVD disc in udf file system,burning engine must be "
                          "restarted to proceed next operation. Please close and restart the program.",
                          true);
        return;
    }
    if (!entry)
        return;
    // Said before anything is made, the image's file dialog too: the authoring tool would
    // fail only after every movie had been converted.
    const int movies = g_movieList ? g_movieList->GetItemCount() : 0;
    if (movies > kMaxMovies) {
        const std::string text = "A DVD holds at most " + std::to_string(kMaxMovies) + " movies; this list has " +
                                 std::to_string(movies);
        AppendLog(text);
        m_view.MessageBox(text, true);
        return;
    }
    // Declared in this order, so that at every end the current directory is back before the
    // tool folder goes.
    CJobToolFolder tools;
    CKeptCurrentDirectory keep;
    if (entry->nDevice == DriveEntry::kImageRecorder)
        RunImageJob(tools);
    else if (entry->nDevice == DriveEntry::kTempFolder)
        RunFolderJob(tools);
    else if (entry->nDevice >= 0)
        RunDriveJob(tools);
}

bool CBurnJob::Build(CJobToolFolder& tools)
{
    m_view.EnableControls(false);
    CDVDMenuBuilder* builder = g_builder;
    if (!builder)
        return false;
    builder->RemoveAll();
    builder->LoadLayout(g_settings.layout);
    m_view.StartElapsedTimer();
    // The row count is read again before every pass: the list may change while events run.
    for (int i = 0; g_movieList && i < g_movieList->GetItemCount(); ++i)
        if (const CMovieInfo* movie = g_movieList->GetMovie(i))
            builder->AddTitle(*movie, i);
    builder->ApplyLayout(g_settings.layout);

    // The temporary folder is read once for the whole job. One job at a time in a temporary
    // folder: another window's job there is left alone.
    m_folders = std::make_unique<CJobFolders>(g_settings.TempFolder());
    CJobFolders& folders = *m_folders;
    std::string cause;
    if (!folders.MakeUsable(cause)) {
        if (!folders.Busy())
            return FailBuild(cause);
        m_view.Report(cause, 0, kReportLogStatusBar, kReportRed);
        ReleaseFolders();
        return false;
    }
    // Nothing of the user's goes without a question: only what earlier jobs made for their
    // work is deleted as it stands, and never a movie of the list.
    CFileSet titles;
    for (const auto& item : builder->m_titles)
        titles.Add(item->m_strFile);
    cause = folders.TitleInside(titles);
    if (!cause.empty())
        return FailBuild(cause);
    if (!MayDeleteFolders(folders))
        return false;
    if (!folders.MakeFresh(cause, titles))
        return FailBuild(cause);
    MakeDirPath(folders.WorkFolder());
    for (int kind = 1; kind <= 4; ++kind)
        builder->RenderMenuImages(kind, folders.WorkFolder() + "/");
    if (!tools.Make(cause) || !CToolFiles::ExtractTools(tools.Path(), false, &cause))
        return FailBuild(cause);
    AuthoringJobFiles files;
    files.toolFolder = tools.Path();
    files.ownPartFile = [&folders](const std::string& part) { folders.OwnPartFile(part); };
    files.ownCopy = [&folders](const std::string& copy, const std::string& title) { folders.OwnCopy(copy, title); };
    files.folders = &folders;
    return builder->Generate(files);
}

void CBurnJob::RunImageJob(CJobToolFolder& tools)
{
    std::string imagePath;
    if (!m_view.ChooseImageFile(imagePath)) {
        m_view.EnableControls(true);
        m_view.EnableErase(false);
        return;
    }
    const bool ok = Build(tools);
    RemoveTools(tools);
    RemoveWork();
    if (!ok) {
        ReleaseFolders();
        m_view.EnableControls(true);
        m_view.EnableErase(false);
        StopTimer();
        return;
    }

    BurningKit::DeleteProject();
    if (BurningKit::CreateProject(BurningKit::kProjectDataDisc) != 0)
        m_view.MessageBox("Fail to create Data project.", true);
    for (const char* name : {"VIDEO_TS", "AUDIO_TS"}) {
        BurningKit::CreateDirParams dir{};
        CopyText(dir.szDirName, name);
        CopyText(dir.szParentDir, "/");
        BurningKit::CreateDir(dir);
    }
    AddVideoTs(*m_folders, "/VIDEO_TS/");
    // The disc is named after its image, as the user named that.
    BurningKit::BurnOptions options;
    BurningKit::ClearOptions(options);
    CopyText(options.VolumeLabel, VolumeLabelFor(imagePath));
    BurningKit::SetOptions(options);

    bool built = false;
    if (BurningKit::PrepareISO() != 0) {
        m_view.MessageBox("Prepare ISO error.", true);
    } else if (BurningKit::BuildISO(imagePath.c_str()) != 0) {
        char cause[2048] = "";
        int size = sizeof cause;
        BurningKit::GetLastCause(cause, &size);
        if (*cause)
            m_view.Report(cause, 0, kReportLogStatusBar, kReportRed);
        m_view.MessageBox("Build ISO error.", true);
    } else {
        built = true;
    }
    if (built) {
        m_view.Report("ISO image written to " + imagePath, 0, kReportStatusLog, kReportGreen);
        m_view.Report("Successfully complete!", 0, kReportLogStatusBar, kReportGreen);
    }
    if (g_settings.deletetemp)
        DeleteOutputFolders();
    ReleaseFolders();
    m_view.EnableControls(true);
    m_view.EnableErase(false);
    SetElapsedText("");
    StopTimer();
}

void CBurnJob::RunFolderJob(CJobToolFolder& tools)
{
    const bool ok = Build(tools);
    RemoveTools(tools);
    RemoveWork();
    if (!ok) {
        ReleaseFolders();
        m_view.EnableControls(true);
        m_view.EnableErase(false);
        StopTimer();
        return;
    }
    // The authored folders are the user's result now: a later job asks before it deletes them.
    m_folders->KeepOutput();
    ReleaseFolders();
    m_view.Report("Successfully complete", 0, kReportLogStatusBar, kReportGreen);
    m_view.EnableControls(true);
    m_view.EnableErase(false);
    SetElapsedText("");
    StopTimer();
}

void CBurnJob::RunDriveJob(CJobToolFolder& tools)
{
    const bool ok = Build(tools);
    RemoveTools(tools);
    if (!ok) {
        // The work folder stays for a look at what went wrong.
        ReleaseFolders();
        m_view.EnableControls(true);
        StopTimer();
        return;
    }
    RemoveWork();

    const double megabytes = FolderMegabytes(m_folders->VideoTsFolder());
    if (megabytes > kDiscLimitMB) {
        char question[256];
        std::snprintf(question, sizeof question,
                      "The file size in 'VIDEO_TS' is %.02fMB, which will probably exceed the disc capacity, do "
                      "you want to burn disc anyway?",
                      megabytes);
        if (!m_view.AskYesNo(question, "OmbrelDVD")) {
            m_view.Report("Cancel by user, files exceed the disc capacity", 0, kReportLogStatusBar, kReportBlue);
            ReleaseFolders();
            m_view.EnableControls(true);
            StopTimer();
            return;
        }
    }
    m_view.Report("Adding files...", 0, kReportLogStatusBar, kReportGreen);
    BurningKit::DeleteProject();
    if (BurningKit::CreateProject(BurningKit::kProjectDvdVideo) != 0)
        m_view.MessageBox("Fail to create DVD project.", true);
    AddVideoTs(*m_folders, "/Video_Ts/");

    BurningKit::BurnOptions options;
    BurningKit::ClearOptions(options);
    BurningKit::GetOptions(&options);
    CopyText(options.VolumeLabel, "NEW DISC");
    options.TestWrite = 0;
    options.UnderrunProtection = g_settings.burnproof ? 1 : 0;
    options.CacheSize = 4;
    options.EjectAfterWrite = 1;
    options.Copies = 1;
    options.Finalize = 1;
    BurningKit::SetOptions(options);
    BurningKit::Prepare();

    if (BurningKit::Burn() != 0) {
        m_view.MessageBox("Disc Write could not be started!", false);
        SetElapsedText("");
        StopTimer();
        m_view.Report("Disc Write could not be started!", 0, kReportLogStatusBar, kReportGreen);
        ReleaseFolders();
        m_view.EnableControls(true);
        return;
    }
    m_view.Report("Write disc...", 0, kReportLogStatusBar, kReportGreen);
    m_view.SetStartText("Cancel Burn");
    m_bBurning = 1;
    m_view.EnableStart(true);
}

void CBurnJob::OnBurnDone(const std::string& error)
{
    if (error.empty()) {
        g_burnedOnce = 1;
        m_view.Report("Writing is complete successfully!", 0, kReportLogStatusBar, kReportGreen);
    } else {
        m_view.Report("Write disc error: " + error, 0, kReportStatusBar, kReportRed);
        m_view.Report("Write disc error!", 0, kReportStatusLog, kReportRed);
    }
    m_view.EnableControls(true);
    m_view.SetStartText("Start");
    if (g_settings.deletetemp)
        DeleteOutputFolders();
    ReleaseFolders();
    SetElapsedText("");
    StopTimer();
    m_bBurning = 0;
}
