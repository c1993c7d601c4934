// The settings dialog: the options and the temporary folder into g_settings on OK only, the
// folder browser and its per-user last folder, the checks of a temporary folder, the free
// space of its drive.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <regex>

#include <wx/checkbox.h>

#include "controls/ImageButton.h"
#include "engine/settings/AppSettings.h"
#include "engine/MessageBox.h"
#include "engine/Utilities.h"
#include "support/GuiTestApp.h"
#include "support/TestEnv.h"
#include "tests/ui/ModalRun.h"
#include "tests/ui/RealInput.h"
#include "tests/ui/UiTestUtil.h"
#include "ui/IconResources.h"
#include "ui/MainApp.h"
#include "ui/MainDlg.h"
#include "ui/Resource.h"
#include "ui/SettingsDlg.h"
#include "ui/SkinEngine.h"
#include "ui/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// What `stat -c %m` (the mount point) says of a path.
std::string MountPointOf(const TestEnv& env, const std::string& path)
{
    const std::string out = env.Root() + "/mount.txt";
    EXPECT_EQ(RunShell("stat -c %m " + ShellQuoteForTest(path) + " > " + ShellQuoteForTest(out)), 0);
    std::string text = ReadWholeFile(out);
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

class SettingsDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareUiTest();
        InstallIconResources();
        CSkinEngine::Instance().Init();
        SetMessageBoxHandler([this](const std::string& text) { m_boxes.push_back(text); });
        m_oldPicker = CSettingsDlg::SetFolderPicker([this](wxWindow*, const wxString& title, const std::string& start) {
            m_browserTitles.push_back(title.utf8_string());
            m_browserStarts.push_back(start);
            std::optional<std::string> answer;
            if (!m_answers.empty()) {
                answer = m_answers.front();
                m_answers.erase(m_answers.begin());
            }
            return answer;
        });
    }
    void TearDown() override
    {
        if (m_main)
            m_main->Destroy();
        PumpFor(50);
        CSettingsDlg::SetFolderPicker(m_oldPicker);
        SetMessageBoxHandler({});
        CSkinEngine::Instance().Exit();
        CMainApp::m_bSkinActive = false;
    }

    CMainDlg& Main()
    {
        if (!m_main) {
            m_main = new CMainDlg;
            EXPECT_TRUE(m_main->IsOk());
            m_main->Show();
            PumpFor(100);
        }
        return *m_main;
    }
    std::string TempDirText() { return Main().FindWindow(IDC_TEMP_DIR)->GetLabel().utf8_string(); }

    static wxCheckBox* Box(wxWindow& dlg, int id) { return dynamic_cast<wxCheckBox*>(dlg.FindWindow(id)); }
    static std::string Label(wxWindow& dlg, int id) { return dlg.FindWindow(id)->GetLabel().utf8_string(); }

    // The Setting command, with the user's actions inside the dialog.
    void RunSetting(const std::function<void(CSettingsDlg&)>& inside)
    {
        CMainDlg& main = Main();
        EXPECT_TRUE(WithModal<CSettingsDlg>([&] { ClickButton(main, IDC_SETTING); }, inside));
    }

    TestEnv m_env;
    CMainDlg* m_main = nullptr;
    std::vector<std::string> m_boxes;
    std::vector<std::string> m_browserTitles, m_browserStarts;
    std::vector<std::optional<std::string>> m_answers;
    CSettingsDlg::FolderPicker m_oldPicker;
};

