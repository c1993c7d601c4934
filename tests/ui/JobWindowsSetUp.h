// The main window and the burn dialog as a user meets them on a machine with no writer: the
// icons and skins loaded, a drive scan that finds no drive, and its "no drives" note answered.
#pragma once

#include <wx/msgdlg.h>

#include "burn/BurningKit.h"
#include "tests/ui/UiTestUtil.h"
#include "ui/BurnDlg.h"
#include "ui/IconResources.h"
#include "ui/SkinEngine.h"

inline void PrepareJobWindows()
{
    PrepareUiTest();
    InstallIconResources();
    CSkinEngine::Instance().Init();
    BurningKit::SetScanRealDrives(false);
    CBurnDlg::SetMessageHook([](const wxString&, const wxString&, long) { return wxOK; });
}

inline void EndJobWindows()
{
    CBurnDlg::SetMessageHook(nullptr);
    CSkinEngine::Instance().Exit();
}
