// The skin engine: skin files, dialogs skinned as they come into being, windows skinned and
// set plain again, windows kept out of the skin.
#include <gtest/gtest.h>

#include <cstdlib>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>

#include "controls/ScreenPixels.h"
#include "engine/settings/IniFile.h"
#include "support/GuiTestApp.h"
#include "support/TestEnv.h"
#include "tests/ui/UiTestUtil.h"
#include "ui/SkinEngine.h"

namespace {

// Each test gets an engine started with Init() and ended with Exit(). MakeDialog() builds a shown
// sample dialog under whatever skin state the test has set up by then, and Bg() and Fg() read the
// colours its windows ended up with. So the order of LoadSkin(), SetDialogSkin() and MakeDialog()
// inside a test is what the test is about.
class SkinEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareUiTest();
        CSkinEngine::Instance().Init();
    }
    void TearDown() override
    {
        // The dialogs have no parent to delete them, so the fixture does it, and their children go
        // with them. A top-level window is deleted only once the event loop runs, hence the
        // pumping before the engine exits.
        for (wxWindow* w : m_windows)
            w->Destroy();
        PumpFor(50);
        CSkinEngine::Instance().Exit();
    }

    // A dialog with a text, a button and a list, shown so its windows come into being.
    wxDialog* MakeDialog()
    {
        auto* dlg = new wxDialog(nullptr, wxID_ANY, "skin test");
        new wxStaticText(dlg, 11, "text", wxPoint(5, 5));
        new wxButton(dlg, 12, "button", wxPoint(5, 30));
        new wxListCtrl(dlg, 13, wxPoint(5, 60), wxSize(200, 100), wxLC_REPORT);
        dlg->Show();
        PumpFor(100);
        m_windows.push_back(dlg);
        return dlg;
    }

    // Id 0 stands for the dialog itself. Another id must belong to an existing child, because the
    // result of FindWindow() is used directly.
    static wxColour Bg(wxWindow* dlg, int id) { return id ? dlg->FindWindow(id)->GetBackgroundColour() : dlg->GetBackgroundColour(); }
    static wxColour Fg(wxWindow* dlg, int id) { return dlg->FindWindow(id)->GetForegroundColour(); }

    TestEnv m_env;
    std::vector<wxWindow*> m_windows;
};

// The name is joined on as it is, so AppDir() has to end with a slash.
std::string SkinPath(const TestEnv& env, const char* name) { return env.AppDir() + name; }

