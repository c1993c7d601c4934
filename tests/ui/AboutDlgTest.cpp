// The About box: version and link addresses from support.ini, links that open them when
// clicked, captions from the template; opened from the help menu.
#include <gtest/gtest.h>

#include <wx/uiaction.h>

#include "controls/LinkStatic.h"
#include "engine/MessageBox.h"
#include "support/GuiTestApp.h"
#include "support/TestBrowser.h"
#include "support/TestEnv.h"
#include "tests/ui/ModalRun.h"
#include "tests/ui/UiTestUtil.h"
#include "ui/AboutDlg.h"
#include "ui/IconResources.h"
#include "ui/MainApp.h"
#include "ui/MainDlg.h"
#include "ui/Resource.h"
#include "ui/SkinEngine.h"

namespace {

// Runs the About box with the program's ways out replaced by recorders: addresses to open land in
// m_opened, message and error boxes in m_boxes. SetUp puts the recorders in place, a test opens
// the box and acts on it with pointer or keys, and TearDown puts the former handlers back.
// WithModal takes one function that opens the box and one that works on it, because the opening
// call does not return until the box closes. A test that depends on support.ini writes or removes
// it before the dialog is made.
class AboutDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareUiTest();
        InstallIconResources();
        CSkinEngine::Instance().Init();
        SetMessageBoxHandler([this](const std::string& text) { m_boxes.push_back(text); });
        m_oldBox = SetOpenErrorBox([this](const wxString& text, long) { m_boxes.push_back(text.utf8_string()); });
        // Answering kOpenSucceeded makes the link count as opened, so it turns visited without a
        // browser being started. The replaced opener is kept for TearDown.
        m_oldOpener = SetUrlOpener([this](const wxString& address, int) {
            m_opened.push_back(address.utf8_string());
            return kOpenSucceeded;
        });
    }
    void TearDown() override
    {
        // Destroy only queues a top-level window for deletion. The pumping after it lets the
        // deletion happen while the recorders and the skin engine are still there.
        if (m_main)
            m_main->Destroy();
        PumpFor(50);
        SetUrlOpener(m_oldOpener);
        SetMessageBoxHandler({});
        SetOpenErrorBox(m_oldBox);
        CSkinEngine::Instance().Exit();
        // The flag is static and would carry a skin chosen by one test into the next one in the
        // same process.
        CMainApp::m_bSkinActive = false;
    }

    // Clicks the middle of the window with the real pointer.
    static void ClickOn(wxWindow* window)
    {
        wxUIActionSimulator sim;
        const wxRect r = window->GetScreenRect();
        // The pointer stays near the left end, where the caption starts: a link 200 pixels wide is
        // hit at 12, one 16 wide at 8.
        sim.MouseMove(r.x + std::min(r.width / 2, 12), r.y + r.height / 2);
        PumpFor(100);
        sim.MouseClick();
        PumpFor(150);
    }

    TestEnv m_env;
    CMainDlg* m_main = nullptr;
    std::vector<std::string> m_opened, m_boxes;
    UrlOpener m_oldOpener;
    OpenErrorBox m_oldBox;
};

TEST_F(AboutDlgTest, ShowsTheVersionAndOpensTheAddressesOfSupportIni)
{
    // The homepage value contains = signs of its own, so it comes back whole only if the line is
    // split at the first one.
    WriteWholeFile(m_env.AppDir() + "support.ini",
                   "[support]\nhomepage=https://home.example/ombrel?x=1&y=2\nmailto=mailto:help@example.org\nversion=Version 4.2 (build 77)\n");
    m_main = new CMainDlg;
    ASSERT_TRUE(m_main->IsOk());
    m_main->Show();
    PumpFor(50);
    EXPECT_TRUE(WithModal<CAboutDlg>(
        [&] {
            // ProcessEvent runs the menu's handler at once and returns after the box has closed;
            // the checks below run in between.
            wxCommandEvent pick(wxEVT_MENU, ID_ABOUT);
            m_main->GetEventHandler()->ProcessEvent(pick);
        },
        [&](CAboutDlg& dlg) {
            EXPECT_EQ(dlg.GetTitle(), "About");
            EXPECT_EQ(dlg.FindWindow(IDC_ABOUT_VERSION)->GetLabel(), "Version 4.2 (build 77)");
            ASSERT_TRUE(dlg.m_homePage && dlg.m_support);
            // The captions stay the template's; the addresses are the file's.
            EXPECT_EQ(dlg.m_homePage->GetLabel(), "HomePage");
            EXPECT_EQ(dlg.m_support->GetLabel(), "Technology support");
            EXPECT_EQ(dlg.m_homePage->GetUrl(), "https://home.example/ombrel?x=1&y=2");
            EXPECT_EQ(dlg.m_homePage->GetTooltipText(), "https://home.example/ombrel?x=1&y=2");
            EXPECT_EQ(dlg.m_support->GetUrl(), "mailto:help@example.org");
            EXPECT_EQ(dlg.m_support->GetTooltipText(), "mailto:help@example.org");
            EXPECT_TRUE(dlg.m_homePage->IsUnderlinedNow());
            EXPECT_TRUE(dlg.m_support->IsUnderlinedNow());

            ClickOn(dlg.m_homePage);
            ClickOn(dlg.m_support);
            // Comparing the whole list proves the order as well as one opening per click.
            EXPECT_EQ(m_opened, (std::vector<std::string>{"https://home.example/ombrel?x=1&y=2", "mailto:help@example.org"}));
            EXPECT_TRUE(dlg.m_homePage->IsVisited());
            ClickButton(dlg, IDC_ABOUT_OK);
        }));
    EXPECT_TRUE(m_boxes.empty());
}