TEST_F(SettingsDlgTest, ShowsTheSettingsAsTheDialogIsMade)
{
    struct Case {
        int burnproof, cachimage, dvdhigh, autoverify, deletetemp;
    } cases[] = {{1, 0, 0, 0, 0}, {0, 1, 1, 0, 1}, {1, 1, 1, 1, 1}, {0, 0, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.burnproof << c.cachimage << c.dvdhigh << c.autoverify << c.deletetemp);
        g_settings.burnproof = c.burnproof;
        g_settings.cachimage = c.cachimage;
        g_settings.dvdhigh = c.dvdhigh;
        g_settings.autoverify = c.autoverify;
        g_settings.deletetemp = c.deletetemp;
        g_settings.temppath = m_env.Home() + "/discs";
        CSettingsDlg dlg;
        // Later changes of the settings do not reach a dialog already made.
        g_settings.burnproof = !c.burnproof;
        g_settings.temppath = "/elsewhere";
        dlg.Show();
        PumpFor(30);
        EXPECT_EQ(Box(dlg, IDC_SET_BURN_PROOF)->GetValue(), c.burnproof != 0);
        EXPECT_EQ(Box(dlg, IDC_SET_CACHE_IMAGE)->GetValue(), c.cachimage != 0);
        EXPECT_EQ(Box(dlg, IDC_SET_DVD_HIGH)->GetValue(), c.dvdhigh != 0);
        EXPECT_EQ(Box(dlg, IDC_SET_AUTO_VERIFY)->GetValue(), c.autoverify != 0);
        EXPECT_EQ(Box(dlg, IDC_SET_DELETE_TEMP)->GetValue(), c.deletetemp != 0);
        EXPECT_EQ(Label(dlg, IDC_SET_TEMP_PATH), m_env.Home() + "/discs");
        // Other programs write meanwhile: the drive is exact, the figure only its form.
        EXPECT_TRUE(std::regex_match(Label(dlg, IDC_SET_FREE_SPACE),
                                     std::regex("Free disk space in " + FolderDrive(m_env.Home()) + " is [0-9]+\\.[0-9]{2}MB")))
            << Label(dlg, IDC_SET_FREE_SPACE);
        EXPECT_EQ(dlg.m_btnBrowse->GetTooltipText(),
                  "As large as possible free diskspace to store temporay files before burning");
        EXPECT_EQ(dlg.GetTitle(), "Settings...");
        dlg.Hide();
    }
}

TEST_F(SettingsDlgTest, OkStoresTheOptionsAndTheChosenFolderCancelKeepsTheSettings)
{
    g_settings.burnproof = 1;
    g_settings.cachimage = 0;
    g_settings.dvdhigh = 0;
    g_settings.autoverify = 0;
    g_settings.deletetemp = 0;
    const std::string oldPath = g_settings.temppath;
    const std::string chosen = m_env.Home() + "/big disk/dvd work";
    fs::create_directories(chosen);

    // Cancel: nothing changes, though the browser's folder is remembered and the main
    // window's text is written again.
    Main().FindWindow(IDC_TEMP_DIR)->SetLabel("stale");
    m_answers = {chosen};
    RunSetting([&](CSettingsDlg& dlg) {
        Box(dlg, IDC_SET_BURN_PROOF)->SetValue(false);
        Box(dlg, IDC_SET_DELETE_TEMP)->SetValue(true);
        ClickButton(dlg, IDC_SET_BROWSE);
        EXPECT_EQ(Label(dlg, IDC_SET_TEMP_PATH), chosen);
        // Choosing a folder keeps what was ticked.
        EXPECT_FALSE(Box(dlg, IDC_SET_BURN_PROOF)->GetValue());
        EXPECT_TRUE(Box(dlg, IDC_SET_DELETE_TEMP)->GetValue());
        ClickButton(dlg, IDC_SET_CANCEL);
    });
    EXPECT_EQ(g_settings.burnproof, 1);
    EXPECT_EQ(g_settings.deletetemp, 0);
    EXPECT_EQ(g_settings.temppath, oldPath);
    EXPECT_EQ(LoadLastBrowsedFolder(), chosen);
    EXPECT_EQ(TempDirText(), "Temporary directory: " + oldPath);
    EXPECT_TRUE(m_boxes.empty());

    // Escape is Cancel too.
    RunSetting([&](CSettingsDlg& dlg) {
        Box(dlg, IDC_SET_CACHE_IMAGE)->SetValue(true);
        PressKey(dlg, WXK_ESCAPE);
    });
    EXPECT_EQ(g_settings.cachimage, 0);

    // OK: every option as ticked and the chosen folder.
    m_answers = {chosen};
    RunSetting([&](CSettingsDlg& dlg) {
        Box(dlg, IDC_SET_BURN_PROOF)->SetValue(false);
        Box(dlg, IDC_SET_CACHE_IMAGE)->SetValue(true);
        Box(dlg, IDC_SET_DVD_HIGH)->SetValue(true);
        Box(dlg, IDC_SET_AUTO_VERIFY)->SetValue(true);
        Box(dlg, IDC_SET_DELETE_TEMP)->SetValue(true);
        ClickButton(dlg, IDC_SET_BROWSE);
        ClickButton(dlg, IDC_SET_OK);
    });
    EXPECT_EQ(g_settings.burnproof, 0);
    EXPECT_EQ(g_settings.cachimage, 1);
    EXPECT_EQ(g_settings.dvdhigh, 1);
    EXPECT_EQ(g_settings.autoverify, 1);
    EXPECT_EQ(g_settings.deletetemp, 1);
    EXPECT_EQ(g_settings.temppath, chosen);
    EXPECT_EQ(TempDirText(), "Temporary directory: " + chosen);
    // The dialog does not make the folder, and the settings reach Settings.ini only at exit.
    EXPECT_FALSE(FileExists(m_env.SettingsPath()));
    EXPECT_TRUE(m_boxes.empty());
}

