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
#include "engine/settings/AppSettings.h"
#include "engine/menu/DVDMenuBuilder.h"
#include "engine/movies/MovieListView.h"
#include "engine/Utilities.h"
#include "engine/TraceLogHold.h"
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

// The red line that ends a job whose result one disc cannot hold, in the trace log too.
void ReportTooLarge(CProgressSink& sink, const std::string& what, double bytes, double discBytes,
                    const std::string& kept)
{
    const std::string text = ResultTooLargeText(what, bytes, discBytes, kept);
    AppendLog(text);
    ReportCause(sink, text);
}

} // namespace

CBurnJob::CBurnJob(CBurnJobView& view, double discBytes) : m_view(view), m_discBytes(discBytes) {}

CBurnJob::~CBurnJob() = default;

double CBurnJob::FolderBytes(const std::string& folder)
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
    return bytes;
}

void CBurnJob::StartTimer()
{
    m_view.StartElapsedTimer();
    m_timerRunning = true;
}

void CBurnJob::End(Erase erase, Elapsed elapsed)
{
    ReleaseFolders();
    m_view.EnableControls(true);
    if (erase == Erase::Off)
        m_view.EnableErase(false);
    if (elapsed == Elapsed::Clear)
        SetElapsedText("");
    // Each job's elapsed time starts at 00:00:00.
    if (m_timerRunning) {
        m_view.StopElapsedTimer();
        m_timerRunning = false;
        m_nElapsed = 0;
    }
    if (m_bBurning) {
        m_bBurning = 0;
        m_view.SetStartText("Start");
    }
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
        m_view.Report("Writing disc cancelled!", 0, kReportStatusBar, kReportGreen);
        End(Erase::On, Elapsed::Keep);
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

bool CBurnJob::Build(CJobToolFolder& tools, bool makesImage)
{
    m_view.EnableControls(false);
    CDVDMenuBuilder* builder = g_builder;
    if (!builder)
        return false;
    const CMovieListView* rows = g_movieList;
    StartTimer();
    FillBuilderFromList(*builder, rows, g_settings.layout);
    builder->ApplyLayout(g_settings.layout);

    // The temporary folder is read once for the whole job. One job at a time in a temporary
    // folder: another window's job there is left alone.
    m_folders = std::make_unique<CJobFolders>(g_settings.TempFolder());
    CJobFolders& folders = *m_folders;
    std::string cause;
    if (!folders.MakeUsable(cause)) {
        if (!folders.Busy())
            return FailBuild(cause);
        // The cause with its advice is longer than the status line: it is said whole in a box
        // too, and kept in the trace log.
        AppendLog(cause);
        m_view.Report(cause, 0, kReportLogStatusBar, kReportRed);
        m_view.MessageBox(cause, false);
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
    // Another window may have a copy of an earlier job in its list: the copies this list does
    // not use wait for a job with no other window open.
    const OtherPrograms others = OtherProgramsHoldTraceLog();
    const auto oldCopies = others == OtherPrograms::None ? CJobFolders::OldCopies::Remove : CJobFolders::OldCopies::Keep;
    if (!folders.MakeFresh(cause, titles, oldCopies))
        return FailBuild(cause);
    if (folders.KeptCopies() > 0) {
        const std::string kept = others == OtherPrograms::Running
                                     ? "Old converted copies kept: another OmbrelDVD window is open"
                                     : "Old converted copies kept: it cannot be told whether another OmbrelDVD window is open";
        AppendLog(kept + " (" + std::to_string(folders.KeptCopies()) + " in " + folders.TempFolder() + ")");
        m_view.Report(kept, 0, kReportLogStatus, kReportBlue);
    }
    MakeDirPath(folders.WorkFolder());
    for (int kind = 1; kind <= 4; ++kind)
        builder->RenderMenuImages(kind, folders.WorkFolder() + "/");
    if (!tools.Make(cause) || !CToolFiles::ExtractTools(tools.Path(), false, &cause))
        return FailBuild(cause);
    AuthoringJobFiles files;
    files.toolFolder = tools.Path();
    files.ownPartFile = [&folders](const std::string& part) { folders.OwnPartFile(part); };
    files.ownCopy = [&folders](const std::string& copy, const std::string& title) { folders.OwnCopy(copy, title); };
    files.discBytes = m_discBytes - (makesImage ? (double)kImageFileSystemBytes : 0.0);
    CAuthoringJob job(*builder, folders, m_view, files, rows);
    return job.Run();
}

void CBurnJob::RunImageJob(CJobToolFolder& tools)
{
    std::string imagePath;
    if (!m_view.ChooseImageFile(imagePath)) {
        End(Erase::Off, Elapsed::Keep);
        return;
    }
    const bool ok = Build(tools, true);
    RemoveTools(tools);
    RemoveWork();
    if (!ok) {
        End(Erase::Off, Elapsed::Keep);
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
        struct stat st {};
        if (stat(imagePath.c_str(), &st) == 0 && (double)st.st_size > m_discBytes)
            ReportTooLarge(m_view, "the ISO image", (double)st.st_size, m_discBytes, "the image is kept: " + imagePath);
        else
            m_view.Report("Successfully complete!", 0, kReportLogStatusBar, kReportGreen);
    }
    if (g_settings.deletetemp)
        DeleteOutputFolders();
    End(Erase::Off, Elapsed::Clear);
}

void CBurnJob::RunFolderJob(CJobToolFolder& tools)
{
    const bool ok = Build(tools, false);
    RemoveTools(tools);
    RemoveWork();
    if (!ok) {
        End(Erase::Off, Elapsed::Keep);
        return;
    }
    // The authored folders are the user's result now: a later job asks before it deletes them.
    m_folders->KeepOutput();
    const std::string videoTs = m_folders->VideoTsFolder();
    ReleaseFolders();
    const double bytes = FolderBytes(videoTs);
    if (bytes > m_discBytes)
        ReportTooLarge(m_view, "VIDEO_TS", bytes, m_discBytes, "the folder is kept: " + videoTs);
    else
        m_view.Report("Successfully complete", 0, kReportLogStatusBar, kReportGreen);
    End(Erase::Off, Elapsed::Clear);
}

void CBurnJob::RunDriveJob(CJobToolFolder& tools)
{
    const bool ok = Build(tools, true);
    RemoveTools(tools);
    if (!ok) {
        // The work folder stays for a look at what went wrong.
        End(Erase::On, Elapsed::Keep);
        return;
    }
    RemoveWork();

    const double bytes = FolderBytes(m_folders->VideoTsFolder());
    const double megabytes = bytes / 1048576.0;
    if (bytes + (double)kImageFileSystemBytes > m_discBytes) {
        char question[256];
        std::snprintf(question, sizeof question,
                      "The file size in 'VIDEO_TS' is %.02fMB, which will probably exceed the disc capacity, do "
                      "you want to burn disc anyway?",
                      megabytes);
        if (!m_view.AskYesNo(question, "OmbrelDVD")) {
            m_view.Report("Cancel by user, files exceed the disc capacity", 0, kReportLogStatusBar, kReportBlue);
            End(Erase::On, Elapsed::Keep);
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

    // A burn that verifies builds its image beside the authored folder, which has the room.
    if (BurningKit::Burn(m_folders->TempFolder().c_str()) != 0) {
        m_view.MessageBox("Disc Write could not be started!", false);
        m_view.Report("Disc Write could not be started!", 0, kReportLogStatusBar, kReportGreen);
        End(Erase::On, Elapsed::Clear);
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
    if (g_settings.deletetemp)
        DeleteOutputFolders();
    End(Erase::On, Elapsed::Clear);
}
