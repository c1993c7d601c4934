// The tip of the day: tips.txt read line by line with comments and blank lines left out,
// going round at its end; the state in the user's profile across runs; the start-up tip and
// the switches that suppress it; the dialog's Next Tip, Close and Escape; the real program.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <thread>

#include <wx/checkbox.h>
#include <wx/stattext.h>

#include "engine/settings/IniFile.h"
#include "engine/MessageBox.h"
#include "engine/Utilities.h"
#include "support/GuardedRun.h"
#include "support/GuiTestApp.h"
#include "support/TestEnv.h"
#include "tests/ui/ModalRun.h"
#include "tests/ui/ProgramProcess.h"
#include "tests/ui/UiTestUtil.h"
#include "tests/ui/XWindows.h"
#include "ui/IconResources.h"
#include "ui/MainApp.h"
#include "ui/MainDlg.h"
#include "ui/Resource.h"
#include "ui/SkinEngine.h"
#include "ui/TipOfDay.h"
#include "ui/TipOfDayDlg.h"

namespace {

const char* const kTips =
    "; tips of the test\n"
    "\n"
    "  an indented line\n"
    "First tip\n"
    "\tanother indented line\n"
    "Second tip\n"
    ";comment\n"
    "Third tip\n";

class TipTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareUiTest();
        SetMessageBoxHandler([this](const std::string& text) { m_boxes.push_back(text); });
        m_tips = m_env.AppDir() + "tips.txt";
        WriteWholeFile(m_tips, kTips);
    }
    void TearDown() override
    {
        SetMessageBoxHandler({});
        CMainApp::OverrideArgumentsForTests(std::nullopt);
    }

    std::string Profile(const std::string& key) const
    {
        return CIniFile(ProfilePath()).GetString("Tip", key, "<missing>");
    }
    // The tip that one run of the program shows (or would show) first.
    std::string NextRun()
    {
        CTipOfDay tips;
        return tips.m_strTip;
    }

    TestEnv m_env;
    std::string m_tips;
    std::vector<std::string> m_boxes;
};

TEST_F(TipTest, TipsGoRoundTheFileLeavingOutCommentsAndBlankLines)
{
    CTipOfDay tips;
    ASSERT_TRUE(tips.IsFileOpen());
    EXPECT_EQ(tips.m_strTip, "First tip\n");
    std::vector<std::string> seen;
    for (int i = 0; i < 4; ++i) {
        tips.ReadNextTip(tips.m_strTip);
        seen.push_back(tips.m_strTip);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"Second tip\n", "Third tip\n", "First tip\n", "Second tip\n"}));
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(TipTest, EachRunGoesOnWhereTheLastStopped)
{
    EXPECT_EQ(Profile("FilePos"), "<missing>");
    EXPECT_EQ(NextRun(), "First tip\n");
    EXPECT_EQ(Profile("FilePos"), std::to_string(std::string(kTips).find("First tip") + 10));
    EXPECT_TRUE(std::regex_match(Profile("TimeStamp"), std::regex("[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}")))
        << Profile("TimeStamp");
    EXPECT_EQ(NextRun(), "Second tip\n");
    EXPECT_EQ(NextRun(), "Third tip\n");
    // The last tip read was the file's last line: the next run starts again at the top.
    EXPECT_EQ(NextRun(), "First tip\n");

    // Another tips file (its stamp differs from the stored one) starts at its first tip.
    CIniFile(ProfilePath()).WriteString("Tip", "TimeStamp", "Thu Jan  1 00:00:00 1970");
    EXPECT_EQ(NextRun(), "First tip\n");
    EXPECT_NE(Profile("TimeStamp"), "Thu Jan  1 00:00:00 1970");
}

TEST_F(TipTest, StoredPositionsOutsideTheFileOrInsideALine)
{
    struct Case {
        std::string pos;
        std::string tip;
        int boxes;
    } cases[] = {
        {"100000", "First tip\n", 0},                                                             // beyond the end
        {std::to_string(std::string(kTips).find("cond tip")), "cond tip\n", 0},                   // the rest of a line
        {std::to_string(std::string(kTips).find("comment")), "comment\n", 0},                     // a rest that starts with "c" shows...
        {std::to_string(std::string(kTips).find(" an indented")), "First tip\n", 0},              // ...one that starts with a blank does not
        {"-5", "", 1},                                                                            // cannot seek there
    };
    // The stamp is stored now, so the positions below are used.
    NextRun();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pos);
        m_boxes.clear();
        CIniFile(ProfilePath()).WriteString("Tip", "FilePos", c.pos);
        EXPECT_EQ(NextRun(), c.tip);
        ASSERT_EQ((int)m_boxes.size(), c.boxes);
        if (c.boxes)
            EXPECT_EQ(m_boxes[0], "Trouble reading the tips file");
    }
}

