// The erase disc dialog: the quick-erase question, the start of the erase, the moving bar,
// the end on the erase done message, and a refusal of the kit (the pseudo drive's file cannot
// be blanked).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/gauge.h>

#include "burn/BurningKit.h"
#include "support/GuiTestApp.h"
#include "support/TestEnv.h"
#include "ui/EraseDiscDlg.h"
#include "ui/IconResources.h"
#include "ui/MainApp.h"
#include "ui/SkinEngine.h"
#include "ui/templates/Templates.h"
#include "ModalRun.h"
#include "UiTestUtil.h"

namespace {

// Compared as a whole with the text the dialog passes, so every space, line break and letter
// counts.
const char* const kEntireQuestion =
    "The entire disc will be erased sector by sector,Not\n using QuickErase can take 15 minutes or more.\n\n"
    "            Use entile erase?";

// One message the dialog wanted to show, kept as UTF-8 text so it can be compared with plain
// literals.
struct Box {
    std::string text, caption;
    long style;
};

class EraseDiscDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareUiTest();
        // Stands in for the message box: it records the call and returns at once, so no box blocks
        // the test. Answers are used up from the front, one per message; when none is left the
        // reply is wxOK.
        CEraseDiscDlg::SetMessageHook([this](const wxString& text, const wxString& caption, long style) {
            boxes.push_back({text.utf8_string(), caption.utf8_string(), style});
            int answer = wxOK;
            if (!answers.empty()) {
                answer = answers.front();
                answers.erase(answers.begin());
            }
            return answer;
        });
        // Stands in for the start of the erase: it notes whether a quick one was asked for and
        // returns eraseResult, where 0 means started. Nothing runs afterwards, so a test has to
        // call OnEraseDone itself to end the erase.
        CEraseDiscDlg::SetEraseStarter([this](bool quick) {
            erases.push_back(quick);
            return eraseResult;
        });
    }
    void TearDown() override
    {
        // Both hooks are set on the class and hold a pointer to this fixture, so they have to be
        // cleared before the fixture is destroyed.
        CEraseDiscDlg::SetMessageHook({});
        CEraseDiscDlg::SetEraseStarter({});
        PumpFor(30);
    }

    // Clicks the check box as the user does: it ticks itself, then tells the dialog.
    static void ClickQuick(CEraseDiscDlg& dlg)
    {
        // SetValue changes the tick without sending an event, so the event is built by hand, after
        // the change, as the dialog expects to see the new state.
        dlg.m_checkQuick->SetValue(!dlg.m_checkQuick->GetValue());
        wxCommandEvent ev(wxEVT_CHECKBOX, dlg.m_checkQuick->GetId());
        ev.SetEventObject(dlg.m_checkQuick);
        ev.SetInt(dlg.m_checkQuick->GetValue());
        dlg.m_checkQuick->GetEventHandler()->ProcessEvent(ev);
    }

    // Hands the event straight to the button's handler without using the pointer. It therefore
    // arrives even when the button is disabled, which the check during a running erase relies on.
    static void Click(wxButton* b)
    {
        wxCommandEvent ev(wxEVT_BUTTON, b->GetId());
        ev.SetEventObject(b);
        b->GetEventHandler()->ProcessEvent(ev);
    }

    TestEnv env;
    std::vector<Box> boxes;
    std::vector<int> answers;
    std::vector<bool> erases;
    int eraseResult = 0;
};