// Browse pressed with the pointer: the chooser opens at the temporary folder, or, while that
// is not made yet, at the nearest folder above it that is.
TEST_F(SettingsDlgTest, BrowseClickedOpensAtTheTemporaryFolderOrTheNearestOneThatExists)
{
    const std::string made = m_env.Root() + "/dvd work", notYet = made + "/not/made/yet";
    fs::create_directories(made);
    const struct {
        std::string temppath, start;
    } cases[] = {{made, made}, {notYet, made}, {"relative/path", HomeDir()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.temppath);
        g_settings.temppath = c.temppath;
        m_browserStarts.clear();
        m_answers = {std::nullopt};
        RunSetting([&](CSettingsDlg& dlg) {
            RealClick(dlg.FindWindow(IDC_SET_BROWSE));
            ClickButton(dlg, IDC_SET_CANCEL);
        });
        EXPECT_EQ(m_browserStarts, std::vector<std::string>{c.start});
    }
}

TEST_F(SettingsDlgTest, BrowserStartsAtTheTemporaryFolderAndTheLastFolderIsKeptPerUser)
{
    const std::string first = m_env.Home() + "/first", second = m_env.Root() + "/second/";
    fs::create_directories(first);
    fs::create_directories(second);
    fs::create_directories(g_settings.temppath);
    const std::string temp = g_settings.temppath;

    m_answers = {first, std::nullopt, second};
    RunSetting([&](CSettingsDlg& dlg) {
        ClickButton(dlg, IDC_SET_BROWSE);
        ClickButton(dlg, IDC_SET_BROWSE);  // cancelled: nothing changes
        EXPECT_EQ(Label(dlg, IDC_SET_TEMP_PATH), first);
        ClickButton(dlg, IDC_SET_OK);
    });
    RunSetting([&](CSettingsDlg& dlg) {
        ClickButton(dlg, IDC_SET_BROWSE);
        // A chosen folder keeps no trailing "/".
        EXPECT_EQ(Label(dlg, IDC_SET_TEMP_PATH), m_env.Root() + "/second");
        ClickButton(dlg, IDC_SET_OK);
    });
    // The browser opens at the temporary folder the dialog shows: the setting, then the folder
    // just chosen, then the one kept by OK.
    EXPECT_EQ(m_browserStarts, (std::vector<std::string>{temp, first, first}));
    EXPECT_EQ(m_browserTitles[0], "Select a folder that photos stored");
    EXPECT_EQ(g_settings.temppath, m_env.Root() + "/second");

    // The folder is the user's: in the configuration folder of the test's HOME, found by a new
    // run; nothing lies in HOME itself.
    EXPECT_EQ(LastBrowsedFolderFile(), m_env.ConfigDir() + ".OmbrelDVD");
    EXPECT_FALSE(FileExists(m_env.Home() + "/.OmbrelDVD"));
    const std::string config = ReadWholeFile(m_env.ConfigDir() + ".OmbrelDVD");
    EXPECT_NE(config.find("[quellbrook]"), std::string::npos) << config;
    EXPECT_NE(config.find("LastDir=" + second), std::string::npos) << config;
    EXPECT_EQ(LoadLastBrowsedFolder(), second);
}