// Clicked with the desktop's opener running for real: a link whose browser runs and fails
// names its address, the browser and how it ended; one that no program on the computer opens
// says which kind of address that is.
TEST_F(AboutDlgTest, AFailingLinkNamesItsAddressAndWhatHappened)
{
    WriteWholeFile(m_env.AppDir() + "support.ini",
                   "[support]\nhomepage=https://home.example/ombrel\nmailto=mailto:help@example.org\n");
    TestBrowser browser(m_env.Root());
    browser.SetFailing(true);
    // Takes the recorder out so that the real opener runs; only the error box is still recorded.
    SetUrlOpener(nullptr);
    EXPECT_TRUE(WithModal<CAboutDlg>([] { CAboutDlg dlg; dlg.ShowModal(); },
                                     [&](CAboutDlg& dlg) {
                                         ClickOn(dlg.m_homePage);
                                         // Leaves the failing browser time to end and its message
                                         // time to be noted before BROWSER changes for the second
                                         // link.
                                         PumpFor(300);
                                         // No browser at all: the one named is not there.
                                         setenv("BROWSER", (m_env.Root() + "/no-such-browser").c_str(), 1);
                                         ClickOn(dlg.m_support);
                                         PumpFor(300);
                                         // A link turns visited only when its address was opened,
                                         // unlike in the test above.
                                         EXPECT_FALSE(dlg.m_homePage->IsVisited());
                                         EXPECT_FALSE(dlg.m_support->IsVisited());
                                         ClickButton(dlg, IDC_ABOUT_OK);
                                     }));
    // The mail address is absent here, as BROWSER no longer named the test browser at the second
    // click.
    EXPECT_EQ(browser.Opened(), "https://home.example/ombrel"); // the opener did try
    EXPECT_EQ(m_boxes, (std::vector<std::string>{
                           "Unable to open hyperlink:\n\nhttps://home.example/ombrel\n\nThe browser " +
                               browser.Program() + " ran and ended with status 1.",
                           "Unable to open hyperlink:\n\nmailto:help@example.org\n\n"
                           "No program on this computer opens mail addresses.",
                       }));
}

TEST_F(AboutDlgTest, WithoutSupportIniTheLinksKeepTheirCaptionsAndOpenNothing)
{
    std::remove((m_env.AppDir() + "support.ini").c_str());
    EXPECT_TRUE(WithModal<CAboutDlg>([] { CAboutDlg dlg; dlg.ShowModal(); },
                                     [&](CAboutDlg& dlg) {
                                         EXPECT_EQ(dlg.FindWindow(IDC_ABOUT_VERSION)->GetLabel(), "");
                                         EXPECT_EQ(dlg.m_homePage->GetLabel(), "HomePage");
                                         EXPECT_EQ(dlg.m_homePage->GetUrl(), "");
                                         EXPECT_EQ(dlg.m_support->GetUrl(), "");
                                         // Escape closes it like OK.
                                         PressKey(dlg, WXK_ESCAPE);
                                     }));
    // Values are cut where a 256-byte buffer cuts them.
    WriteWholeFile(m_env.AppDir() + "support.ini", "[support]\nversion=" + std::string(300, 'v') + "\n");
    // Of 300 characters 255 remain, since the last of the 256 bytes holds the terminating zero.
    EXPECT_EQ(ReadSupportInfo().version, std::string(255, 'v'));
}

TEST_F(AboutDlgTest, Screenshots)
{
    const std::string dir = TestOutputDir("settings-tips-about");
    for (int skin : {0, 1}) {
        CMainApp::ApplySkinIndex(skin);
        if (skin == 0)
            CSkinEngine::Instance().RemoveDialogSkin();
        // Made anew for each skin and shown without a modal loop, so the test itself can take the
        // picture and go on.
        CAboutDlg dlg;
        dlg.Show();
        PumpFor(200);
        EXPECT_TRUE(SaveWindowScreenshot(&dlg, dir + (skin ? "about-skin.png" : "about.png")));
        dlg.Hide();
    }
}

} // namespace
