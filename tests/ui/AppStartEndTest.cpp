// Start and end of the program: the real executable run from a copy of the program folder,
// closed by its close box; and the application's start and end steps run in this process.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "engine/settings/AppSettings.h"
#include "engine/settings/IniFile.h"
#include <wx/listctrl.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/uiaction.h>
#include <wx/timer.h>

#include "controls/LinkStatic.h"
#include "engine/MessageBox.h"
#include "engine/Utilities.h"
#include "support/GuiTestApp.h"
#include "support/TestEnv.h"
#include "engine/movies/MovieInfo.h"
#include "tests/ui/ModalRun.h"
#include "tests/ui/ProgramProcess.h"
#include "tests/ui/RealInput.h"
#include "tests/ui/UiTestUtil.h"
#include "tests/ui/WindowManager.h"
#include "tests/ui/XWindows.h"
#include "ui/MainApp.h"
#include "ui/MainDlg.h"
#include "ui/MoviePropertySheet.h"
#include "ui/Resource.h"
#include "ui/SkinEngine.h"
#include "ui/TipOfDay.h"

namespace {

using Clock = std::chrono::steady_clock;

// The keys of Settings.ini, "section/key" -> value, as the file holds them.
std::map<std::string, std::string> ReadKeys(const std::string& path)
{
    std::map<std::string, std::string> keys;
    std::istringstream in(ReadWholeFile(path));
    std::string line, section;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[')
            section = line.substr(1, line.find(']') - 1);
        else if (auto eq = line.find('='); eq != std::string::npos)
            keys[section + "/" + line.substr(0, eq)] = line.substr(eq + 1);
    }
    return keys;
}

// The main window of the program folder's executable, started with HOME set as a user starts
// it; this user has turned the tip of the day off, so the main window is the first window.
class ProgramRun : public ProgramProcess {
public:
    explicit ProgramRun(const TestEnv& env) : ProgramProcess(TipOff(env), {}, {"HOME=" + env.Home()}) {}
    unsigned long WaitForMainWindow(XDisplayForTest& x) { return WaitForTitle(x, "OmbrelDVD Burner "); }

private:
    static std::string TipOff(const TestEnv& env)
    {
        if (!FileExists(ProfilePath())) {
            std::filesystem::create_directories(env.ConfigDir());
            WriteWholeFile(ProfilePath(), "[Tip]\nStartUp=1\n");
        }
        return env.AppDir() + "OmbrelDVD";
    }
};

TEST(ProgramStartEnd, NormalCloseWritesTheTenSettingsKeepingSkinAndLayout)
{
    // Another window of the same user, started with the same file, chooses a temporary folder
    // and ends while the program runs: the program, which changed nothing, leaves that folder.
    auto otherWindowSavesItsFolder = [] {
        CAppSettings other;
        other.Load();
        other.temppath = "/srv/other window";
        other.Save();
    };
    struct Case {
        const char* name;
        std::string settings; // Settings.ini before the start; empty: none
        std::string skin, layout, temppath; // expected after the close; temppath "" = default
        std::function<void()> meanwhile; // done while the main window is open
    } cases[] = {
        {"no settings file", "", "2", "2", "", {}},
        {"unknown skin index", "[general]\nskin=7\n[menu]\nlayout=1\n[dvd]\ntemppath=/srv/dvd work\n", "7", "1", "/srv/dvd work", {}},
        {"no skin", "[general]\nskin=0\n[menu]\nlayout=0\n", "0", "0", "", {}},
        {"kromo", "[general]\nskin=3\n", "3", "2", "", {}},
        {"another window saved its folder meanwhile", "[general]\nskin=0\n[dvd]\ntemppath=/srv/first\n", "0", "2",
         "/srv/other window", otherWindowSavesItsFolder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestEnv env;
        const std::string ini = env.SettingsPath();
        if (!c.settings.empty())
            env.WriteSettings(c.settings);
        XDisplayForTest x;
        ASSERT_TRUE(x.IsOpen());
        ProgramRun run(env);
        ASSERT_GT(run.Pid(), 0);
        const unsigned long window = run.WaitForMainWindow(x);
        ASSERT_NE(window, 0u) << "the main window did not appear";
        if (c.meanwhile)
            c.meanwhile();
        x.Close(window);
        ASSERT_TRUE(run.Exited(30));
        ASSERT_TRUE(WIFEXITED(run.Status()));
        EXPECT_EQ(WEXITSTATUS(run.Status()), 0);

        const auto keys = ReadKeys(ini);
        EXPECT_EQ(keys.size(), 10u);
        const std::map<std::string, std::string> expected = {
            {"general/skin", c.skin},
            {"menu/layout", c.layout},
            {"menu/headline", "1"},
            {"menu/footline", "1"},
            {"dvd/temppath", c.temppath.empty() ? env.Home() + "/ombrel_dvd" : c.temppath},
            {"dvd/burnproof", "1"},
            {"dvd/cachimage", "0"},
            {"dvd/dvdhigh", "0"},
            {"dvd/deletetemp", "0"},
            {"dvd/autoverify", "0"},
        };
        EXPECT_EQ(keys, expected);
    }
}

// Starts the program on Settings.ini holding settings and sends it sig once its main window
// is on screen; its wait status, or -1 when it did not get so far or did not end.
int StatusAfterSignal(const TestEnv& env, const std::string& settings, int sig)
{
    env.WriteSettings(settings);
    XDisplayForTest x;
    EXPECT_TRUE(x.IsOpen());
    ProgramRun run(env);
    if (run.WaitForMainWindow(x) == 0) {
        ADD_FAILURE() << "the main window did not appear";
        return -1;
    }
    kill(run.Pid(), sig);
    if (!run.Exited(30)) {
        ADD_FAILURE() << "the program did not end";
        return -1;
    }
    return run.Status();
}

// --help and --version answer on the terminal and end, with no window and no display needed;
// with a display they still open none and touch no settings.
TEST(ProgramStartEnd, HelpAndVersionPrintAndEndWithoutWindows)
{
    TestEnv env;
    const std::string exe = env.AppDir() + "OmbrelDVD";
    struct Case {
        const char* option;
        const char* says;
    } cases[] = {
        {"--help", "Usage: OmbrelDVD [--help | --version]\n"},
        {"-h", "Usage: OmbrelDVD [--help | --version]\n"},
        {"--version", "OmbrelDVD 1.0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        const std::string out = env.Root() + "/out.txt";
        const int rc = RunShell("env -u DISPLAY -u WAYLAND_DISPLAY HOME=" + ShellQuoteForTest(env.Home()) + " " +
                                ShellQuoteForTest(exe) + " " + c.option + " > " + ShellQuoteForTest(out) + " 2>&1");
        EXPECT_EQ(rc, 0) << ReadWholeFile(out);
        const std::string said = ReadWholeFile(out);
        EXPECT_EQ(said.rfind(c.says, 0), 0u) << said;
        if (std::string(c.option) != "--version") {
            EXPECT_NE(said.find("--version"), std::string::npos) << said;
        }
    }
    // With the display there: it ends at once and shows nothing.
    XDisplayForTest x;
    ASSERT_TRUE(x.IsOpen());
    ProgramProcess run(exe, {"--version"}, {"HOME=" + env.Home()});
    ASSERT_TRUE(run.Exited(30));
    EXPECT_TRUE(WIFEXITED(run.Status()) && WEXITSTATUS(run.Status()) == 0);
    EXPECT_FALSE(FileExists(env.SettingsPath())) << "a run that only answered wrote settings";
}

TEST(ProgramStartEnd, AnAbnormalEndLeavesTheSettingsAsTheyWere)
{
    TestEnv env;
    const std::string before = "[general]\nskin=1\n";
    StatusAfterSignal(env, before, SIGKILL);
    EXPECT_EQ(ReadWholeFile(env.SettingsPath()), before);
}

// A logout, Ctrl+C in a terminal or kill: the program ends through its own ending (not the
// picture library's, which would say "Magick: quitting due to signal"), by the same signal,
// and leaves the settings as they were.
TEST(ProgramStartEnd, EndingSignalsEndTheProgramThroughItsOwnEnding)
{
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        const std::string name = std::string("SIG") + sigabbrev_np(sig);
        SCOPED_TRACE(name);
        TestEnv env;
        const std::string before = "[general]\nskin=1\n";
        const int status = StatusAfterSignal(env, before, sig);
        EXPECT_TRUE(status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_EQ(ReadWholeFile(env.SettingsPath()), before);
        const std::string log = ReadWholeFile(TraceLogPath());
        EXPECT_NE(log.find("Ending on signal " + name), std::string::npos) << log;
    }
}

// The application's own start and end steps, with the main window driven from inside its
// modal loop.
class AppInProcessTest : public ::testing::Test {
protected:
    void SetUp() override { PrepareUiTest(); }
    void TearDown() override
    {
        SetMessageBoxHandler({});
        CMainApp::m_bSkinActive = false;
    }

    // Runs start, the main window (handing it to `inside`, which must close it) and end.
    void RunOnce(std::function<void(CMainDlg&)> inside)
    {
        bool ran = false;
        wxTheApp->CallAfter([&] {
            PumpFor(100);
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* dlg = dynamic_cast<CMainDlg*>(w)) {
                    ran = true;
                    EXPECT_TRUE(dlg->IsModal());
                    inside(*dlg);
                    if (dlg->IsModal()) {
                        ADD_FAILURE() << "the main window did not close";
                        dlg->EndModal(wxID_CANCEL);
                    }
                }
        });
        EXPECT_FALSE(CMainApp::InitInstance());
        EXPECT_EQ(CMainApp::ExitInstance(), 0);
        EXPECT_TRUE(ran);
    }

    TestEnv m_env;
};

TEST_F(AppInProcessTest, SkinIndexDecidesTheLookAtStart)
{
    struct Case {
        int skin;
        bool active;
        const char* name;
    } cases[] = {{0, false, ""}, {1, true, "Devior"}, {2, true, "X-plus"}, {3, true, "Kromo"}, {7, false, ""}, {-1, false, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skin);
        m_env.WriteSettings("[general]\nskin=" + std::to_string(c.skin) + "\n");
        CMainApp::m_bSkinActive = false;
        RunOnce([&](CMainDlg& dlg) {
            EXPECT_EQ(CMainApp::m_bSkinActive, c.active);
            if (c.active) {
                EXPECT_EQ(CSkinEngine::Instance().SkinName(), c.name);
                EXPECT_EQ(dlg.GetBackgroundColour(), CSkinEngine::Instance().FindLook("Dialog")->background);
            } else {
                EXPECT_FALSE(CSkinEngine::Instance().IsSkinned(&dlg));
            }
            dlg.Close();
        });
        EXPECT_EQ(ReadKeys(m_env.SettingsPath()).at("general/skin"), std::to_string(c.skin));
    }
}

TEST_F(AppInProcessTest, SkinChosenInTheMenuSurvivesARestart)
{
    m_env.WriteSettings("[general]\nskin=0\n");
    RunOnce([](CMainDlg& dlg) {
        EXPECT_FALSE(CMainApp::m_bSkinActive);
        wxCommandEvent pick(wxEVT_MENU, ID_SKIN_KROMO);
        dlg.GetEventHandler()->ProcessEvent(pick);
        EXPECT_TRUE(CMainApp::m_bSkinActive);
        dlg.Close();
    });
    EXPECT_EQ(ReadKeys(m_env.SettingsPath()).at("general/skin"), "3");

    RunOnce([](CMainDlg& dlg) {
        EXPECT_TRUE(CMainApp::m_bSkinActive);
        EXPECT_EQ(CSkinEngine::Instance().SkinName(), "Kromo");
        EXPECT_EQ(dlg.GetBackgroundColour(), CSkinEngine::Instance().FindLook("Dialog")->background);
        wxCommandEvent pick(wxEVT_MENU, ID_SKIN_NONE);
        dlg.GetEventHandler()->ProcessEvent(pick);
        dlg.Close();
    });
    EXPECT_EQ(ReadKeys(m_env.SettingsPath()).at("general/skin"), "0");
}

// The keys a user presses by habit or by mistake never end the window and its rows; the
// close box asks while movies are in the list, ends the empty one, and the settings are
// written as always.
TEST_F(AppInProcessTest, NoKeyEndsTheMainWindowOnlyTheCloseBoxDoes)
{
    std::vector<std::string> opened;
    UrlOpener old = SetUrlOpener([&](const wxString& address, int) {
        opened.push_back(address.utf8_string());
        return 33;
    });
    WriteWholeFile(m_env.AppDir() + "support.ini", "[support]\nhomepage=https://home.example/\n");
    m_env.WriteSettings("[general]\nskin=0\n[menu]\nlayout=1\n");
    bool closed = false;
    RunOnce([&](CMainDlg& dlg) {
        wxListCtrl* list = dlg.m_list;
        // The empty list has the keyboard: Return and Escape.
        RealClick(list);
        const wxWindow* focus = wxWindow::FindFocus();
        ASSERT_TRUE(focus && (focus == list || focus->GetParent() == list));
        for (int key : {WXK_RETURN, WXK_ESCAPE, WXK_NUMPAD_ENTER}) {
            RealKey(key, list);
            ASSERT_TRUE(dlg.IsModal()) << "key " << key << " on the empty list";
        }

        for (const char* name : {"Holiday.mpg", "Party.avi"}) {
            auto* movie = new CMovieInfo;
            movie->m_strPath = m_env.Root() + "/" + name;
            movie->m_strTitle = name;
            movie->m_dDuration = 60;
            dlg.AppendMovieRow(movie);
        }
        // A row chosen with the pointer: Return opens its properties as a double click does,
        // Escape closes them and leaves the main window alone.
        wxRect row;
        list->GetItemRect(1, row);
        RealClickAt(list->ClientToScreen(row.GetPosition() + wxPoint(row.width / 2, row.height / 2)));
        ASSERT_EQ(dlg.GetSelectedRow(), 1);
        // The sheet runs its own loop inside the key's handling: a timer looks at it there.
        const CMovieInfo* shown = nullptr;
        bool sheetClosedByEscape = false;
        wxTimer watch;
        watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            auto* sheet = FindTopLevel<CMoviePropertySheet>();
            if (!sheet || !sheet->IsModal() || shown)
                return;
            shown = sheet->GetPropertiesPage()->m_pMovie;
            RealKey(WXK_ESCAPE, sheet);
            sheetClosedByEscape = !sheet->IsModal();
            if (sheet->IsModal())
                sheet->EndModal(wxID_CANCEL);
        });
        watch.Start(50);
        RealKey(WXK_RETURN, list);
        PumpUntil([&] { return shown != nullptr; });
        watch.Stop();
        EXPECT_EQ(shown, dlg.GetRowMovie(1));
        EXPECT_TRUE(sheetClosedByEscape);
        EXPECT_TRUE(dlg.IsModal());
        RealKey(WXK_ESCAPE, list);
        EXPECT_TRUE(dlg.IsModal()) << "Escape with a row selected";

        // Return on a focused button is its click.
        dlg.FindWindow(IDC_HOME)->SetFocus();
        PumpFor(50);
        RealKey(WXK_RETURN, dlg.FindWindow(IDC_HOME));
        EXPECT_EQ(opened, (std::vector<std::string>{"https://home.example/"}));
        ASSERT_TRUE(dlg.IsModal());
        EXPECT_EQ(list->GetItemCount(), 2);

        // The close box, as the window manager sends it: with movies in the list it asks, and
        // the question closed by its own close box keeps them.
        XDisplayForTest x;
        ASSERT_TRUE(x.IsOpen());
        auto closeBox = [&](const std::string& of) {
            for (auto& [window, title] : x.WindowsOf(getpid()))
                if (title == of)
                    x.Close(window);
        };
        bool asked = false;
        wxTimer question;
        question.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            for (auto& [window, title] : x.WindowsOf(getpid()))
                if (title == "OmbrelDVD" && !asked) {
                    asked = true;
                    x.Close(window);
                }
        });
        question.Start(200);
        closeBox("OmbrelDVD Burner ");
        PumpUntil([&] { return asked; });
        PumpFor(300);
        question.Stop();
        EXPECT_TRUE(asked);
        ASSERT_TRUE(dlg.IsModal());
        EXPECT_EQ(list->GetItemCount(), 2);
        // The empty list ends at once.
        for (int row : {0, 0}) {
            list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
            RealClick(dlg.FindWindow(IDC_DELETE));
        }
        ASSERT_EQ(list->GetItemCount(), 0);
        closeBox("OmbrelDVD Burner ");
        for (int i = 0; i < 50 && dlg.IsModal(); ++i)
            PumpFor(100);
        closed = !dlg.IsModal();
    });
    SetUrlOpener(old);
    EXPECT_TRUE(closed);
    const auto keys = ReadKeys(m_env.SettingsPath());
    EXPECT_EQ(keys.size(), 10u);
    EXPECT_EQ(keys.at("menu/layout"), "1");
}

