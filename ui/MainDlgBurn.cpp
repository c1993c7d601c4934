// The main window's Burn command: the burn dialog, from which the whole job runs.
#include <wx/utils.h>

#include "ui/BurnDlg.h"
#include "ui/MainDlg.h"
#include "ui/MenuDesign.h"
#include "ui/Resource.h"
#include "ui/Strings.h"

void CMainDlg::OnBurnDisc()
{
    // As the Menu command: a job needs at least one movie.
    if (GetRows().GetItemCount() == 0) {
        ShowInfoMessage(LoadString(IDS_NO_VIDEO_FILES));
        return;
    }
    wxBeginBusyCursor();
    CBurnDlg dlg(nullptr);
    // The wait cursor covers the kit's start and the drive scan, not the dialog's own work.
    wxEndBusyCursor();
    if (dlg.IsOk())
        dlg.ShowModal();
}
