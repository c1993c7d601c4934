// The settings dialog: the temporary folder (chosen with Browse, with the free space of its
// drive) and the burn and clean-up options. It changes no setting itself: the main window's
// Setting command takes its values on OK.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <wx/dialog.h>

#include "ui/TempFolder.h"

class CImageButton;

class CSettingsDlg : public wxDialog {
public:
    // Takes the values from g_settings now, not when the window opens.
    CSettingsDlg();

    // Asks the user for a folder: the owner, the title and the folder to start in; the chosen
    // folder, or nothing when cancelled. The default is the desktop's folder chooser; tests
    // install one of their own.
    using FolderPicker =
        std::function<std::optional<std::string>(wxWindow* owner, const wxString& title, const std::string& start)>;
    static FolderPicker SetFolderPicker(FolderPicker picker); // returns the previous one

    // The values as the user left them.
    SettingsValues GetValues() const;

    void OnBrowse();
    void UpdateFreeSpace();
    // OK: takes the check boxes and ends the dialog, unless the folder cannot be used.
    void OnOK();

    CImageButton* m_btnBrowse = nullptr;
    int m_bAutoVerify = 0;
    int m_bBurnProof = 0;
    int m_bCacheImage = 0;
    int m_bDeleteTemp = 0;
    int m_bDvdHigh = 0;
    wxString m_strTempPath;
    wxString m_strFreeSpace;

protected:
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

private:
    void OnInitDialog();
    std::string BrowseStart() const;
};
