// The program as a package installs it: `cmake --install` into a prefix of its own, which is
// then made read-only (a read-only bind mount in a mount namespace of this test's own, where
// the system allows it; the prefix's file list and times are compared before and after in any
// case). The installed program starts and ends with its files in the user's folders, and a
// whole job to a folder runs with the installed data folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>

#include <wx/button.h>

#include "burn/BurningKit.h"
#include "controls/IconComboBox.h"
#include "controls/LogListBox.h"
#include "engine/settings/AppSettings.h"
#include "engine/settings/IniFile.h"
#include "engine/processes/ShellQuote.h"
#include "engine/Utilities.h"
#include "support/DiscReading.h"
#include "support/GuiTestApp.h"
#include "support/MovieFixtures.h"
#include "support/MovieRows.h"
#include "support/TestEnv.h"
#include "tests/ui/ProgramProcess.h"
#include "tests/ui/UiTestUtil.h"
#include "tests/ui/XWindows.h"
#include "ui/BurnDlg.h"
#include "ui/IconResources.h"
#include "ui/Resource.h"
#include "ui/TipOfDay.h"

namespace fs = std::filesystem;

namespace {

// Every file and folder below dir with its kind, size and modification time.
std::map<std::string, std::string> Snapshot(const std::string& dir)
{
    std::map<std::string, std::string> out;
    auto add = [&](const std::string& path) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0)
            return;
        std::ostringstream s;
        s << std::oct << st.st_mode << std::dec << " " << st.st_size << " " << st.st_mtim.tv_sec << "."
          << st.st_mtim.tv_nsec;
        out[path] = s.str();
    };
    add(dir);
    for (const auto& e : fs::recursive_directory_iterator(dir))
        add(e.path().string());
    return out;
}

// Makes dir read-only for this process and what it starts: a mount namespace of its own with a
// read-only bind mount of dir. False where the system does not allow it.
bool MakeReadOnly(const std::string& dir)
{
    if (unshare(CLONE_NEWNS) != 0)
        return false;
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0 ||
        mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        return false;
    const std::string probe = dir + "/probe";
    const int fd = open(probe.c_str(), O_CREAT | O_WRONLY, 0644);
    if (fd >= 0) {
        close(fd);
        unlink(probe.c_str());
        return false;
    }
    return errno == EROFS;
}

// Width and height of a PNG file, from its header.
std::pair<std::uint32_t, std::uint32_t> PngSize(const std::string& path)
{
    const std::string b = ReadWholeFile(path);
    if (b.size() < 24 || b.compare(1, 3, "PNG") != 0)
        return {0, 0};
    auto be = [&](std::size_t at) {
        return (std::uint32_t(std::uint8_t(b[at])) << 24) | (std::uint32_t(std::uint8_t(b[at + 1])) << 16) |
               (std::uint32_t(std::uint8_t(b[at + 2])) << 8) | std::uint32_t(std::uint8_t(b[at + 3]));
    };
    return {be(16), be(20)};
}

// What a command writes on both outputs, then "exit N" with its exit code.
std::string Outcome(const std::string& command)
{
    return Capture(command + " 2>&1; echo \"exit $?\"");
}

class InstalledProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareUiTest();
        m_prefix = m_env.Root() + "/prefix";
        const std::string out = Outcome(ShellQuote(OMBREL_CMAKE_COMMAND) + " --install " +
                                        ShellQuote(OMBREL_BINARY_DIR) + " --prefix " + ShellQuote(m_prefix));
        ASSERT_TRUE(out.ends_with("\nexit 0\n") || out == "exit 0\n") << out;
        m_readOnly = MakeReadOnly(m_prefix);
        m_before = Snapshot(m_prefix);
        std::cout << (m_readOnly ? "The prefix is a read-only bind mount.\n"
                                 : "No read-only mount here: the prefix is checked by its file list and times.\n");
    }
    void TearDown() override
    {
        EXPECT_EQ(Snapshot(m_prefix), m_before) << "something under the prefix changed";
        OverrideAppDirForTests(m_env.AppDir());
        if (m_readOnly)
            umount2(m_prefix.c_str(), MNT_DETACH);
    }

    std::string Bin() const { return m_prefix + "/bin/"; }
    std::string Data() const { return m_prefix + "/share/ombreldvd/"; }

    TestEnv m_env;
    std::string m_prefix;
    std::map<std::string, std::string> m_before;
    bool m_readOnly = false;
};