TEST_F(SettingsDlgTest, OkTakesAnyChosenFolderWithoutAQuestion)
{
    const std::string file = m_env.Root() + "/a file";
    WriteWholeFile(file, "x");
    const std::string bad = file + "/dvd";
    // A folder that cannot be made, chosen with Browse: OK takes it.
    m_answers = {bad};
    RunSetting([&](CSettingsDlg& dlg) {
        ClickButton(dlg, IDC_SET_BROWSE);
        EXPECT_EQ(Label(dlg, IDC_SET_TEMP_PATH), bad);
        ClickButton(dlg, IDC_SET_OK);
        EXPECT_FALSE(dlg.IsModal());
    });
    EXPECT_EQ(g_settings.temppath, bad);
    // The stored folder is still unusable: a changed check box is taken all the same.
    g_settings.dvdhigh = 0;
    RunSetting([&](CSettingsDlg& dlg) {
        Box(dlg, IDC_SET_DVD_HIGH)->SetValue(true);
        ClickButton(dlg, IDC_SET_OK);
        EXPECT_FALSE(dlg.IsModal());
    });
    EXPECT_EQ(g_settings.dvdhigh, 1);
    EXPECT_EQ(g_settings.temppath, bad);
    EXPECT_TRUE(m_boxes.empty());
}

TEST(TempFolderDrive, TheLineNamesTheMountPointAndItsFreeSpace)
{
    TestEnv env;
    const std::string folder = env.Home() + "/not made yet/dvd";
    const std::string drive = MountPointOf(env, env.Home());
    EXPECT_EQ(FolderDrive(folder), drive);
    EXPECT_EQ(FolderDrive(env.Home()), drive);
    EXPECT_EQ(FolderDrive("/"), "/");
    EXPECT_EQ(FolderDrive("/proc/self"), MountPointOf(env, "/proc/self"));
    EXPECT_EQ(FolderDrive("relative"), "");

    std::uint64_t bytes = 0;
    ASSERT_TRUE(FolderFreeBytes(folder, bytes));
    EXPECT_GT(bytes, 0u);
    const std::string line = FreeSpaceLine(folder);
    EXPECT_TRUE(std::regex_match(line, std::regex("Free disk space in " + drive + " is [0-9]+\\.[0-9]{2}MB"))) << line;
    EXPECT_EQ(FreeSpaceLine("relative"), "Free disk space in relative cannot be determined");

    struct Case {
        std::uint64_t bytes;
        const char* text;
    } cases[] = {{5368709120ull, "5120.00"}, {0, "0.00"}, {1048576 + 5243, "1.01"}, {(1ull << 40), "1048576.00"}};
    for (const Case& c : cases)
        EXPECT_EQ(FormatMegabytes(c.bytes), c.text) << c.bytes;
}

TEST_F(SettingsDlgTest, Screenshots)
{
    const std::string dir = TestOutputDir("settings-tips-about");
    g_settings.temppath = m_env.Home() + "/ombrel_dvd";
    g_settings.dvdhigh = 1;
    for (int skin : {0, 2}) {
        CMainApp::ApplySkinIndex(skin);
        if (skin == 0)
            CSkinEngine::Instance().RemoveDialogSkin();
        CSettingsDlg dlg;
        dlg.Show();
        PumpFor(200);
        EXPECT_TRUE(SaveWindowScreenshot(&dlg, dir + (skin ? "settings-skin.png" : "settings.png")));
        dlg.Hide();
    }
}

} // namespace