// The "#", the letter case and spaces around the text do not matter, but exactly six hex digits
// do: "a63d2f" gives 166, 61, 47, while "#FFF" and "#12345G" give a colour that is not Ok.
TEST(SkinColour, ParsesHexColoursAndRefusesTheRest)
{
    struct Case {
        const char* text;
        bool ok;
        unsigned char r, g, b;
    } cases[] = {
        {"#2E323B", true, 0x2E, 0x32, 0x3B}, {"a63d2f", true, 0xA6, 0x3D, 0x2F}, {" #FFFFFF ", true, 255, 255, 255},
        {"#FFF", false, 0, 0, 0},            {"red", false, 0, 0, 0},            {"", false, 0, 0, 0},
        {"#12345G", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        wxColour col = ParseSkinColour(c.text);
        EXPECT_EQ(col.IsOk(), c.ok) << c.text;
        // The zeros in the refused rows are only filler; a colour that is not Ok has no parts to
        // compare.
        if (c.ok) {
            EXPECT_EQ(col, wxColour(c.r, c.g, c.b)) << c.text;
        }
    }
}

TEST_F(SkinEngineTest, TheThreeSkinFilesAreCompleteAndDistinct)
{
    CSkinEngine& skin = CSkinEngine::Instance();
    std::vector<wxColour> backgrounds;
    for (const char* name : {"devior.smf", "x-plus.smf", "kromo.smf"}) {
        ASSERT_TRUE(skin.LoadSkin(SkinPath(m_env, name))) << name;
        const SkinLook* dlg = skin.FindLook("Dialog");
        const SkinLook* menu = skin.FindLook("Menu");
        // Stops the test here, since the checks below go through both pointers.
        ASSERT_TRUE(dlg && menu) << name;
        for (const wxColour* c : {&dlg->background, &dlg->text, &dlg->buttonFace, &dlg->buttonHover, &dlg->buttonText,
                                  &dlg->listBackground, &dlg->listText, &dlg->accent, &dlg->accentText,
                                  &menu->menuBackground, &menu->menuText, &menu->menuHighlight,
                                  &menu->menuHighlightText})
            EXPECT_TRUE(c->IsOk()) << name;
        EXPECT_NE(dlg->background, dlg->text) << name;
        backgrounds.push_back(dlg->background);
    }
    // Being unequal does not carry over from pair to pair, so all three pairs are compared.
    EXPECT_NE(backgrounds[0], backgrounds[1]);
    EXPECT_NE(backgrounds[1], backgrounds[2]);
    EXPECT_NE(backgrounds[0], backgrounds[2]);
}

TEST_F(SkinEngineTest, MissingOrEmptySkinFileLeavesNoSkin)
{
    CSkinEngine& skin = CSkinEngine::Instance();
    // A good skin is loaded first, so that HasSkin() being false below shows that a failed load
    // also drops the skin in force before it.
    ASSERT_TRUE(skin.LoadSkin(SkinPath(m_env, "kromo.smf")));
    EXPECT_FALSE(skin.LoadSkin(m_env.Root() + "/nothing.smf"));
    EXPECT_FALSE(skin.HasSkin());
    // The file exists but holds only an INI comment; without any section it counts as no skin.
    WriteWholeFile(m_env.Root() + "/empty.smf", "; nothing here\n");
    EXPECT_FALSE(skin.LoadSkin(m_env.Root() + "/empty.smf"));

    // With no skin a chosen dialog section gives plain dialogs.
    skin.SetDialogSkin("Dialog");
    wxDialog* dlg = MakeDialog();
    EXPECT_FALSE(skin.IsSkinned(dlg));
}

TEST_F(SkinEngineTest, PartialSkinChangesOnlyTheColoursItNames)
{
    const std::string path = m_env.Root() + "/partial.smf";
    WriteWholeFile(path, "[Skin]\nname=Half\n[Dialog]\nbackground=#102030\n");
    CSkinEngine& skin = CSkinEngine::Instance();
    ASSERT_TRUE(skin.LoadSkin(path));
    EXPECT_EQ(skin.SkinName(), "Half");
    // Made before SetDialogSkin(), this dialog supplies the desktop's own text colour. The file
    // names only a background, so the skinned dialog must show 16, 32, 48 behind that same text
    // colour.
    wxDialog* plain = MakeDialog();
    const wxColour plainText = Fg(plain, 11);
    skin.SetDialogSkin("dialog"); // section names match without regard to case
    wxDialog* dlg = MakeDialog();
    EXPECT_EQ(Bg(dlg, 0), wxColour(0x10, 0x20, 0x30));
    EXPECT_EQ(Fg(dlg, 11), plainText);
}

// Pixels of the window on the screen within `tolerance` of the colour.
int CountOnScreen(wxWindow* w, const wxColour& c, int tolerance = 10)
{
    // Pending drawing has to reach the screen before the picture is taken, or the count would see
    // the old look.
    w->Update();
    PumpFor(80);
    const wxImage img = GrabScreenImage(w->GetScreenRect());
    // All three channels must be near: with the default tolerance a channel of 100 accepts 90 to
    // 110, which also takes in slightly blended edges of letters.
    int n = 0;
    for (int y = 0; y < img.GetHeight(); ++y)
        for (int x = 0; x < img.GetWidth(); ++x)
            if (std::abs(img.GetRed(x, y) - c.Red()) <= tolerance && std::abs(img.GetGreen(x, y) - c.Green()) <= tolerance &&
                std::abs(img.GetBlue(x, y) - c.Blue()) <= tolerance)
                ++n;
    return n;
}

TEST_F(SkinEngineTest, DisabledControlsLookDisabledInEverySkin)
{
    CSkinEngine& skin = CSkinEngine::Instance();
    for (const char* file : {"devior.smf", "x-plus.smf", "kromo.smf"}) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(skin.LoadSkin(SkinPath(m_env, file)));
        skin.SetDialogSkin("Dialog");
        const SkinLook look = *skin.FindLook("Dialog");
        // Dialogs of earlier rounds stay open at this same place until TearDown(), so the pixel
        // counts need the newest one to lie on top.
        auto* dlg = new wxDialog(nullptr, wxID_ANY, "skin test", wxPoint(30, 30), wxSize(300, 120));
        auto* on = new wxButton(dlg, 21, "Refresh", wxPoint(10, 10), wxSize(120, 40));
        auto* off = new wxButton(dlg, 22, "Refresh", wxPoint(150, 10), wxSize(120, 40));
        auto* label = new wxStaticText(dlg, 23, "Background color:", wxPoint(10, 70));
        m_windows.push_back(dlg);
        // Disabled before the dialog is shown, so the skin meets controls that are already
        // disabled; the later Enable() covers a change of state under the skin.
        off->Disable();
        label->Disable();
        dlg->Show();
        PumpFor(150);
        EXPECT_EQ(on->GetForegroundColour(), look.buttonText);
        EXPECT_NE(off->GetForegroundColour(), look.buttonText);
        EXPECT_NE(label->GetForegroundColour(), look.text);
        // On the screen: the enabled caption is drawn in the skin's text colour, the other not.
        EXPECT_GT(CountOnScreen(on, look.buttonText), 10);
        // Zero asks that each pixel of the button differ from the enabled caption colour by more
        // than 10 in at least one channel, so a barely changed shade fails.
        EXPECT_EQ(CountOnScreen(off, look.buttonText), 0);
        // Enabled again, it looks as the skin says.
        off->Enable();
        PumpFor(150);
        EXPECT_EQ(off->GetForegroundColour(), look.buttonText);
        EXPECT_GT(CountOnScreen(off, look.buttonText), 10);
        if (std::string(file) == "kromo.smf") {
            off->Disable();
            PumpFor(150);
            SaveWindowScreenshot(dlg, TestOutputDir("skins") + "disabled-kromo.png");
        }
        // The next round then loads its file with no dialog section chosen.
        skin.RemoveDialogSkin();
    }
}

