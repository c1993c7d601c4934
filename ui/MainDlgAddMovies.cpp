// The main window's Add command and the thumbnail refresh: movies are chosen, probed and
// given an 80x60 thumbnail taken on a worker thread while this thread keeps the windows alive.
#include "ui/AddMovies.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/listctrl.h>

#include "controls/FlashLabel.h"
#include "engine/pictures/BmpFile.h"
#include "engine/MessageBox.h"
#include "engine/movies/MovieInfo.h"
#include "engine/Utilities.h"
#include "engine/movies/VideoEdit.h"
#include "ui/DialogFolders.h"
#include "ui/DownloadDecoderDlg.h"
#include "ui/LoadingFilesDlg.h"
#include "ui/MainDlg.h"
#include "ui/Strings.h"

unsigned char g_thumbnailOk = 0;
CLoadingFilesDlg* g_loadingDlg = nullptr;

namespace {

// One grab at a time: a second Add or refresh started from a refresh's wait (the window
// stays enabled then) would share the worker's result and the probe.
bool g_grabRunning = false;

MovieFileChooser& Chooser()
{
    static MovieFileChooser chooser;
    return chooser;
}

bool ChooseWithFileDialog(wxWindow* owner, const std::string& tempFolder, std::vector<std::string>& paths)
{
    // Started in a folder of the user's: the process's current folder may be a work folder.
    const std::string start = DialogStartFolder(DialogPlace::AddMovies, tempFolder);
    wxFileDialog dlg(owner, LoadString(IDS_ADD_TITLE), wxString::FromUTF8(start), wxEmptyString,
                     LoadString(IDS_ADD_FILTER), wxFD_OPEN | wxFD_MULTIPLE);
    if (dlg.ShowModal() != wxID_OK)
        return false;
    wxArrayString chosen;
    dlg.GetPaths(chosen);
    for (const wxString& p : chosen)
        paths.push_back(p.utf8_string());
    if (!paths.empty())
        RememberDialogFolder(DialogPlace::AddMovies, paths.front());
    return !paths.empty();
}

// The grab of the user-interface thread's probe, asked for from the worker: the call is
// carried out by that thread's event loop, and the worker waits for its answer.
bool GrabThroughUiThread(const ThumbnailJob& job)
{
    struct Call {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        bool result = false;
    };
    if (!wxTheApp)
        return false;
    auto call = std::make_shared<Call>();
    wxTheApp->CallAfter([call, movie = job.moviePath, bitmap = job.bitmapPath, position = job.position] {
        // The picture is taken at the thumbnail's size: the thumbnail maker has no more to
        // shrink, and no full-size picture is written and read back.
        const bool ok = g_videoEdit && g_videoEdit->GrabFrameToBmp(movie, position, bitmap, ThumbnailImage::kWidth,
                                                                   ThumbnailImage::kHeight);
        std::lock_guard<std::mutex> lock(call->mutex);
        call->result = ok;
        call->finished = true;
        call->done.notify_all();
    });
    std::unique_lock<std::mutex> lock(call->mutex);
    call->done.wait(lock, [&call] { return call->finished; });
    return call->result;
}

// Runs the worker on a thread of its own while this thread waits: between checks it sleeps
// `sleepMs` (none: it pumps round after round) and dispatches the pending events, so windows
// repaint and the worker's grab is carried out.
void RunThumbnailWorker(ThumbnailJob* job, int sleepMs)
{
    std::atomic<bool> ended{false};
    g_thumbnailOk = 1;
    std::thread worker([job, &ended] {
        ThumbnailThread(job);
        ended.store(true, std::memory_order_release);
    });
    while (!ended.load(std::memory_order_acquire)) {
        if (sleepMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
        else
            std::this_thread::yield();
        PumpMessages();
        // Outside a running event loop the worker's call would wait for ever.
        if (!wxEventLoopBase::GetActive() && wxTheApp)
            wxTheApp->ProcessPendingEvents();
    }
    worker.join();
}

// A thumbnail file as the list's picture; false when the file cannot be read.
bool LoadThumbnail(const std::string& path, ThumbnailImage& image)
{
    RgbPicture picture;
    if (!LoadBmpPicture(path, picture))
        return false;
    if (picture.width != ThumbnailImage::kWidth || picture.height != ThumbnailImage::kHeight)
        picture = ScaleHalftone(picture, ThumbnailImage::kWidth, ThumbnailImage::kHeight);
    image.rgb = std::move(picture.rgb);
    return true;
}

std::string ThumbnailName(int row)
{
    char name[32];
    std::snprintf(name, sizeof name, "TEMPBITMAP%04d.bmp", row);
    return name;
}

// The thumbnail folders of running programs in the cache folder.
constexpr ProcessFolderKind kThumbnailFolders{"thumbnails-", ".program", "OmbrelDVD thumbnail folder of process ",
                                              "thumbnail folder", "program"};

// The thumbnail file of a row in the folder (made when it is not there), or empty when the
// folder cannot be made; the cause is then in the trace log.
std::string ThumbnailPath(CProcessFolder& folder, int row)
{
    std::string cause;
    if (!folder.IsThere() && !folder.Make(GetCacheDir(), cause))
        return {};
    return folder.Path() + "/" + ThumbnailName(row);
}

// Grabs the thumbnail into the file (no file: no grab), with the download-decoder dialog when
// none could be taken; g_thumbnailOk tells which. The worker is checked every `sleepMs`.
void GrabThumbnail(CMainDlg* owner, const std::string& movie, const std::string& bitmap, double position,
                   int sleepMs)
{
    if (bitmap.empty()) {
        g_thumbnailOk = 0;
        return;
    }
    auto* job = new ThumbnailJob{movie, bitmap, position, owner};
    RunThumbnailWorker(job, sleepMs);
    delete job;
    if (g_thumbnailOk == 0) {
        CDownloadDecoderDlg dlg(nullptr);
        dlg.ShowModal();
    }
}

// The file name without its last extension; empty for a name without ".".
std::string TitleOf(const std::string& path)
{
    const std::string name = GetFileNamePart(path);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(0, dot);
}

} // namespace

bool IsGrabRunning()
{
    return g_grabRunning;
}

CProcessFolder CMainDlg::NewThumbnailFolder()
{
    // What programs that were killed left goes at this start.
    CProcessFolder::RemoveAbandoned(GetCacheDir(), kThumbnailFolders);
    return CProcessFolder(kThumbnailFolders);
}

MovieFileChooser SetMovieFileChooser(MovieFileChooser chooser)
{
    MovieFileChooser old = std::move(Chooser());
    Chooser() = std::move(chooser);
    return old;
}

int ThumbnailThread(ThumbnailJob* job)
{
    const bool grabbed = GrabThroughUiThread(*job);
    g_thumbnailOk = grabbed ? 1 : 0;
    if (grabbed)
        job->owner->MakeThumbnail(job->bitmapPath, ThumbnailImage::kWidth, ThumbnailImage::kHeight, job->bitmapPath);
    else
        g_thumbnailOk = SaveFrameAsBmp(job->moviePath, job->position, job->bitmapPath) ? 1 : 0;
    return 0;
}

void CMainDlg::MakeThumbnail(const std::string& source, int width, int height, const std::string& target)
{
    MakeThumbnailFile(source, width, height, target);
}

void CMainDlg::EnableMainWindow(bool enable)
{
    Enable(enable);
    if (enable)
        Raise();
}

void CMainDlg::OnAddMovies()
{
    if (g_grabRunning)
        return;
    std::vector<std::string> paths;
    const bool chosen = Chooser() ? Chooser()(this, paths) : ChooseWithFileDialog(this, m_tempFolder, paths);
    if (!chosen || paths.empty())
        return;
    const int n = (int)paths.size();
    g_grabRunning = true;

    auto* loading = new CLoadingFilesDlg(nullptr);
    g_loadingDlg = loading;
    loading->Create();
    if (loading->m_lblStatus)
        loading->m_lblStatus->SetText(LoadString(IDS_ADD_CHECKING));
    loading->CentreOnScreen();
    loading->Show();
    loading->Update();

    EnableMainWindow(false);
    Update();
    // Nothing needs registering before movies are probed here. The grabs go to this program's
    // own folder in the user's cache folder: the program folder may be read-only, and another
    // window of the program adds its movies at the same time.

    m_list->Freeze();
    for (int k = 1; k <= n; ++k) {
        const std::string& path = paths[k - 1];
        const wxString status = wxString::Format(LoadString(IDS_ADD_LOADING_FORMAT), k, n);
        Update();
        if (loading->m_lblStatus) {
            loading->m_lblStatus->SetText(status);
            loading->m_lblStatus->Update();
        }

        // A file that is no movie gets no row: it could neither be shown nor authored.
        const CVideoEdit::MovieFacts& facts = m_videoEdit.Probe(path);
        if (!facts.error.empty()) {
            ShowMessageBox(wxString::Format(LoadString(IDS_ADD_NOT_A_MOVIE_FORMAT), wxString::FromUTF8(path),
                                            wxString::FromUTF8(facts.error))
                               .utf8_string());
            continue;
        }

        const std::string bitmap = ThumbnailPath(m_thumbnailFolder, m_list->GetItemCount());
        GrabThumbnail(this, path, bitmap, 0.0, 300);

        // Every row owns a picture of its own, black when none could be taken. The file has
        // served once it is read.
        ThumbnailImage image;
        if (!bitmap.empty()) {
            LoadThumbnail(bitmap, image);
            std::remove(bitmap.c_str());
        }
        auto* record = new CMovieInfo;
        record->m_strPath = path;
        record->m_nImageIndex = AddThumbnail(image);
        record->m_strTitle = TitleOf(path);
        record->m_dDuration = m_videoEdit.GetMovieDuration(path);
        record->SetFrameRate((float)m_videoEdit.GetMovieFrameRate(path));
        const int height = m_videoEdit.GetMovieHeight(path);
        const int width = m_videoEdit.GetMovieWidth(path);
        record->m_strResolution = wxString::Format("%dx%d", width, height).utf8_string();
        AppendMovieRow(record);
    }
    m_list->Thaw();

    loading->Destroy();
    g_loadingDlg = nullptr;
    EnableMainWindow(true);
    g_grabRunning = false;
    UpdateGauge();
    UpdateSizeText();
}

void CMainDlg::RefreshThumbnail(int row)
{
    CMovieInfo* record = GetRowMovie(row);
    if (!record || g_grabRunning)
        return;
    g_grabRunning = true;
    // Into this program's own thumbnail folder, as Add does: the temporary folder's work folder
    // is a job's, and the current directory stays where it is.
    const std::string bitmap = ThumbnailPath(m_thumbnailFolder, row);
    GrabThumbnail(this, record->m_strPath, bitmap, record->m_dThumbnailTime, 0);
    if (!bitmap.empty())
        MakeThumbnail(bitmap, ThumbnailImage::kWidth, ThumbnailImage::kHeight, bitmap);

    // The window took input while it waited: the movie may have moved or been deleted.
    int now = -1;
    for (int r = 0; r < m_list->GetItemCount() && now < 0; ++r)
        if (GetRowMovie(r) == record)
            now = r;
    // A thumbnail that could not be taken leaves the row's picture as it was.
    ThumbnailImage image;
    const bool loaded = now >= 0 && !bitmap.empty() && LoadThumbnail(bitmap, image);
    if (!bitmap.empty())
        std::remove(bitmap.c_str());
    if (loaded)
        ReplaceThumbnail(record->m_nImageIndex, image);
    if (now >= 0)
        m_list->SetItem(now, 3, wxString::FromUTF8(record->m_strTitle));
    g_grabRunning = false;
}