TEST_F(TipTest, LongLinesAreReadInPieces)
{
    const std::string longLine(1500, 'a');
    WriteWholeFile(m_tips, longLine + "\n;" + std::string(1200, 'b') + "\nShort\n");
    CTipOfDay tips;
    EXPECT_EQ(tips.m_strTip, std::string(999, 'a'));
    tips.ReadNextTip(tips.m_strTip);
    EXPECT_EQ(tips.m_strTip, std::string(501, 'a') + "\n");
    // The comment line's first piece is a comment; its rest begins with "b" and shows.
    tips.ReadNextTip(tips.m_strTip);
    EXPECT_EQ(tips.m_strTip, std::string(202, 'b') + "\n");
    tips.ReadNextTip(tips.m_strTip);
    EXPECT_EQ(tips.m_strTip, "Short\n");

    // A piece never ends inside a character.
    std::string accents;
    for (int i = 0; i < 750; ++i)
        accents += "\xC3\xA9";
    WriteWholeFile(m_tips, accents + "\n");
    CTipOfDay utf8(m_tips, ProfilePath() + ".2");
    EXPECT_EQ(utf8.m_strTip.size(), 998u);
    EXPECT_TRUE(wxString::FromUTF8(utf8.m_strTip).length() == 499);
    utf8.ReadNextTip(utf8.m_strTip);
    EXPECT_EQ(utf8.m_strTip, accents.substr(998) + "\n");
}

TEST_F(TipTest, MissingOrEmptyTipsFiles)
{
    std::remove(m_tips.c_str());
    {
        CTipOfDay tips;
        EXPECT_FALSE(tips.IsFileOpen());
        EXPECT_EQ(tips.m_strTip, "Tips file does not exist in the prescribed directory");
    }
    EXPECT_EQ(Profile("FilePos"), "<missing>");

    // Nothing that may show: the reading ends with a word to the user.
    for (const char* text : {"", "; only\n\n  comments\n", "\n\n\n"}) {
        SCOPED_TRACE(text);
        WriteWholeFile(m_tips, text);
        CTipOfDay tips;
        EXPECT_EQ(tips.m_strTip, "The tips file holds no tips.");
        tips.ReadNextTip(tips.m_strTip);
        EXPECT_EQ(tips.m_strTip, "The tips file holds no tips.");
    }
    EXPECT_TRUE(m_boxes.empty());
}

