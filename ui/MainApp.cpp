/*
 * Frames the program's run: settings and skin are prepared, the main window runs modally, and the
 * settings are saved afterwards. It also carries message boxes from other threads to the
 * user-interface thread and decides whether the start-up tip appears.
 */
#include "ui/MainApp.h"

#include <future>

#include <wx/image.h>
#include <wx/msgdlg.h>
#include <wx/thread.h>

#include "engine/settings/AppSettings.h"
#include "engine/MessageBox.h"
#include "engine/processes/ProgramEnding.h"
#include "engine/TraceLogHold.h"
#include "engine/Utilities.h"
#include "ui/IconResources.h"
#include "ui/MainDlg.h"
#include "ui/SkinEngine.h"
#include "ui/TipOfDay.h"
#include "ui/TipOfDayDlg.h"

namespace {
const char* const kDialogSection = "Dialog";
}

bool CMainApp::OnInit()
{
    // --help and --version are answered before the windows start (ProgramMain.cpp); no other
    // option is the program's own.
    SetAppName("OmbrelDVD");
    InstallEndingSignals();
    // Held for the program's life: no other window's burn dialog empties the log under it.
    HoldTraceLog();
    wxInitAllImageHandlers();
    return true;
}

// The modal main window has its own event loop, so the base class's loop is not started. The
// result of InitInstance is ignored, and ExitInstance runs even when the main window could not be
// built.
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
        // The skin file is loaded before its dialog section is applied; index 2, for example,
        // loads "x-plus.smf".
        skin.LoadSkin(GetAppDir() + SkinFileName(index));
        skin.SetDialogSkin(kDialogSection);
        m_bSkinActive = true;
    } else if (index == 0) {
        m_bSkinActive = false;
    }
}

bool CMainApp::InitInstance()
{
    // The order matters: the skin index comes from the loaded settings, and the engine is
    // initialised before a skin is loaded into it.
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
    // The dialog lives on this stack frame, so the application must not keep a pointer to it after
    // the return.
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
        // A promise cannot be copied, but the queued call may be; the shared pointer allows that
        // and keeps the promise alive until set_value has returned.
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> shown = done->get_future();
        wxTheApp->CallAfter([show, done] {
            show();
            done->set_value();
        });
        // The box appears only when the user-interface thread handles its events. That thread must
        // therefore not be waiting for the calling thread, or both would stand still.
        shown.wait();
    });
}

// ---- the command line and the tip of the day ----

namespace {
std::optional<std::vector<std::string>>& ArgumentsOverride()
{
    // No value means no override, whereas an empty list stands for a command line without
    // arguments.
    static std::optional<std::vector<std::string>> args;
    return args;
}
} // namespace

void CMainApp::OverrideArgumentsForTests(std::optional<std::vector<std::string>> args)
{
    ArgumentsOverride() = std::move(args);
}

std::optional<std::vector<std::string>> CMainApp::ProgramArguments()
{
    if (ArgumentsOverride())
        return ArgumentsOverride();
    auto* app = dynamic_cast<CMainApp*>(wxTheApp);
    if (!app)
        return std::nullopt;
    std::vector<std::string> args;
    // Starts at 1 because argv[0] is the program's name.
    for (int i = 1; i < app->argc; ++i)
        args.push_back(app->argv[i].utf8_string());
    return args;
}

void CMainApp::ShowTipAtStartup()
{
    const std::optional<std::vector<std::string>> args = ProgramArguments();
    if (!args || CommandLineSuppressesTip(*args))
        return;
    // Reached only when the command line allows a tip; the start-up choice in m_bStartup then
    // decides.
    CTipOfDay tips;
    if (tips.m_bStartup) {
        CTipOfDayDlg dlg(tips);
        dlg.ShowModal();
    }
}

void CMainApp::ShowTipOfTheDay()
{
    CTipOfDay tips;
    CTipOfDayDlg dlg(tips);
    dlg.ShowModal();
}
