// The build-and-burn job behind the burn dialog's Start button: the menu builder is filled
// from the movie list, the work folders are made anew, the DVD is authored with the DVD tools,
// and the authored folder is written to a disc, into an ISO image, or kept on disk.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <wx/string.h>

#include "engine/conversion/DiscVideoRate.h"
#include "engine/ProgressSink.h"

// One entry of the burn dialog's drive list: where Start sends the job. The list draws each
// entry with the icon of its kind and its text; the item it draws is the dialog's own.
struct DriveEntry {
    // 0 for a drive, 1 for the two further entries; the list shows the icon of that index.
    std::int32_t nImage = -1;
    // The kit's device text, "Image Recorder", or the temporary folder's path.
    wxString strText;
    // A drive's index in the kit's device list, or one of the two further entries.
    std::int32_t nDevice = kImageRecorder;

    static constexpr std::int32_t kImageRecorder = -1; // write an ISO image file
    static constexpr std::int32_t kTempFolder = -2;    // keep the authored folder on disk
};

// What the job needs of the window it runs in. Report (the progress sink) is called on the
// user-interface thread by the job and from workers by the engine.
class CBurnJobView : public CProgressSink {
public:
    // The drive list, Start, Close, Refresh and Erase, in this order.
    virtual void EnableControls(bool enable) = 0;
    virtual void EnableStart(bool enable) = 0;
    virtual void EnableErase(bool enable) = 0;
    virtual void SetStartText(const std::string& text) = 0;
    // The one-second timer that counts the elapsed time; its ticks come back as OnTimer.
    virtual void StartElapsedTimer() = 0;
    virtual void StopElapsedTimer() = 0;
    virtual void ShowElapsed(const std::string& text) = 0;
    // An OK box, with the information icon or none.
    virtual void MessageBox(const std::string& text, bool information) = 0;
    // A Yes/No question; true for Yes.
    virtual bool AskYesNo(const std::string& text, const std::string& caption) = 0;
    // The save-file dialog for the ISO image; false when it did not end with OK.
    virtual bool ChooseImageFile(std::string& path) = 0;
};

// Set after the first disc burned successfully; every later job is refused until the
// program starts again.
extern std::uint8_t g_burnedOnce;

class CJobFolders;
class CJobToolFolder;

class CBurnJob {
public:
    // discBytes: what one disc holds, VIDEO_TS and an image's file system together.
    explicit CBurnJob(CBurnJobView& view, double discBytes = (double)kDvdCapacityBytes);
    ~CBurnJob();

    // Start pressed: cancels a running burn, or runs a whole job for the entry (null when the
    // remembered selection names no entry: then nothing starts).
    void OnStart(const DriveEntry* entry);
    // One tick of the elapsed timer.
    void OnTimer();
    // The kit has ended a burn (called on the user-interface thread); empty error: success.
    void OnBurnDone(const std::string& error);

    bool IsBurning() const { return m_bBurning != 0; }
    int GetElapsed() const { return m_nElapsed; }
    const std::string& GetElapsedText() const { return m_strElapsed; }

    // Bytes of the files directly in folder.
    static double FolderBytes(const std::string& folder);
    // Every movie is a title of the disc's one title set, which holds 99 titles at most.
    static constexpr int kMaxMovies = 99;

private:
    // The folders, the menu pictures, the tools and the authoring run; false when the job
    // cannot go on (its log lines have said why).
    // makesImage: the disc gets an image's file system beside VIDEO_TS.
    bool Build(CJobToolFolder& tools, bool makesImage);
    bool FailBuild(const std::string& cause);
    // Asks before folders that hold what the user may want are deleted; false for No.
    bool MayDeleteFolders(const CJobFolders& folders);
    void RunImageJob(CJobToolFolder& tools);
    void RunFolderJob(CJobToolFolder& tools);
    void RunDriveJob(CJobToolFolder& tools);
    void StartTimer();
    // Every end of a job: the folders go back, the controls come back (Erase only where the
    // job was for a drive), the elapsed text is cleared after a finished job and kept after
    // a failed or cancelled one, the timer stops and Start stands for Start again.
    enum class Erase { On, Off };
    enum class Elapsed { Clear, Keep };
    void End(Erase erase, Elapsed elapsed);
    void SetElapsedText(const std::string& text);
    void RemoveWork();
    void DeleteOutputFolders();
    // The job no longer works in its temporary folder: another may.
    void ReleaseFolders();

    CBurnJobView& m_view;
    const double m_discBytes;
    // The job's temporary folder, locked from the start of its build to its end (for a
    // drive, the end of the burn).
    std::unique_ptr<CJobFolders> m_folders;
    int m_nElapsed = 0;
    bool m_timerRunning = false;
    std::string m_strElapsed;
    std::uint8_t m_bBurning = 0;
};