TEST_F(SkinEngineTest, DialogsCreatedAfterTheDialogSkinTakeItUntilItIsTakenAway)
{
    CSkinEngine& skin = CSkinEngine::Instance();
    ASSERT_TRUE(skin.LoadSkin(SkinPath(m_env, "devior.smf")));
    // A copy, so the comparisons below do not depend on the engine's own look object.
    const SkinLook look = *skin.FindLook("Dialog");
    wxDialog* before = MakeDialog();
    EXPECT_FALSE(skin.IsSkinned(before));

    skin.SetDialogSkin("Dialog");
    wxDialog* dlg = MakeDialog();
    EXPECT_EQ(Bg(dlg, 0), look.background);
    EXPECT_EQ(Fg(dlg, 11), look.text);
    EXPECT_EQ(Bg(dlg, 12), look.buttonFace);
    EXPECT_EQ(Fg(dlg, 12), look.buttonText);
    EXPECT_EQ(Bg(dlg, 13), look.listBackground);
    EXPECT_EQ(Fg(dlg, 13), look.listText);
    // Choosing a dialog skin does not reach back to dialogs that were already there.
    EXPECT_NE(Bg(before, 0), look.background);

    skin.RemoveDialogSkin();
    wxDialog* after = MakeDialog();
    EXPECT_FALSE(skin.IsSkinned(after));
    EXPECT_EQ(Bg(after, 0), Bg(before, 0));
    // The dialog skinned earlier keeps its look.
    EXPECT_EQ(Bg(dlg, 0), look.background);
}

