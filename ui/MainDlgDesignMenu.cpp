// The main window's Menu command: the titles go into the menu builder and the designer opens.
#include "engine/settings/AppSettings.h"
#include "engine/menu/DVDMenuBuilder.h"
#include "ui/DesignMenuDlg.h"
#include "ui/MainDlg.h"
#include "ui/MenuDesign.h"
#include "ui/MenuStyleNames.h"
#include "ui/Strings.h"

void CMainDlg::OnDesignMenu()
{
    const CMovieRows& rows = GetRows();
    if (rows.GetItemCount() == 0 || !g_builder) {
        ShowInfoMessage(LoadString(IDS_NO_VIDEO_FILES));
        return;
    }
    FillBuilderFromList(*g_builder, &rows, g_settings.layout);
    CDesignMenuDlg dlg;
    dlg.ShowModal();
    // The layout dialog writes the style into the settings on its own OK, so it is in force
    // however the designer was left (Exit, Escape or the close box): the status says which.
    m_strMenuStyle = wxString::Format(LoadString(IDS_MENU_STYLE_FORMAT), MenuStyleName(g_settings.layout));
    UpdateData();
}
