/*
 * Builds the dialog from its template in a second step after construction, giving the status row a
 * control class of its own. Callers use m_lblStatus directly, so Create must have returned true
 * first.
 */
#include "ui/LoadingFilesDlg.h"

#include "controls/FlashLabel.h"
#include "ui/Resource.h"
#include "ui/templates/Templates.h"

// Only remembers the parent; no window exists until Create.
CLoadingFilesDlg::CLoadingFilesDlg(wxWindow* parent) : m_parent(parent) {}

// False means that the window could not be made or that its status label was not found.
bool CLoadingFilesDlg::Create()
{
    if (!CreateTemplateDialog(this, m_parent, g_tmplLoadingFilesDialog))
        return false;
    ControlFactories f;
    f[IDC_LOADING_STATUS] = [](wxWindow* parent, const ControlTemplate& row, const wxPoint& pos,
                               const wxSize& size) -> wxWindow* {
        return new CFlashLabel(parent, row.id, wxString::FromUTF8(row.text), pos, size, wxALIGN_CENTRE_HORIZONTAL);
    };
    CreateTemplateControls(this, g_tmplLoadingFilesDialog, f);
    DoDataExchange();
    // Nothing to close here: the dialog goes away when the movies are in.
    Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent& event) {
        if (event.CanVeto())
            event.Veto();
    });
    return m_lblStatus != nullptr;
}

void CLoadingFilesDlg::DoDataExchange()
{
    m_lblStatus = dynamic_cast<CFlashLabel*>(FindWindow(IDC_LOADING_STATUS));
}