// Closing the main window through the window manager (Alt+F4) on a desktop: with movies in the
// list it asks first, No (Escape) keeps everything and Yes ends it; with an empty list it ends
// at once; while a job holds the window it stays, unasked.
TEST_F(AppInProcessTest, ClosingWithMoviesInTheListAsksFirst)
{
    WindowManagerForTest windowManager(m_env.Root());
    ASSERT_TRUE(windowManager.IsRunning()) << "openbox could not be started";
    // Sees every question box as it opens.
    struct Questions : wxModalDialogHook {
        std::vector<std::string> asked;
        int Enter(wxDialog* dialog) override
        {
            if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog))
                asked.push_back((box->GetMessage() + box->GetExtendedMessage()).utf8_string());
            return wxID_NONE;
        }
        void Exit(wxDialog*) override {}
    } questions;
    questions.Register();
    // Alt+F4 with the main window active; `answer` typed into a question once it is on screen.
    auto altF4 = [&](CMainDlg& dlg, std::function<void(wxUIActionSimulator&)> answer) {
        RealClick(dlg.FindWindow(IDC_MENU_STYLE));
        const std::size_t before = questions.asked.size();
        bool answered = false;
        wxTimer watch;
        int seen = 0;
        watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (answered || questions.asked.size() == before || ++seen < 10)
                return;
            answered = true; // half a second after the box came up
            wxUIActionSimulator keys;
            answer(keys);
        });
        watch.Start(50);
        wxUIActionSimulator keys;
        keys.Char(WXK_F4, wxMOD_ALT);
        for (int i = 0; i < 30 && dlg.IsModal() && (questions.asked.size() == before || !answered); ++i)
            PumpFor(100);
        PumpFor(300);
        watch.Stop();
        return questions.asked.size() - before;
    };
    const std::string question =
        "Close OmbrelDVD?\n\nThe movie list is not kept: its movies, titles and thumbnail moments are gone.";
    auto addRows = [&](CMainDlg& dlg) {
        for (const char* name : {"Holiday.mpg", "Party.avi"}) {
            auto* movie = new CMovieInfo;
            movie->m_strPath = m_env.Root() + "/" + name;
            movie->m_dDuration = 60;
            dlg.AppendMovieRow(movie);
        }
    };
    m_env.WriteSettings("[general]\nskin=0\n[menu]\nlayout=1\n");

    RunOnce([&](CMainDlg& dlg) {
        addRows(dlg);
        EXPECT_EQ(altF4(dlg, [](wxUIActionSimulator& keys) { keys.Char(WXK_ESCAPE); }), 1u);
        ASSERT_TRUE(dlg.IsModal()) << "No ended the program";
        EXPECT_EQ(dlg.m_list->GetItemCount(), 2);
        EXPECT_EQ(altF4(dlg, [](wxUIActionSimulator& keys) { keys.Char('y', wxMOD_ALT); }), 1u);
        EXPECT_FALSE(dlg.IsModal()) << "Yes did not end the program";
    });
    ASSERT_EQ(questions.asked.size(), 2u);
    EXPECT_EQ(questions.asked[0], question);
    EXPECT_EQ(ReadKeys(m_env.SettingsPath()).at("menu/layout"), "1");

    RunOnce([&](CMainDlg& dlg) {
        EXPECT_EQ(altF4(dlg, [](wxUIActionSimulator&) {}), 0u);
        EXPECT_FALSE(dlg.IsModal()) << "the empty list did not end at once";
    });

    RunOnce([&](CMainDlg& dlg) {
        addRows(dlg);
        RealClick(dlg.FindWindow(IDC_MENU_STYLE));
        dlg.EnableMainWindow(false); // as while movies are added
        wxUIActionSimulator keys;
        keys.Char(WXK_F4, wxMOD_ALT);
        PumpFor(1000);
        EXPECT_TRUE(dlg.IsModal());
        dlg.EnableMainWindow(true);
        dlg.Close(true);
    });
    EXPECT_EQ(questions.asked.size(), 2u) << "asked while a job held the window";
    questions.Unregister();
}

TEST_F(AppInProcessTest, EngineMessageFromAWorkerWaitsUntilTheBoxIsClosed)
{
    InstallMessageBoxHandler();
    std::atomic<bool> returned{false}, closedWhileWaiting{false};
    std::thread worker([&] {
        ShowMessageBox("The disc is full.");
        returned = true;
    });
    // Another X client plays the user: it finds the box of this process and closes it.
    std::thread user([&] {
        XDisplayForTest x;
        const auto end = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < end) {
            for (auto& [w, title] : x.WindowsOf(getpid()))
                if (title == "OmbrelDVD") {
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    closedWhileWaiting = !returned;
                    x.Close(w);
                    return;
                }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (!returned && Clock::now() < end)
        PumpFor(50);
    user.join();
    if (returned)
        worker.join();
    else
        worker.detach();
    EXPECT_TRUE(returned);
    EXPECT_TRUE(closedWhileWaiting);
}

} // namespace