TEST_F(EraseDiscDlgTest, UntickingAsksAndNoTicksTheBoxAgain)
{
    CEraseDiscDlg dlg;
    ASSERT_TRUE(dlg.IsOk());
    EXPECT_TRUE(WithModal<CEraseDiscDlg>([&] { EXPECT_EQ(dlg.ShowModal(), wxID_OK); }, [&](CEraseDiscDlg& d) {
        EXPECT_TRUE(d.m_checkQuick->GetValue());
        answers = {wxNO};
        ClickQuick(d);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, kEntireQuestion);
        EXPECT_EQ(boxes[0].caption, "OmbrelDVD");
        // The mask covers the buttons and the icons, so equality with wxYES_NO also shows that the
        // question carries no icon.
        EXPECT_EQ(boxes[0].style & (wxYES_NO | wxICON_EXCLAMATION | wxICON_HAND | wxICON_QUESTION | wxICON_INFORMATION), (long)wxYES_NO);
        // Answering No has to undo the click in both places, the visible tick and the flag that
        // decides the kind of erase.
        EXPECT_TRUE(d.m_checkQuick->GetValue());
        EXPECT_TRUE(d.m_bQuickErase);

        // Ticking asks nothing.
        answers = {wxYES};
        ClickQuick(d);
        EXPECT_FALSE(d.m_bQuickErase);
        ClickQuick(d);
        // Two questions for three clicks: one for the unticking answered No, one for the unticking
        // answered Yes, none for the ticking.
        EXPECT_EQ(boxes.size(), 2u);
        EXPECT_TRUE(d.m_bQuickErase);

        Click(d.m_btnYes);
        // The starter ran once, with the quick flag set.
        EXPECT_EQ(erases, std::vector<bool>{true});
        EXPECT_TRUE(d.IsErasing());
        EXPECT_FALSE(d.m_btnYes->IsEnabled());
        EXPECT_FALSE(d.m_btnNo->IsEnabled());
        EXPECT_FALSE(d.m_checkQuick->IsEnabled());
        // Neither Escape's button nor the close box ends an erase that runs.
        Click(d.m_btnNo);
        // Close without force can be refused by the dialog, which it has to do here: IsModal is
        // still true afterwards.
        d.Close();
        EXPECT_TRUE(d.IsModal());
        // The end of the erase is what finally closes the dialog, with wxID_OK, as the opening
        // lambda checks.
        d.OnEraseDone();
    }));
}

TEST_F(EraseDiscDlgTest, UntickingWithYesStartsAFullEraseAndTheChoiceIsKept)
{
    // The same object is shown twice in this test, because the choice is kept in the dialog object
    // between showings.
    CEraseDiscDlg dlg;
    ASSERT_TRUE(dlg.IsOk());
    EXPECT_TRUE(WithModal<CEraseDiscDlg>([&] { EXPECT_EQ(dlg.ShowModal(), wxID_OK); }, [&](CEraseDiscDlg& d) {
        answers = {wxYES};
        ClickQuick(d);
        EXPECT_FALSE(d.m_checkQuick->GetValue());
        Click(d.m_btnYes);
        EXPECT_EQ(erases, std::vector<bool>{false});
        d.OnEraseDone();
    }));
    // The flag is read after the dialog has closed, so it has to outlast the modal run.
    EXPECT_FALSE(dlg.m_bQuickErase);

    // The next showing keeps the box unticked, starts enabled with the bar at 0.
    EXPECT_TRUE(WithModal<CEraseDiscDlg>([&] { EXPECT_EQ(dlg.ShowModal(), wxID_CANCEL); }, [&](CEraseDiscDlg& d) {
        EXPECT_FALSE(d.m_checkQuick->GetValue());
        EXPECT_TRUE(d.m_btnYes->IsEnabled());
        EXPECT_EQ(d.m_progress->GetValue(), 0);
        Click(d.m_btnNo);
    }));
    EXPECT_EQ(erases.size(), 1u); // "No" started nothing
}

