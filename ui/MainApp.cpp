#include "ui/MainApp.h"

#include <future>

#include <wx/image.h>
#include <wx/msgdlg.h>
#include <wx/thread.h>

#include "engine/AppSettings.h"
#include "engine/MessageBox.h"
#include "engine/ProgramEnding.h"
#include "engine/Utilities.h"
#include "ui/IconResources.h"
#include "ui/MainDlg.h"
#include "ui/SkinEngine.h"

namespace {
const char* const kDialogSection = "Dialog";
}

bool CMainApp::OnInit()
{
    // --help and --version are answered before the windows start (ProgramMain.cpp); no other
    // option is the program's own.
    SetAppName("OmbrelDVD");
    InstallEndingSignals();
    wxInitAllImageHandlers();
    return true;
}

int CMainApp::OnRun()
{
    InitInstance();
    return ExitInstance();
}

std::string CMainApp::SkinFileName(int index)
{
    switch (index) {
    case 1: return "devior.smf";
    case 2: return "x-plus.smf";
    case 3: return "kromo.smf";
    default: return {};
    }
}

void CMainApp::ApplySkinIndex(int index)
{
    CSkinEngine& skin = CSkinEngine::Instance();
    if (index >= 1 && index <= 3) {
        skin.LoadSkin(GetAppDir() + SkinFileName(index));
        skin.SetDialogSkin(kDialogSection);
        m_bSkinActive = true;
    } else if (index == 0) {
        m_bSkinActive = false;
    }
}

bool CMainApp::InitInstance()
{
    g_settings.Load();
    CSkinEngine::Instance().Init();
    ApplySkinIndex(g_settings.skin);
    InstallIconResources();
    InstallMessageBoxHandler();

    CMainDlg dlg;
    if (dlg.IsOk()) {
        if (wxTheApp)
            wxTheApp->SetTopWindow(&dlg);
        dlg.ShowModal();
    }
    if (wxTheApp && wxTheApp->GetTopWindow() == &dlg)
        wxTheApp->SetTopWindow(nullptr);
    return false;
}

int CMainApp::ExitInstance()
{
    g_settings.Save();
    CSkinEngine::Instance().Exit();
    return 0;
}

void InstallMessageBoxHandler()
{
    SetMessageBoxHandler([](const std::string& text) {
        auto show = [text] { wxMessageBox(wxString::FromUTF8(text), "OmbrelDVD", wxOK); };
        if (wxThread::IsMain() || !wxTheApp) {
            show();
            return;
        }
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> shown = done->get_future();
        wxTheApp->CallAfter([show, done] {
            show();
            done->set_value();
        });
        shown.wait();
    });
}
