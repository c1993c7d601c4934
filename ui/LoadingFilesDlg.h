// The modeless "Loading files" dialog that stays up while movies are added, with one status
// line that names the movie being loaded.
#pragma once

#include <wx/dialog.h>

class CFlashLabel;

class CLoadingFilesDlg : public wxDialog {
public:
    // Constructed without a window; Create makes it, hidden.
    explicit CLoadingFilesDlg(wxWindow* parent = nullptr);
    bool Create();

    CFlashLabel* m_lblStatus = nullptr;

private:
    void DoDataExchange();
    wxWindow* m_parent;
};