// A tips.txt that is a pipe, a device or a folder is not read (it would never give a line or
// never end): the tip says there is trouble with the file, at once.
TEST_F(TipTest, TipsFileThatIsNoFileIsRefusedAtOnce)
{
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
    };
    const Case cases[] = {
        {"pipe", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); }},
        {"device", [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); }},
        {"folder", [](const std::string& p) { std::filesystem::create_directory(p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(m_tips);
        c.make(m_tips);
        const GuardedRun run = RunGuarded(kHangLimitSeconds, [] {
            CTipOfDay tips;
            return std::string(tips.IsFileOpen() ? "open: " : "closed: ") + tips.m_strTip;
        });
        ASSERT_TRUE(run.finished && !run.crashed) << Describe(run);
        EXPECT_EQ(run.answer, "closed: Trouble reading the tips file");
        std::filesystem::remove(m_tips);
    }
    EXPECT_EQ(Profile("FilePos"), "<missing>");
}

TEST(TipSwitches, EmbeddingOrAutomationInAnyCaseSuppressesTheStartUpTip)
{
    struct Case {
        std::vector<std::string> args;
        bool suppressed;
    } cases[] = {
        {{}, false},
        {{"/Embedding"}, true},
        {{"/embedding"}, true},
        {{"-AUTOMATION"}, true},
        {{"--automation"}, true},
        {{"movie.mpg", "-Embedding"}, true},
        {{"Embedding"}, false},
        {{"/Embeddings"}, false},
        {{"/Embed"}, false},
        {{"/dde"}, false},
        {{"---Embedding"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_EQ(CommandLineSuppressesTip(c.args), c.suppressed);
    }
}

// ---- the dialog ----

class TipDialogTest : public TipTest {
protected:
    void SetUp() override
    {
        TipTest::SetUp();
        InstallIconResources();
        CSkinEngine::Instance().Init();
    }
    void TearDown() override
    {
        if (m_main)
            m_main->Destroy();
        PumpFor(50);
        CSkinEngine::Instance().Exit();
        CMainApp::m_bSkinActive = false;
        TipTest::TearDown();
    }
    static std::string Text(wxWindow& dlg) { return dlg.FindWindow(IDC_TIP_TEXT)->GetLabel().utf8_string(); }
    static wxCheckBox* StartUpBox(wxWindow& dlg) { return dynamic_cast<wxCheckBox*>(dlg.FindWindow(IDC_TIP_STARTUP)); }

    // Makes the main window, which shows the start-up tip as it is made.
    void MakeMain()
    {
        m_main = new CMainDlg;
        ASSERT_TRUE(m_main->IsOk());
        m_main->Show();
        PumpFor(50);
    }

    CMainDlg* m_main = nullptr;
};

TEST_F(TipDialogTest, HelpMenuCommandShowsTipsNextTipAndCloseStoresTheCheckBox)
{
    CMainApp::OverrideArgumentsForTests(std::vector<std::string>{"/Embedding"});
    MakeMain();
    const std::string tipsBefore = Profile("FilePos");
    EXPECT_TRUE(WithModal<CTipOfDayDlg>(
        [&] {
            wxCommandEvent pick(wxEVT_MENU, ID_TIP_OF_THE_DAY);
            m_main->GetEventHandler()->ProcessEvent(pick);
        },
        [&](CTipOfDayDlg& dlg) {
            EXPECT_EQ(dlg.GetTitle(), "Tip of the Day");
            EXPECT_EQ(Text(dlg), "First tip");
            EXPECT_TRUE(StartUpBox(dlg)->GetValue());
            EXPECT_TRUE(dlg.FindWindow(IDC_TIP_NEXT)->IsEnabled());
            ClickButton(dlg, IDC_TIP_NEXT);
            EXPECT_EQ(Text(dlg), "Second tip");
            ClickButton(dlg, IDC_TIP_NEXT);
            ClickButton(dlg, IDC_TIP_NEXT);
            EXPECT_EQ(Text(dlg), "First tip");
            StartUpBox(dlg)->SetValue(false);
            ClickButton(dlg, IDC_TIP_CLOSE);
        }));
    EXPECT_EQ(Profile("StartUp"), "1");
    EXPECT_EQ(Profile("FilePos"), std::to_string(std::string(kTips).find("First tip") + 10));

    // Escape stores nothing but the position.
    EXPECT_TRUE(WithModal<CTipOfDayDlg>([&] { m_main->OnTipOfTheDay(); },
                                        [&](CTipOfDayDlg& dlg) {
                                            EXPECT_FALSE(StartUpBox(dlg)->GetValue());
                                            EXPECT_EQ(Text(dlg), "Second tip");
                                            StartUpBox(dlg)->SetValue(true);
                                            PressKey(dlg, WXK_ESCAPE);
                                        }));
    EXPECT_EQ(Profile("StartUp"), "1");
    EXPECT_EQ(Profile("FilePos"), std::to_string(std::string(kTips).find("Second tip") + 11));

    // Ticked again and closed: shown at start-up again.
    EXPECT_TRUE(WithModal<CTipOfDayDlg>([&] { m_main->OnTipOfTheDay(); },
                                        [&](CTipOfDayDlg& dlg) {
                                            StartUpBox(dlg)->SetValue(true);
                                            ClickButton(dlg, IDC_TIP_CLOSE);
                                        }));
    EXPECT_EQ(Profile("StartUp"), "0");
}

TEST_F(TipDialogTest, WithoutTipsFileNextTipIsDisabled)
{
    std::remove(m_tips.c_str());
    EXPECT_TRUE(WithModal<CTipOfDayDlg>([] { CMainApp::ShowTipOfTheDay(); },
                                        [&](CTipOfDayDlg& dlg) {
                                            EXPECT_EQ(Text(dlg), "Tips file does not exist in the prescribed directory");
                                            EXPECT_FALSE(dlg.FindWindow(IDC_TIP_NEXT)->IsEnabled());
                                            ClickButton(dlg, IDC_TIP_CLOSE);
                                        }));
    EXPECT_EQ(Profile("FilePos"), "<missing>");
    EXPECT_EQ(Profile("StartUp"), "0");
}

TEST_F(TipDialogTest, StartUpTipComesBeforeTheMainWindowUnlessTurnedOffOrEmbedded)
{
    // A plain command line and a new user: the tip is up before the main window shows.
    CMainApp::OverrideArgumentsForTests(std::vector<std::string>{});
    bool mainShown = true;
    EXPECT_TRUE(WithModal<CTipOfDayDlg>([&] { MakeMain(); },
                                        [&](CTipOfDayDlg& dlg) {
                                            CMainDlg* main = FindTopLevel<CMainDlg>();
                                            mainShown = main && main->IsShown();
                                            EXPECT_EQ(Text(dlg), "First tip");
                                            StartUpBox(dlg)->SetValue(false);
                                            ClickButton(dlg, IDC_TIP_CLOSE);
                                        }));
    EXPECT_FALSE(mainShown);
    m_main->Destroy();
    m_main = nullptr;
    PumpFor(30);

    // Turned off: no dialog, but the run still moves the tips on by one.
    MakeMain();
    EXPECT_EQ(FindTopLevel<CTipOfDayDlg>(), nullptr);
    EXPECT_EQ(Profile("FilePos"), std::to_string(std::string(kTips).find("Second tip") + 11));
    m_main->Destroy();
    m_main = nullptr;
    PumpFor(30);

    // Embedded: no tip and no tip read, whatever the user chose.
    CIniFile(ProfilePath()).WriteInt("Tip", "StartUp", 0);
    for (const char* arg : {"/Embedding", "-automation"}) {
        SCOPED_TRACE(arg);
        CMainApp::OverrideArgumentsForTests(std::vector<std::string>{arg});
        MakeMain();
        EXPECT_EQ(FindTopLevel<CTipOfDayDlg>(), nullptr);
        EXPECT_EQ(Profile("FilePos"), std::to_string(std::string(kTips).find("Second tip") + 11));
        m_main->Destroy();
        m_main = nullptr;
        PumpFor(30);
    }
}

TEST_F(TipDialogTest, Screenshots)
{
    const std::string dir = TestOutputDir("settings-tips-about");
    WriteWholeFile(m_tips, "Movies that are not DVD-ready are converted to DVD MPEG-2 while the disc is built, so make "
                           "sure the temporary folder has plenty of free space.\n");
    for (int skin : {0, 3}) {
        CMainApp::ApplySkinIndex(skin);
        if (skin == 0)
            CSkinEngine::Instance().RemoveDialogSkin();
        CTipOfDay tips;
        CTipOfDayDlg dlg(tips);
        dlg.Show();
        PumpFor(200);
        EXPECT_TRUE(SaveWindowScreenshot(&dlg, dir + (skin ? "tip-skin.png" : "tip.png")));
        dlg.Hide();
    }
}

// ---- the program itself ----

using Clock = std::chrono::steady_clock;

class ProgramWithArgs : public ProgramProcess {
public:
    ProgramWithArgs(const TestEnv& env, std::vector<std::string> args)
        : ProgramProcess(env.AppDir() + "OmbrelDVD", args, {"HOME=" + env.Home()})
    {
    }
    // The titles of the program's windows once one is up (waiting up to 30 s).
    std::vector<std::pair<unsigned long, std::string>> WaitForWindows(XDisplayForTest& x)
    {
        const auto end = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < end) {
            auto windows = x.WindowsOf(Pid());
            if (!windows.empty()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                return x.WindowsOf(Pid());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return {};
    }
};

std::vector<std::string> Titles(const std::vector<std::pair<unsigned long, std::string>>& windows)
{
    std::vector<std::string> titles;
    for (auto& w : windows)
        titles.push_back(w.second);
    return titles;
}

TEST(TipProgram, ANewUserSeesTheTipFirstAnEmbeddedRunDoesNot)
{
    XDisplayForTest x;
    ASSERT_TRUE(x.IsOpen());
    {
        TestEnv env;
        ProgramWithArgs run(env, {});
        ASSERT_GT(run.Pid(), 0);
        EXPECT_EQ(Titles(run.WaitForWindows(x)), std::vector<std::string>{"Tip of the Day"});
        const unsigned long tip = run.WaitForTitle(x, "Tip of the Day");
        ASSERT_NE(tip, 0u);
        x.Close(tip);
        EXPECT_NE(run.WaitForTitle(x, "OmbrelDVD Burner "), 0u) << "the main window follows the tip";
    }
    for (const char* arg : {"/Embedding", "-AUTOMATION"}) {
        SCOPED_TRACE(arg);
        TestEnv env;
        ProgramWithArgs run(env, {arg});
        ASSERT_GT(run.Pid(), 0);
        EXPECT_EQ(Titles(run.WaitForWindows(x)), std::vector<std::string>{"OmbrelDVD Burner "});
    }
}

} // namespace