TEST_F(SkinEngineTest, ExistingWindowIsSkinnedAndSetPlainAgain)
{
    CSkinEngine& skin = CSkinEngine::Instance();
    wxDialog* dlg = MakeDialog();
    // Read before any skin is loaded, as the values RemoveWindowSkin() must bring back.
    const wxColour plainBg = Bg(dlg, 0), plainList = Bg(dlg, 13);
    ASSERT_TRUE(skin.LoadSkin(SkinPath(m_env, "x-plus.smf")));
    const SkinLook look = *skin.FindLook("Dialog");

    skin.SetWindowSkin(dlg, "Dialog");
    EXPECT_EQ(Bg(dlg, 0), look.background);
    EXPECT_EQ(Bg(dlg, 13), look.listBackground);

    skin.RemoveWindowSkin(dlg);
    EXPECT_EQ(Bg(dlg, 0), plainBg);
    EXPECT_EQ(Bg(dlg, 13), plainList);
    // Equal colours alone could also come from the default being set explicitly; this shows that
    // no background colour of its own is left on the dialog.
    EXPECT_FALSE(dlg->UseBackgroundColour());

    // Named again, it takes the skin again.
    skin.SetWindowSkin(dlg, "Dialog");
    EXPECT_EQ(Bg(dlg, 0), look.background);
}

TEST_F(SkinEngineTest, WindowKeptOutStaysPlainInsideSkinnedDialogs)
{
    CSkinEngine& skin = CSkinEngine::Instance();
    ASSERT_TRUE(skin.LoadSkin(SkinPath(m_env, "kromo.smf")));
    const SkinLook look = *skin.FindLook("Dialog");
    skin.SetDialogSkin("Dialog");

    // A panel that keeps its own drawing asks to be left alone right after it is set up.
    auto* dlg = new wxDialog(nullptr, wxID_ANY, "kept out");
    auto* own = new wxStaticText(dlg, 21, "own colours", wxPoint(5, 5));
    own->SetForegroundColour(*wxBLUE);
    // The text has not been skinned yet, so this call has nothing to restore and serves to keep it
    // out. Naming its parent later does not bring it back in, unlike a window that is itself named
    // again in SetWindowSkin().
    skin.RemoveWindowSkin(own);
    new wxStaticText(dlg, 22, "skinned", wxPoint(5, 30));
    dlg->Show();
    PumpFor(100);
    m_windows.push_back(dlg);

    EXPECT_EQ(Fg(dlg, 21), *wxBLUE);
    EXPECT_EQ(Fg(dlg, 22), look.text);
    // Re-skinning the whole dialog still leaves it alone.
    skin.SetWindowSkin(dlg, "Dialog");
    EXPECT_EQ(Fg(dlg, 21), *wxBLUE);
    EXPECT_EQ(Bg(dlg, 0), look.background);
}

TEST_F(SkinEngineTest, RestoringKeepsColoursTheWindowHadSetItself)
{
    CSkinEngine& skin = CSkinEngine::Instance();
    auto* dlg = new wxDialog(nullptr, wxID_ANY, "own");
    auto* text = new wxStaticText(dlg, 31, "red", wxPoint(5, 5));
    // Set before the skin and without asking to be kept out, so the skin may cover the red. The
    // check that it is gone matters: without it, a skin that never touched the text would pass the
    // last line too.
    text->SetForegroundColour(*wxRED);
    dlg->Show();
    PumpFor(100);
    m_windows.push_back(dlg);
    ASSERT_TRUE(skin.LoadSkin(SkinPath(m_env, "devior.smf")));
    skin.SetWindowSkin(dlg, "Dialog");
    EXPECT_NE(Fg(dlg, 31), *wxRED);
    skin.RemoveWindowSkin(dlg);
    EXPECT_EQ(Fg(dlg, 31), *wxRED);
}

} // namespace
