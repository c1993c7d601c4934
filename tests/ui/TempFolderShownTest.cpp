// The temporary folder as the windows show it and as the job works in it: one folder, the
// setting as a job can use it (CAppSettings::TempFolder), also when the setting chosen is the
// root folder, empty or relative, which a job cannot use as it stands.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/listctrl.h>

#include "burn/BurningKit.h"
#include "controls/IconComboBox.h"
#include "controls/LogListBox.h"
#include "engine/settings/AppSettings.h"
#include "engine/Utilities.h"
#include "support/GuiTestApp.h"
#include "support/MovieFixtures.h"
#include "support/TestEnv.h"
#include "tests/ui/JobWindowsSetUp.h"
#include "tests/ui/ModalRun.h"
#include "tests/ui/RealInput.h"
#include "tests/ui/UiTestUtil.h"
#include "ui/AddMovies.h"
#include "ui/BurnDlg.h"
#include "ui/IconResources.h"
#include "ui/MainApp.h"
#include "ui/MainDlg.h"
#include "ui/Resource.h"
#include "ui/SettingsDlg.h"
#include "ui/SkinEngine.h"

namespace fs = std::filesystem;

namespace {

class TempFolderShownTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only the image file and the folder are listed.
        PrepareJobWindows();
        // The desktop's folder browser of the settings dialog answers with the folder chosen.
        m_oldPicker = CSettingsDlg::SetFolderPicker(
            [this](wxWindow*, const wxString&, const std::string&) { return std::optional<std::string>(m_chosen); });
        SetMovieFileChooser([this](wxWindow*, std::vector<std::string>& paths) {
            paths = {m_movie};
            return true;
        });
    }
    void TearDown() override
    {
        if (m_main)
            m_main->Destroy();
        PumpFor(50);
        SetMovieFileChooser({});
        CSettingsDlg::SetFolderPicker(m_oldPicker);
        EndJobWindows();
        CMainApp::m_bSkinActive = false;
    }

    std::string TempDirText() const { return m_main->FindWindow(IDC_TEMP_DIR)->GetLabel().utf8_string(); }

    TestEnv m_env;
    CMainDlg* m_main = nullptr;
    std::string m_chosen;
    std::string m_movie;
    CSettingsDlg::FolderPicker m_oldPicker;
};

// With each folder chosen in Setting: the main window's text, the burn dialog's last drive
// entry and the folder job started from Start name the folder the job authors into.
TEST_F(TempFolderShownTest, TheWindowsShowTheFolderTheJobAuthorsInto)
{
    const std::string home = m_env.Home();
    const std::string fallback = home + "/ombrel_dvd";
    struct Case {
        const char* what;
        std::string chosen;
        std::string stored; // the setting as the dialog keeps it
        std::string folder; // where the job works, and what the windows show
    } cases[] = {
        {"the root folder", "/", "/", fallback},
        {"no folder", "", "", fallback},
        {"a relative folder", "dvd work", "dvd work", fallback},
        {"a folder with a trailing slash", home + "/discs/", home + "/discs", home + "/discs"},
    };
    fs::create_directories(home + "/Videos");
    m_movie = home + "/Videos/harbour.mpg";
    fs::copy_file(TestMovies().dvdMpeg, m_movie);

    m_main = new CMainDlg;
    ASSERT_TRUE(m_main->IsOk());
    m_main->Show();
    PumpFor(150);
    RealClick(m_main->FindWindow(IDC_ADD));
    for (int i = 0; i < 100 && m_main->m_list->GetItemCount() == 0; ++i)
        PumpFor(100);
    ASSERT_EQ(m_main->m_list->GetItemCount(), 1);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(c.folder); // the job's result below is this row's
        m_chosen = c.chosen;
        ASSERT_TRUE(WithWatchedModal<CSettingsDlg>([&] { RealClick(m_main->FindWindow(IDC_SETTING)); },
                                            [&](CSettingsDlg& dlg) {
                                                RealClick(dlg.FindWindow(IDC_SET_BROWSE));
                                                RealClick(dlg.FindWindow(IDC_SET_OK));
                                            }));
        ASSERT_EQ(g_settings.temppath, c.stored);
        EXPECT_EQ(TempDirText(), "Temporary directory: " + c.folder);

        std::string listed, last;
        ASSERT_TRUE(WithWatchedModal<CBurnDlg>([&] { RealClick(m_main->FindWindow(IDC_BURN)); }, [&](CBurnDlg& burn) {
            const int entry = (int)burn.m_comboDrives->GetCount() - 1;
            ASSERT_GE(entry, 0);
            ASSERT_EQ(burn.GetEntry(entry)->nDevice, DriveEntry::kTempFolder);
            listed = burn.GetEntry(entry)->strText.utf8_string();
            ASSERT_TRUE(RealChooseFromList(burn.m_comboDrives, entry, (int)burn.m_comboDrives->GetCount()));
            ASSERT_EQ(burn.m_comboDrives->GetSelection(), entry);
            auto lastLine = [&burn] {
                const int lines = burn.m_log->GetCount();
                return lines > 0 ? burn.m_log->GetText(lines - 1).utf8_string() : std::string();
            };
            RealClick(burn.m_btnStart);
            for (int i = 0; i < 900 && lastLine().find("Successfully complete") == std::string::npos; ++i)
                PumpFor(100);
            last = lastLine();
            RealClick(burn.m_btnClose);
        }));
        EXPECT_EQ(listed, c.folder);
        EXPECT_NE(last.find("Successfully complete"), std::string::npos) << last;
        EXPECT_TRUE(fs::is_regular_file(c.folder + "/VIDEO_TS/VIDEO_TS.IFO"));
        if (!c.chosen.empty() && fs::path(c.chosen).is_relative()) {
            EXPECT_FALSE(fs::exists(c.chosen)) << "nothing is made where the setting names";
        }
    }
}

} // namespace
