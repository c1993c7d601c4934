// The main window's Setting command: the settings dialog, whose values go into the settings
// when it ends with OK.
#include "engine/settings/AppSettings.h"
#include "ui/MainDlg.h"
#include "ui/Resource.h"
#include "ui/SettingsDlg.h"
#include "ui/Strings.h"

void CMainDlg::OnSettings()
{
    {
        CSettingsDlg dlg;
        if (dlg.ShowModal() == wxID_OK)
            dlg.GetValues().ApplyTo(g_settings);
    }
    ShowTempFolder();
    UpdateData();
}