TEST_F(EraseDiscDlgTest, NoClosesWithoutCallingTheKit)
{
    CEraseDiscDlg dlg;
    EXPECT_TRUE(WithModal<CEraseDiscDlg>([&] { EXPECT_EQ(dlg.ShowModal(), wxID_CANCEL); },
                                         [&](CEraseDiscDlg& d) { Click(d.m_btnNo); }));
    EXPECT_TRUE(erases.empty());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(EraseDiscDlgTest, TheBarRisesByTwoAndWrapsAfterFullness)
{
    CEraseDiscDlg dlg;
    // Shown without ShowModal, so the test body itself can step the bar and run the event loop.
    dlg.Show();
    PumpFor(50);
    dlg.m_progress->SetValue(0);
    // Fifty ticks of 2 take the bar from 0 to exactly 100. Full is shown as such; only the next
    // tick goes past it, 102 less 100, and gives 2.
    for (int i = 0; i < 50; ++i)
        dlg.OnTimerTick();
    EXPECT_EQ(dlg.m_progress->GetValue(), 100);
    dlg.OnTimerTick();
    EXPECT_EQ(dlg.m_progress->GetValue(), 2);
    dlg.OnTimerTick();
    EXPECT_EQ(dlg.m_progress->GetValue(), 4);
    // An odd start shows that wrapping subtracts 100 and does not reset to 0: 99 + 2 = 101, which
    // leaves 1.
    dlg.m_progress->SetValue(99);
    dlg.OnTimerTick();
    EXPECT_EQ(dlg.m_progress->GetValue(), 1);

    // While erasing, the timer moves the bar once a second.
    dlg.m_progress->SetValue(0);
    // Starts the erase as the Yes button would; the fixture's starter returns 0, so the dialog
    // goes into its erasing state and the timer runs.
    dlg.OnOK();
    // In 2.3 seconds the timer fires twice, at about 1 and 2 seconds, so the bar stands at 2 x 2 =
    // 4, with some room before the third tick.
    PumpFor(2300);
    EXPECT_EQ(dlg.m_progress->GetValue(), 4);
    dlg.OnEraseDone();
    // Longer than one timer period, so an unchanged bar shows that OnEraseDone has stopped the
    // timer.
    PumpFor(1200);
    EXPECT_EQ(dlg.m_progress->GetValue(), 4);
}

TEST_F(EraseDiscDlgTest, AKitRefusalIsShownAndClosesTheDialog)
{
    // The real kit with a file standing in for the disc: such a "disc" cannot be blanked.
    CEraseDiscDlg::SetEraseStarter({});
    // Only the starter was reset; the message hook of the fixture stays, so the error is still
    // recorded in `boxes` and not shown.
    ASSERT_EQ(BurningKit::Initialize(true), 0);
    // Without the real drives the list holds just the pseudo drive, so the count below is 1 on
    // every machine and entries[0] is sure to be the file.
    BurningKit::SetScanRealDrives(false);
    const std::string disc = env.Root() + "/disc.iso";
    BurningKit::AddPseudoDrive(disc.c_str());
    char entries[BurningKit::kMaxDevices][BurningKit::kDeviceTextSize];
    int count = 0;
    ASSERT_EQ(BurningKit::GetDevices(entries, &count, true), 0);
    ASSERT_EQ(count, 1);
    ASSERT_EQ(BurningKit::SetDevice(entries[0]), 0);

    CEraseDiscDlg dlg;
    // Nothing in the inner lambda closes the dialog: the refusal itself ends it with wxID_CANCEL
    // once the message has been answered. By then the dialog has to be out of its erasing state,
    // with Yes enabled again.
    EXPECT_TRUE(WithModal<CEraseDiscDlg>([&] { EXPECT_EQ(dlg.ShowModal(), wxID_CANCEL); }, [&](CEraseDiscDlg& d) {
        Click(d.m_btnYes);
        EXPECT_FALSE(d.IsErasing());
        EXPECT_TRUE(d.m_btnYes->IsEnabled());
    }));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Erase disc error: The medium cannot be erased.");
    EXPECT_TRUE(boxes[0].style & wxOK);

    BurningKit::DeInitialize();
    BurningKit::AddPseudoDrive("");
    // The kit's settings outlast this test, so scanning is switched back on for those that follow.
    BurningKit::SetScanRealDrives(true);
}

TEST_F(EraseDiscDlgTest, Screenshots)
{
    InstallIconResources();
    CSkinEngine::Instance().Init();
    const std::string dir = TestOutputDir("erase-disc");
    for (int skin : {0, 2}) {
        CMainApp::ApplySkinIndex(skin);
        if (skin == 0)
            CSkinEngine::Instance().RemoveDialogSkin();
        // A new dialog for each skin, made only after the skin has been applied, so that it is
        // built with that look.
        CEraseDiscDlg dlg;
        dlg.Show();
        // A partly filled bar, so the picture shows both its filled and its empty part.
        dlg.m_progress->SetValue(40);
        PumpFor(200);
        EXPECT_TRUE(SaveWindowScreenshot(&dlg, dir + (skin ? "erase-disc-skin.png" : "erase-disc.png")));
        dlg.Hide();
    }
    CSkinEngine::Instance().Exit();
    // A static flag that would otherwise carry the last skin's state into later tests.
    CMainApp::m_bSkinActive = false;
}

} // namespace
