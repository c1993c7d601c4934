// Popups opened from inside the modal dialogs that use them, driven with the real pointer and
// keyboard: the palette of the colour buttons in the menu designer's Background and Text
// dialogs, and the skinned popup menus of the main window.
#include <gtest/gtest.h>

#include <memory>

#include "controls/ColorPalettePopup.h"
#include "controls/PaletteColorButton.h"
#include "engine/menu/DVDMenuBuilder.h"
#include "support/GuiTestApp.h"
#include "tests/ui/ModalRun.h"
#include "tests/ui/RealInput.h"
#include "tests/ui/UiTestUtil.h"
#include "ui/IconResources.h"
#include "ui/MenuSettingsDlgs.h"
#include "ui/Resource.h"
#include "ui/SkinEngine.h"

namespace {

class ModalPaletteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareUiTest();
        InstallIconResources();
        CSkinEngine::Instance().Init();
        m_oldBuilder = g_builder;
        m_builder = std::make_unique<CDVDMenuBuilder>();
        g_builder = m_builder.get();
    }
    void TearDown() override
    {
        CSkinEngine::Instance().Exit();
        g_builder = m_oldBuilder;
    }

    // Opens the popup of the button with the pointer, picks the cell (column, row) with the
    // pointer; the popup is closed afterwards.
    static void PickCell(CPaletteColorButton* button, int column, int row)
    {
        RealClick(button);
        CColorPalettePopup* popup = button->GetPopup();
        ASSERT_TRUE(popup && button->IsPaletteOpen()) << "the palette did not open";
        const wxRect outer = popup->GetScreenRect();
        wxUIActionSimulator sim;
        // Over the grid first, so the hover is seen moving, then onto the cell.
        sim.MouseMove(outer.x + 15, outer.y + 15);
        PumpFor(80);
        RealClickAt(wxPoint(outer.x + 10 * column + 5, outer.y + 10 * row + 5));
        PumpFor(100);
        EXPECT_FALSE(button->IsPaletteOpen()) << "the click on a cell closes the palette";
    }

    std::unique_ptr<CDVDMenuBuilder> m_builder;
    CDVDMenuBuilder* m_oldBuilder = nullptr;
};

TEST_F(ModalPaletteTest, BackgroundDialogTakesAPickedCellAndAnswersItsCancelButtonAfterwards)
{
    g_builder->m_crBackground = RGB(200, 30, 30);
    bool ended = false;
    EXPECT_TRUE(WithModal<CMenuBackgroundDlg>(
        [&] {
            CMenuBackgroundDlg dlg;
            ASSERT_TRUE(dlg.IsOk());
            dlg.ShowModal();
            ended = true;
        },
        [&](CMenuBackgroundDlg& dlg) {
            PickCell(dlg.m_btnColor, 6, 5);
            EXPECT_EQ(dlg.m_btnColor->GetColor(), RGB(0, 255, 255));
            // The more-colours button of the popup opens the colour dialog.
            int asked = 0;
            auto old = CPaletteColorButton::SetColorDialogRunner([&](wxWindow*, COLORREF& c) {
                ++asked;
                c = RGB(9, 99, 199);
                return true;
            });
            RealClick(dlg.m_btnColor);
            ASSERT_TRUE(dlg.m_btnColor->GetPopup());
            RealClick(dlg.m_btnColor->GetPopup()->GetMoreButton());
            PumpFor(150);
            CPaletteColorButton::SetColorDialogRunner(old);
            EXPECT_EQ(asked, 1);
            EXPECT_EQ(dlg.m_btnColor->GetColor(), RGB(9, 99, 199));
            EXPECT_FALSE(dlg.m_btnColor->IsPaletteOpen());
            // The program still answers: the pointer presses Cancel and the dialog ends.
            RealClick(dlg.FindWindow(wxID_CANCEL));
            PumpFor(100);
            EXPECT_FALSE(dlg.IsModal()) << "Cancel did not end the dialog after the palette";
        }));
    EXPECT_TRUE(ended);
    EXPECT_EQ(g_builder->m_crBackground, RGB(200, 30, 30)) << "Cancel stores nothing";
}

TEST_F(ModalPaletteTest, TextDialogShadowColoursGoIntoTheBuilderAndEscapeEndsTheDialog)
{
    g_builder->m_crHeaderShadow = RGB(1, 2, 3);
    g_builder->m_crFooterShadow = RGB(4, 5, 6);
    EXPECT_TRUE(WithModal<CMenuTextDlg>(
        [&] {
            CMenuTextDlg dlg;
            ASSERT_TRUE(dlg.IsOk());
            dlg.ShowModal();
        },
        [&](CMenuTextDlg& dlg) {
            PickCell(dynamic_cast<CPaletteColorButton*>(dlg.FindWindow(IDC_HEADER_SHADOW_COLOR)), 7, 0);
            PickCell(dynamic_cast<CPaletteColorButton*>(dlg.FindWindow(IDC_FOOTER_SHADOW_COLOR)), 18, 11);
            PumpFor(100);
            EXPECT_EQ(g_builder->m_crHeaderShadow, RGB(51, 0, 0));
            EXPECT_EQ(g_builder->m_crFooterShadow, RGB(255, 255, 255));
            RealKey(WXK_ESCAPE, &dlg);
            EXPECT_FALSE(dlg.IsModal()) << "Escape did not end the dialog after the palette";
        }));
}

} // namespace
