// The template builder: geometry from dialog units, tab order, styles, factories by id.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include "support/GuiTestApp.h"
#include "ui/DialogTemplate.h"
#include "ui/EdgeText.h"
#include "tests/ui/UiTestUtil.h"
#include "ui/MenuTemplate.h"

#include <wx/menu.h>

namespace {

using K = TemplateKind;

// Each row gives kind, id, text, x, y, width, height and style, with the geometry in dialog units.
// The order matters: the tests expect the child windows in the order of these rows. The tests also
// repeat some ids and numbers, so a changed row has to be changed there too.
const ControlTemplate kRows[] = {
    {K::PushButton, 501, "First", 7, 2, 44, 14, TS::TabStop},
    {K::EtchedHorz, -1, "", 3, 20, 100, 1, 0},
    {K::Static, 502, "Label", 7, 24, 60, 10, TS::StaticEdge},
    {K::ListView, 503, "", 7, 36, 120, 60, TS::Report | TS::SingleSel | TS::TabStop},
    {K::OwnerDrawButton, 504, "Drawn", 130, 36, 16, 17, TS::TabStop},
    {K::Custom, 505, "", 130, 60, 10, 16, TS::TabStop},
    {K::PushButton, 506, "Off", 130, 80, 30, 14, TS::Disabled},
    {K::PushButton, 507, "Gone", 130, 96, 30, 14, TS::Hidden},
};
// The size 180 x 120 is that of the client area in dialog units. The row count is computed from
// the array, so added rows are picked up by themselves.
const DialogTemplate kTemplate = {900, "Template test", 180, 120, "MS Sans Serif", 8,
                                  TDS::Caption | TDS::SysMenu, kRows, sizeof(kRows) / sizeof(kRows[0])};

class DialogTemplateTest : public ::testing::Test {
protected:
    void SetUp() override { PrepareUiTest(); }
    void TearDown() override
    {
        // Null if a test ended before making its dialog. Destroy defers the deletion to the event
        // loop, which is why the loop is run afterwards.
        if (m_dlg)
            m_dlg->Destroy();
        PumpFor(30);
    }
    wxDialog* m_dlg = nullptr;
};

TEST_F(DialogTemplateTest, ControlsGetTheirIdsGeometryAndTabOrder)
{
    // The default constructor makes no window yet; CreateTemplateDialog does that, and it has to
    // come first because the controls need a parent and its font.
    m_dlg = new wxDialog;
    ASSERT_TRUE(CreateTemplateDialog(m_dlg, nullptr, kTemplate));
    CreateTemplateControls(m_dlg, kTemplate);
    EXPECT_EQ(m_dlg->GetTitle(), "Template test");
    // The client size is compared, not the outer one, so the caption and frame come on top of the
    // template's size.
    EXPECT_EQ(m_dlg->GetClientSize(), m_dlg->ConvertDialogToPixels(wxSize(180, 120)));

    // Dialog units scale with the font: 4 horizontal and 8 vertical units per character cell.
    const wxSize perChar = m_dlg->ConvertDialogToPixels(wxSize(4, 8));
    EXPECT_GT(perChar.x, 3);
    EXPECT_GT(perChar.y, 8);

    // wxWidgets keeps children in the order they were created, which is also the default tab
    // order, so walking this list beside the rows checks both.
    const wxWindowList& children = m_dlg->GetChildren();
    ASSERT_EQ(children.size(), std::size(kRows));
    std::size_t i = 0;
    for (wxWindow* w : children) {
        const ControlTemplate& row = kRows[i++];
        // The etched line has id -1, for which wxWidgets picks an id of its own; only its geometry
        // can be compared.
        if (row.id >= 0) {
            EXPECT_EQ(w->GetId(), row.id);
        }
        EXPECT_EQ(w->GetRect(), DialogRectToPixels(m_dlg, row.x, row.y, row.cx, row.cy)) << row.id;
    }
    EXPECT_EQ(dynamic_cast<wxButton*>(m_dlg->FindWindow(501))->GetLabel(), "First");
    auto* edged = dynamic_cast<CEdgeText*>(m_dlg->FindWindow(502));
    ASSERT_TRUE(edged);
    EXPECT_EQ(edged->GetLabel(), "Label");
    EXPECT_EQ(edged->GetShownText(), "Label");
    // A text longer than its edge ends in an ellipsis rather than wrapping out of sight.
    edged->SetLabel("A much longer status text than sixty dialog units can hold");
    // The label stays complete while only the shown text is shortened, so code that reads the
    // label back still gets the full text.
    EXPECT_EQ(edged->GetLabel(), "A much longer status text than sixty dialog units can hold");
    EXPECT_TRUE(edged->GetShownText().EndsWith(wxString::FromUTF8("\u2026")) || edged->GetShownText().EndsWith("..."))
        << edged->GetShownText();
    EXPECT_TRUE(dynamic_cast<wxListCtrl*>(m_dlg->FindWindow(503))->InReportView());
    EXPECT_TRUE(m_dlg->FindWindow(503)->HasFlag(wxLC_SINGLE_SEL));
    EXPECT_FALSE(m_dlg->FindWindow(506)->IsEnabled());
    EXPECT_FALSE(m_dlg->FindWindow(507)->IsShown());
    // A program control that nobody bound keeps its id, out of sight.
    EXPECT_FALSE(m_dlg->FindWindow(505)->IsShown());
}

TEST_F(DialogTemplateTest, NeighbouringControlsMeetWithoutGaps)
{
    m_dlg = new wxDialog;
    ASSERT_TRUE(CreateTemplateDialog(m_dlg, nullptr, kTemplate));
    // Two rows that touch in dialog units touch in pixels, whatever the rounding.
    for (int x = 0; x < 40; ++x) {
        // The two areas share the corner (x + 7, 8). Converting position and size separately could
        // leave a gap: at 1.75 pixels per unit, rounded down, x = 1 and width 7 give 1 + 12 = 13,
        // while the neighbour at 8 starts at 14.
        const wxRect a = DialogRectToPixels(m_dlg, x, 3, 7, 5);
        const wxRect b = DialogRectToPixels(m_dlg, x + 7, 8, 9, 5);
        // GetRight and GetBottom name the last pixel inside the rectangle, hence the 1 added
        // before comparing with the neighbour's first pixel.
        EXPECT_EQ(a.GetRight() + 1, b.GetLeft()) << x;
        EXPECT_EQ(a.GetBottom() + 1, b.GetTop()) << x;
    }
}

TEST_F(DialogTemplateTest, FactoriesMakeTheControlsTheyAreBoundTo)
{
    m_dlg = new wxDialog;
    ASSERT_TRUE(CreateTemplateDialog(m_dlg, nullptr, kTemplate));
    std::vector<int> made;
    ControlFactories f;
    // The factories are bound by id, here to the owner-drawn and the custom row; the rows without
    // one are still made by the builder itself.
    for (int id : {504, 505})
        f[id] = [&made](wxWindow* parent, const ControlTemplate& row, const wxPoint& pos, const wxSize& size) -> wxWindow* {
            made.push_back(row.id);
            // Ignores the geometry on purpose: the template still places it.
            return new wxStaticText(parent, row.id, wxString::FromUTF8(row.text) + "!");
        };
    CreateTemplateControls(m_dlg, kTemplate, f);
    // Each factory ran exactly once, and in the order of the rows.
    EXPECT_EQ(made, (std::vector<int>{504, 505}));
    auto* drawn = dynamic_cast<wxStaticText*>(m_dlg->FindWindow(504));
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->GetLabel(), "Drawn!");
    // The factory passed on neither position nor size, so this rectangle can only come from the
    // builder placing the window afterwards.
    EXPECT_EQ(drawn->GetRect(), DialogRectToPixels(m_dlg, 130, 36, 16, 17));
    EXPECT_TRUE(m_dlg->FindWindow(505)->IsShown()); // a bound control is the dialog's to show
}

TEST(MenuTemplate, ItemsAndSeparatorsInOrder)
{
    const MenuItemTemplate items[] = {{301, "One"}, {0, nullptr}, {32784, "Two"}};
    // The menu is attached to no window or menu bar, so nobody else deletes it and the unique_ptr
    // has to. The entry with id 0 and no text becomes the separator.
    std::unique_ptr<wxMenu> menu(CreateTemplateMenu({7, items, 3}));
    ASSERT_EQ(menu->GetMenuItemCount(), 3u);
    EXPECT_EQ(menu->FindItemByPosition(0)->GetId(), 301);
    EXPECT_EQ(menu->FindItemByPosition(0)->GetItemLabelText(), "One");
    EXPECT_TRUE(menu->FindItemByPosition(1)->IsSeparator());
    EXPECT_EQ(menu->FindItemByPosition(2)->GetItemLabelText(), "Two");
    // Command ids above 32767 are kept as they are.
    EXPECT_EQ(menu->FindItemByPosition(2)->GetId(), 32784);
    // Finding the item by its id needs the id unchanged: cut to a signed 16-bit number, 32784
    // would have become -32752.
    EXPECT_EQ(menu->FindItem(32784), menu->FindItemByPosition(2));
}

} // namespace