TEST_F(InstalledProgramTest, PutsTheProgramItsDataAndItsDesktopEntryInTheirPlaces)
{
    EXPECT_EQ(access((Bin() + "OmbrelDVD").c_str(), X_OK), 0);
    for (const char* file : {"layout.ini", "support.ini", "tips.txt", "silence.mp2", "devior.smf", "x-plus.smf",
                             "kromo.smf", "help/OmbrelDVD.hhp", "help/overview/overview.htm", "icons/app.svg",
                             "icons/burn.svg"})
        EXPECT_TRUE(fs::is_regular_file(Data() + file)) << file;
    EXPECT_EQ(ProgramFolderOf(Bin()), Data());
    // Nothing the program writes is installed.
    EXPECT_FALSE(fs::exists(Data() + "Settings.ini"));
    EXPECT_FALSE(fs::exists(Data() + "TEMP"));

    const std::string entry = m_prefix + "/share/applications/ombreldvd.desktop";
    // Accepted without a word.
    EXPECT_EQ(Outcome("desktop-file-validate " + ShellQuote(entry)), "exit 0\n");
    CIniFile desktop(entry);
    EXPECT_EQ(desktop.GetString("Desktop Entry", "Exec", ""), "OmbrelDVD");
    EXPECT_EQ(desktop.GetString("Desktop Entry", "Icon", ""), "ombreldvd");
    EXPECT_EQ(desktop.GetString("Desktop Entry", "Categories", ""), "AudioVideo;Video;DiscBurning;");
    EXPECT_EQ(desktop.GetString("Desktop Entry", "StartupWMClass", ""), "OmbrelDVD");

    // What software centres read: accepted by the AppStream checker, naming the entry above.
    const std::string metainfo = m_prefix + "/share/metainfo/org.example.ombreldvd.OmbrelDVD.metainfo.xml";
    const std::string verdict = Outcome("appstreamcli validate --no-net " + ShellQuote(metainfo));
    EXPECT_TRUE(verdict.ends_with("\nexit 0\n")) << verdict;
    EXPECT_NE(verdict.find("Validation was successful"), std::string::npos) << verdict;
    const std::string meta = ReadWholeFile(metainfo);
    EXPECT_NE(meta.find("<launchable type=\"desktop-id\">ombreldvd.desktop</launchable>"), std::string::npos);
    EXPECT_NE(meta.find("<project_license>GPL-2.0-or-later</project_license>"), std::string::npos);
    // The licence goes with the program.
    EXPECT_NE(ReadWholeFile(m_prefix + "/share/doc/OmbrelDVD/LICENSE").find("GNU GENERAL PUBLIC LICENSE"),
              std::string::npos);

    const std::string icons = m_prefix + "/share/icons/hicolor/";
    for (std::uint32_t size : {16u, 22u, 24u, 32u, 48u, 64u, 128u, 256u}) {
        const std::string png = icons + std::to_string(size) + "x" + std::to_string(size) + "/apps/ombreldvd.png";
        EXPECT_EQ(PngSize(png), std::make_pair(size, size)) << png;
    }
    EXPECT_EQ(ReadWholeFile(icons + "scalable/apps/ombreldvd.svg"), ReadWholeFile(Data() + "icons/app.svg"));
}

