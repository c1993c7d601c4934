// Every small dialog ends as the user ends it: its Close, Cancel (or only) button pressed with
// the pointer, and Escape typed on the keyboard, each on the dialog shown modally.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "engine/menu/DVDMenuBuilder.h"
#include "engine/MessageBox.h"
#include "support/GuiTestApp.h"
#include "support/TestEnv.h"
#include "tests/ui/ModalRun.h"
#include "tests/ui/RealInput.h"
#include "tests/ui/UiTestUtil.h"
#include "ui/AboutDlg.h"
#include "ui/DownloadDecoderDlg.h"
#include "ui/EraseDiscDlg.h"
#include "ui/IconResources.h"
#include "ui/MenuSettingsDlgs.h"
#include "ui/Resource.h"
#include "ui/SettingsDlg.h"
#include "ui/SkinEngine.h"
#include "ui/TipOfDay.h"
#include "ui/TipOfDayDlg.h"

namespace {

// One dialog: how it is shown, and the button that ends it.
struct DialogCase {
    // Goes only into the failure trace, so that a failed check names its dialog.
    const char* name;
    // Looked up with FindWindow in the shown dialog, so it has to be the id of one of that
    // dialog's own windows.
    int button;
    // Shows the dialog modally; `inside` runs on it while it is up.
    std::function<bool(const std::function<void(wxDialog&)>& inside)> run;
};

// Binds the dialog class T at compile time for WithModal<T>, then hides it behind wxDialog&, so
// that cases of different classes fit in one array. `open` is copied into the lambda because the
// case outlives this call; `inside` is used only during the run, so a reference is enough.
template <class T>
DialogCase Case(const char* name, int button, std::function<void()> open)
{
    return {name, button, [open](const std::function<void(wxDialog&)>& inside) {
                return WithModal<T>(open, [&](T& dlg) { inside(dlg); });
            }};
}

class DialogEndingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareUiTest();
        InstallIconResources();
        CSkinEngine::Instance().Init();
        SetMessageBoxHandler([](const std::string&) {});
        // The previous builder is kept because m_builder lives only as long as the fixture;
        // TearDown puts the old pointer back before the member is destroyed.
        m_oldBuilder = g_builder;
        g_builder = &m_builder;
    }
    void TearDown() override
    {
        g_builder = m_oldBuilder;
        SetMessageBoxHandler(nullptr);
        CSkinEngine::Instance().Exit();
    }

    TestEnv m_env;
    CDVDMenuBuilder m_builder;
    CDVDMenuBuilder* m_oldBuilder = nullptr;
};

TEST_F(DialogEndingTest, ButtonPressedAndEscapeEndEveryDialog)
{
    CTipOfDay tips;
    const DialogCase cases[] = {
        Case<CSettingsDlg>("Settings", IDC_SET_CANCEL, [] { CSettingsDlg().ShowModal(); }),
        Case<CMenuLayoutDlg>("Menu layout", wxID_CANCEL, [] { CMenuLayoutDlg().ShowModal(); }),
        Case<CMenuBackgroundDlg>("Menu background", wxID_CANCEL, [] { CMenuBackgroundDlg().ShowModal(); }),
        Case<CMenuTextDlg>("Menu text", wxID_CANCEL, [] { CMenuTextDlg().ShowModal(); }),
        Case<CAboutDlg>("About", IDC_ABOUT_OK, [] { CAboutDlg().ShowModal(); }),
        Case<CTipOfDayDlg>("Tip of the day", IDC_TIP_CLOSE, [&] { CTipOfDayDlg(tips).ShowModal(); }),
        Case<CEraseDiscDlg>("Erase disc", IDC_ERASE_NO, [] { CEraseDiscDlg().ShowModal(); }),
        Case<CDownloadDecoderDlg>("Download decoder", IDC_DECODER_OK, [] { CDownloadDecoderDlg().ShowModal(); }),
    };
    // Each case is run twice, and each `open` constructs its dialog anew, so the Escape round does
    // not inherit state from the button round.
    for (const DialogCase& c : cases)
        for (bool byEscape : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (byEscape ? ", Escape" : ", button"));
            EXPECT_TRUE(c.run([&](wxDialog& dlg) {
                if (byEscape) {
                    RealKey(WXK_ESCAPE, &dlg);
                } else {
                    wxWindow* button = dlg.FindWindow(c.button);
                    // ASSERT_TRUE leaves only this lambda, not the test; it keeps a null window
                    // from reaching RealClick.
                    ASSERT_TRUE(button);
                    RealClick(button);
                }
                // Pressed keys and clicks are handled by the event loop, so the loop runs for a
                // moment before the dialog is asked whether it has ended.
                PumpFor(100);
                EXPECT_FALSE(dlg.IsModal());
            }));
        }
}

} // namespace
