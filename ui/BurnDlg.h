// The burn dialog: lists the writers and the two further outputs (an ISO image file, the
// temporary folder), shows the medium of the selected drive, runs the build-and-burn job from
// Start, and is the authoring engine's progress sink while it is open.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/timer.h>

#include "burn/BurnJob.h"
#include "burn/BurningKit.h"
#include "engine/menu/WinTypes.h"

class CColorLabel;
struct DriveListItem;
class CEraseDiscDlg;
class CIconComboBox;
class CLogListBox;
class wxButton;
class wxFileDialog;
class wxGauge;
class wxStaticText;

class CBurnDlg : public wxDialog, public CBurnJobView {
public:
    explicit CBurnDlg(wxWindow* parent = nullptr);
    ~CBurnDlg() override;

    bool IsOk() const { return m_ok; }

    // The progress sink; from a worker thread the call returns once the user-interface thread
    // has carried it out.
    void Report(const std::string& text, int percent, int mode, int colour) override;
    // One time-stamped line in the colour (1 green, 2 blue, 3 red, else black), formatted
    // like printf.
    void AddLog(int colour, const char* format, ...);

    void EnableControls(bool enable) override;
    void EnableStart(bool enable) override;
    void EnableErase(bool enable) override;
    void SetStartText(const std::string& text) override;
    void StartElapsedTimer() override;
    void StopElapsedTimer() override;
    void ShowElapsed(const std::string& text) override;
    void MessageBox(const std::string& text, bool information) override;
    bool AskYesNo(const std::string& text, const std::string& caption) override;
    bool ChooseImageFile(std::string& path) override;

    // Commands.
    void OnStart();
    void OnRefresh();
    void OnErase();
    void OnSelchangeComboDrives();
    void LoadDriveCombo();
    void UpdateDriveInfo();

    // The kit's notifications, with the dialog as user data.
    static void FinalizeCallback(void* user);
    static void BurnDoneCallback(const char* error, void* user);
    static void EraseDoneCallback(const char* error, void* user);
    static void ProgressCallback(float total, float, float, double, double, void* user);

    // Message boxes and the image file dialog go through these; tests answer them.
    // The message hook gets text, caption and wx style bits and returns wxOK, wxYES or wxNO.
    using MessageHook = std::function<int(const wxString& text, const wxString& caption, long style)>;
    using FileDialogHook = std::function<int(wxFileDialog& dialog)>;
    static void SetMessageHook(MessageHook hook);
    static void SetFileDialogHook(FileDialogHook hook);
    // Reads the selected drive's medium (the kit's GetMediumInformation unless a test sets
    // another reader for media the test machine has no drive for).
    using MediumReader = std::function<int(BurningKit::MediumInformation* info)>;
    static void SetMediumReader(MediumReader reader);

    // Parts a test looks at.
    CIconComboBox* m_comboDrives = nullptr;
    wxButton* m_btnStart = nullptr;
    wxButton* m_btnClose = nullptr;
    wxButton* m_btnRefresh = nullptr;
    wxButton* m_btnErase = nullptr;
    wxStaticText* m_stcStatus = nullptr;
    wxGauge* m_progress = nullptr;
    CColorLabel* m_lblMovieSize = nullptr;
    CColorLabel* m_lblCapacity = nullptr;
    CColorLabel* m_lblMediaType = nullptr;
    CLogListBox* m_log = nullptr;
    wxStaticText* m_stcElapsed = nullptr;

    int m_nMediumKind = 0;
    int m_nCurDrive = 0;
    const CBurnJob& GetJob() const { return *m_job; }
    const DriveEntry* GetEntry(int index) const;
    CEraseDiscDlg* GetEraseDialog() const { return m_eraseDlg.get(); }

    static COLORREF LogColour(int colour);

private:
    bool OnInitDialog();
    void DoDataExchange();
    void DoReport(const std::string& text, int percent, int mode, int colour);
    void AddLogLine(int colour, const std::string& message);
    // The status line holds one row: a longer text shows as much as fits, ending in "...",
    // and whole in the line's tooltip.
    void ShowStatus(const std::string& text);
    void ClearDrives();
    void OnBurnDone(const std::string& error);
    void OnEraseDone(const std::string& error);
    int Ask(const wxString& text, const wxString& caption, long style);

    bool m_ok = false;
    wxTimer m_timer;
    std::unique_ptr<CBurnJob> m_job;
    // The drive list's items, each made from its entry; the list only points to them.
    std::vector<std::unique_ptr<DriveListItem>> m_entries;
    // The temporary folder, read as the dialog opens: the drive list's last entry.
    std::string m_tempFolder;
    // Kept for the dialog's life, so the quick-erase choice stays between showings.
    std::unique_ptr<CEraseDiscDlg> m_eraseDlg;
    // Cleared when the dialog goes; handed-over notifications check it before touching it.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