TEST_F(InstalledProgramTest, StartsAndEndsWithItsFilesInTheUsersFolders)
{
    // A new user with the desktop's defaults: no XDG variables, no profile, so the tip of the
    // day, read from the installed tips.txt, comes first.
    const std::string home = m_env.Home();
    ASSERT_FALSE(FileExists(ProfilePath()));
    XDisplayForTest x;
    ASSERT_TRUE(x.IsOpen());
    ProgramProcess run(Bin() + "OmbrelDVD", {}, {"HOME=" + home}, {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"});
    ASSERT_GT(run.Pid(), 0);
    const unsigned long tip = run.WaitForTitle(x, "Tip of the Day");
    ASSERT_NE(tip, 0u) << "the tip of the day did not appear";
    x.Close(tip);
    const unsigned long main = run.WaitForTitle(x, "OmbrelDVD Burner ");
    ASSERT_NE(main, 0u) << "the main window did not appear";
    // The desktop finds the entry of a running window by its class.
    EXPECT_EQ(x.WindowClass(main), CIniFile(m_prefix + "/share/applications/ombreldvd.desktop")
                                       .GetString("Desktop Entry", "StartupWMClass", "(none)"));
    x.Close(main);
    ASSERT_TRUE(run.Exited(30));
    ASSERT_TRUE(WIFEXITED(run.Status()));
    EXPECT_EQ(WEXITSTATUS(run.Status()), 0);

    const std::string settings = home + "/.config/OmbrelDVD/Settings.ini";
    ASSERT_TRUE(FileExists(settings));
    CIniFile ini(settings);
    EXPECT_EQ(ini.GetString("general", "skin", ""), "2");
    EXPECT_EQ(ini.GetString("dvd", "temppath", ""), home + "/ombrel_dvd");
    // The tip came from the installed tips.txt: the profile remembers its time and place.
    CIniFile profile(home + "/.config/OmbrelDVD/.OmbrelDVD.ini");
    EXPECT_NE(profile.GetString("Tip", "TimeStamp", ""), "");
    EXPECT_GT(profile.GetInt("Tip", "FilePos", 0), 0);
    // Nothing of the program's lies in the home folder itself.
    for (const auto& e : std::filesystem::directory_iterator(home))
        EXPECT_TRUE(e.path().filename() == ".config" || e.path().filename() == ".cache" ||
                    e.path().filename() == ".local")
            << e.path();
}

TEST_F(InstalledProgramTest, AWholeJobToAFolderRunsFromTheInstalledDataFolder)
{
    // The data folder as the installed executable finds it.
    OverrideAppDirForTests(ProgramFolderOf(Bin()));
    ASSERT_EQ(GetAppDir(), Data());
    InstallIconResources();
    BurningKit::SetScanRealDrives(false);
    CBurnDlg::SetMessageHook([](const wxString&, const wxString&, long) { return wxOK; });

    PublishedJobInput input;
    const MovieFixtures& movies = TestMovies();
    input.Add(movies.dvdMpeg, "First", 90);
    input.Add(movies.plainMpeg, "Second", 160);

    {
        CBurnDlg dlg(nullptr);
        ASSERT_TRUE(dlg.IsOk());
        dlg.Show();
        PumpFor(100);
        // With no drive the list holds the image recorder and the temporary folder.
        ASSERT_EQ(dlg.m_comboDrives->GetCount(), 2u);
        dlg.m_comboDrives->SetSelection(1);
        dlg.OnSelchangeComboDrives();
        ASSERT_TRUE(dlg.m_btnStart->IsEnabled());
        wxCommandEvent click(wxEVT_BUTTON, IDC_BURN_START);
        click.SetEventObject(dlg.m_btnStart);
        dlg.GetEventHandler()->ProcessEvent(click);

        ASSERT_GT(dlg.m_log->GetCount(), 0);
        const std::string last = dlg.m_log->GetText(dlg.m_log->GetCount() - 1).utf8_string();
        EXPECT_NE(last.find("Successfully complete"), std::string::npos) << last;
        dlg.Hide();
    }
    PumpFor(30);
    CBurnDlg::SetMessageHook(nullptr);

    EXPECT_EQ(ReadTitles(g_settings.temppath).size(), 2u);
    // The tools ran from the user's cache folder and are gone again.
    EXPECT_TRUE(fs::is_directory(m_env.CacheDir() + "TEMP"));
    for (const char* name : {"ddas", "j2v", "encmpeg", "mtx", "smx", "mpx"})
        EXPECT_FALSE(FileExists(m_env.CacheDir() + "TEMP/" + name)) << name;
}

} // namespace
