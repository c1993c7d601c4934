// Popup menus in the skin's look: keyboard and mouse tracking, the command that reaches the
// owner, and the main window's context menus while a skin is in force.
#include <gtest/gtest.h>

#include <functional>

#include <wx/dialog.h>
#include <wx/log.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/timer.h>

#include "controls/ScreenPixels.h"
#include "engine/settings/AppSettings.h"
#include "engine/movies/MovieInfo.h"
#include "support/GuiTestApp.h"
#include "support/TestEnv.h"
#include "tests/ui/RealInput.h"
#include "tests/ui/UiTestUtil.h"
#include "ui/IconResources.h"
#include "ui/MainApp.h"
#include "ui/MainDlg.h"
#include "ui/Resource.h"
#include "ui/SkinEngine.h"
#include "ui/SkinPopupMenu.h"

namespace {

// Runs `open`, which shows a popup menu and waits for it; `inside` gets the skinned popup
// while it is open (null when none opened). A popup still open afterwards is cancelled.
bool WithPopup(const std::function<void()>& open, const std::function<void(CSkinPopupMenu*)>& inside)
{
    bool seen = false;
    wxTheApp->CallAfter([&] {
        PumpFor(100);
        CSkinPopupMenu* popup = nullptr;
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* p = dynamic_cast<CSkinPopupMenu*>(w); p && p->IsShown())
                popup = p;
        seen = popup != nullptr;
        inside(popup);
        if (popup && popup->IsModal())
            popup->Cancel();
    });
    open();
    PumpFor(200);
    return seen;
}

// The item is marked on the screen in the menu's highlight colour (over half its area).
bool ShownMarked(CSkinPopupMenu* popup, int index)
{
    const CSkinPopupMenu::Item& item = popup->Items()[index];
    const wxRect r(popup->ClientToScreen(item.rect.GetPosition()), item.rect.GetSize());
    const wxImage shown = GrabScreenImage(r);
    int marked = 0;
    for (int y = 0; y < shown.GetHeight(); ++y)
        for (int x = 0; x < shown.GetWidth(); ++x)
            marked += wxColour(shown.GetRed(x, y), shown.GetGreen(x, y), shown.GetBlue(x, y)) == popup->Look().menuHighlight;
    return marked > r.width * r.height / 2;
}

// A key typed on the keyboard while the menu is open (the pointer stays where it is).
void Key(wxWindow*, int code)
{
    RealKey(code);
}

// The real pointer at a point of the menu (client coordinates): moved there, or a button
// clicked there.
void Mouse(wxWindow* w, wxEventType type, const wxPoint& p)
{
    wxUIActionSimulator sim;
    sim.MouseMove(w->ClientToScreen(p));
    PumpFor(60);
    if (type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_UP)
        sim.MouseClick(wxMOUSE_BTN_LEFT);
    else if (type == wxEVT_RIGHT_UP) {
        sim.MouseDown(wxMOUSE_BTN_RIGHT);
        PumpFor(30);
        sim.MouseUp(wxMOUSE_BTN_RIGHT);
    }
    PumpFor(100);
}

class SkinPopupMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareUiTest();
        CSkinEngine::Instance().Init();
        ASSERT_TRUE(CSkinEngine::Instance().LoadSkin(m_env.AppDir() + "kromo.smf"));
        m_owner = new wxDialog(nullptr, wxID_ANY, "owner", wxPoint(50, 50), wxSize(300, 200));
        m_owner->Bind(wxEVT_MENU, [this](wxCommandEvent& e) { m_commands.push_back(e.GetId()); });
        m_owner->Show();
        m_menu.Append(401, "Alpha");
        m_menu.AppendSeparator();
        m_menu.Append(402, "Bravo");
        m_menu.Enable(402, false);
        m_menu.Append(403, "Charlie");
        wxUIActionSimulator().MouseMove(120, 130);
        PumpFor(100);
    }
    void TearDown() override
    {
        m_owner->Destroy();
        PumpFor(30);
        CSkinEngine::Instance().Exit();
    }
    // The menu opens where the user pressed the right button (the pointer is there).
    void Track() { CSkinEngine::Instance().TrackPopupMenu(&m_menu, 2, 120, 130, m_owner); }

    TestEnv m_env;
    wxDialog* m_owner = nullptr;
    wxMenu m_menu;
    std::vector<int> m_commands;
};

TEST_F(SkinPopupMenuTest, KeyboardSkipsSeparatorsAndDisabledItemsAndChooses)
{
    const SkinLook menuLook = *CSkinEngine::Instance().FindLook("Menu");
    bool checked = false;
    EXPECT_TRUE(WithPopup([&] { Track(); }, [&](CSkinPopupMenu* popup) {
        ASSERT_TRUE(popup);
        checked = true;
        EXPECT_EQ(popup->GetPosition(), wxPoint(120, 130));
        EXPECT_EQ(popup->Look().menuBackground, menuLook.menuBackground);
        EXPECT_EQ(popup->Look().menuHighlight, menuLook.menuHighlight);
        ASSERT_EQ(popup->Items().size(), 4u);
        EXPECT_EQ(popup->Items()[0].text, "Alpha");
        EXPECT_EQ(popup->Items()[1].id, wxID_SEPARATOR);
        EXPECT_FALSE(popup->Items()[2].enabled);
        Key(popup, WXK_DOWN);
        EXPECT_EQ(popup->HotItem(), 0);
        EXPECT_TRUE(ShownMarked(popup, 0));
        Key(popup, WXK_DOWN);
        EXPECT_EQ(popup->HotItem(), 3);
        Key(popup, WXK_DOWN); // wraps round
        EXPECT_EQ(popup->HotItem(), 0);
        Key(popup, WXK_UP);
        EXPECT_EQ(popup->HotItem(), 3);
        PumpFor(50);
        SaveWindowScreenshot(popup, TestOutputDir("main-window") + "popup-kromo.png");
        Key(popup, WXK_RETURN);
        EXPECT_FALSE(popup->IsModal());
    }));
    EXPECT_TRUE(checked);
    EXPECT_EQ(m_commands, (std::vector<int>{403}));
}

TEST_F(SkinPopupMenuTest, EscapeAndClicksElsewhereChooseNothing)
{
    for (int way = 0; way < 2; ++way) {
        WithPopup([&] { Track(); }, [&](CSkinPopupMenu* popup) {
            ASSERT_TRUE(popup);
            if (way == 0)
                Key(popup, WXK_ESCAPE);
            else
                Mouse(popup, wxEVT_LEFT_DOWN, wxPoint(-30, -30));
            EXPECT_FALSE(popup->IsModal()) << way;
        });
    }
    EXPECT_TRUE(m_commands.empty());
}

TEST_F(SkinPopupMenuTest, MouseHoverHighlightsAndReleaseChooses)
{
    WithPopup([&] { Track(); }, [&](CSkinPopupMenu* popup) {
        ASSERT_TRUE(popup);
        const wxPoint alpha = popup->Items()[0].rect.GetPosition() + wxPoint(5, 3);
        const wxPoint bravo = popup->Items()[2].rect.GetPosition() + wxPoint(5, 3);
        Mouse(popup, wxEVT_MOTION, bravo); // disabled: no highlight, no choice
        EXPECT_EQ(popup->HotItem(), -1);
        Mouse(popup, wxEVT_LEFT_UP, bravo);
        EXPECT_TRUE(popup->IsModal());
        Mouse(popup, wxEVT_MOTION, alpha);
        EXPECT_EQ(popup->HotItem(), 0);
        Mouse(popup, wxEVT_RIGHT_UP, alpha);
        EXPECT_FALSE(popup->IsModal());
    });
    EXPECT_EQ(m_commands, (std::vector<int>{401}));
}

// Runs `act`, which makes a skinned popup open somewhere in the program; `inside` gets the popup
// once it is up, and a popup still open afterwards is cancelled. True when one came up; a
// popup that should not come is given waitMs to show that it does not.
bool WhenPopupOpens(const std::function<void()>& act, const std::function<void(CSkinPopupMenu*)>& inside,
                    int waitMs = kDialogWaitMs)
{
    bool seen = false;
    wxTimer watch;
    watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* p = dynamic_cast<CSkinPopupMenu*>(w); p && p->IsShown() && p->IsModal() && !seen) {
                seen = true;
                watch.Stop();
                PumpFor(100);
                inside(p);
                if (p->IsModal())
                    p->Cancel();
                return;
            }
    });
    watch.Start(50);
    act();
    PumpUntil([&] { return seen; }, waitMs);
    watch.Stop();
    return seen;
}

// The main window's context menus go through the skin exactly while a skin is in force.
class MainWindowMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareUiTest();
        InstallIconResources();
        CSkinEngine::Instance().Init();
        m_dlg = new CMainDlg;
        m_dlg->Show();
        for (const char* name : {"a.mpg", "b.mpg", "c.mpg"}) {
            auto* m = new CMovieInfo;
            m->m_strPath = m_env.Root() + "/" + name;
            m->m_dDuration = 60;
            m_dlg->AppendMovieRow(m);
        }
        PumpFor(100);
    }
    void TearDown() override
    {
        m_dlg->Destroy();
        PumpFor(30);
        CSkinEngine::Instance().Exit();
        CMainApp::m_bSkinActive = false;
    }
    void RightClickRow(int row)
    {
        wxListEvent e(wxEVT_LIST_ITEM_RIGHT_CLICK, IDC_MOVIE_LIST);
        e.m_itemIndex = row;
        e.SetEventObject(m_dlg->m_list);
        m_dlg->m_list->GetEventHandler()->ProcessEvent(e);
    }
    void Pick(int command, bool menu)
    {
        wxCommandEvent e(menu ? wxEVT_MENU : wxEVT_BUTTON, command);
        m_dlg->GetEventHandler()->ProcessEvent(e);
    }
    static int IndexOf(CSkinPopupMenu* popup, const char* text)
    {
        for (std::size_t i = 0; i < popup->Items().size(); ++i)
            if (popup->Items()[i].text == text)
                return (int)i;
        return -1;
    }

    wxListCtrl* m_list() const { return m_dlg->m_list; }

    TestEnv m_env;
    CMainDlg* m_dlg = nullptr;
    int m_flags = 0;
};

TEST_F(MainWindowMenuTest, RowMenuIsSkinnedWhileASkinIsChosenAndItsDeleteWorks)
{
    Pick(ID_SKIN_DEVIOR, true);
    ASSERT_TRUE(CMainApp::m_bSkinActive);
    EXPECT_TRUE(WithPopup([&] { RightClickRow(1); }, [&](CSkinPopupMenu* popup) {
        ASSERT_TRUE(popup);
        std::vector<std::string> texts;
        for (auto& item : popup->Items())
            texts.push_back(item.id == wxID_SEPARATOR ? "-" : item.text.utf8_string());
        EXPECT_EQ(texts, (std::vector<std::string>{"Move up", "Move down", "Delete", "-", "Property"}));
        popup->Choose(IndexOf(popup, "Delete"));
    }));
    EXPECT_EQ(m_dlg->m_list->GetItemCount(), 2);
    EXPECT_EQ(m_dlg->m_list->GetItemText(1, 3), "c.mpg");
    EXPECT_EQ(m_dlg->m_list->GetItemText(1, 1), "2");
}

TEST_F(MainWindowMenuTest, SkinAndHelpButtonsOpenTheirMenus)
{
    Pick(ID_SKIN_XPLUS, true);
    EXPECT_TRUE(WithPopup([&] { Pick(IDC_HELP, false); }, [&](CSkinPopupMenu* popup) {
        ASSERT_TRUE(popup);
        EXPECT_EQ(IndexOf(popup, "Help content"), 0);
        EXPECT_EQ(IndexOf(popup, "Tip of the day"), 4);
    }));
    EXPECT_TRUE(WithPopup([&] { Pick(IDC_SKIN, false); }, [&](CSkinPopupMenu* popup) {
        ASSERT_TRUE(popup);
        popup->Choose(IndexOf(popup, "Kromo"));
    }));
    EXPECT_EQ(g_settings.skin, 3);
    EXPECT_EQ(CSkinEngine::Instance().SkinName(), "Kromo");
}

TEST_F(MainWindowMenuTest, RightClickOnTheEmptyPartOfTheListShowsTheRowMenuWhileARowIsSelected)
{
    Pick(ID_SKIN_KROMO, true);
    const wxRect list = m_list()->GetScreenRect();
    const wxPoint empty(list.x + list.width / 2, list.GetBottom() - 12);
    ASSERT_EQ(m_list()->HitTest(m_list()->ScreenToClient(empty), m_flags), wxNOT_FOUND) << "no row down there";
    wxUIActionSimulator sim;
    auto rightClick = [&] {
        sim.MouseMove(empty);
        PumpFor(80);
        sim.MouseClick(wxMOUSE_BTN_RIGHT);
        PumpFor(200);
    };
    // No row selected: no menu.
    EXPECT_FALSE(WhenPopupOpens(rightClick, [](CSkinPopupMenu*) {}, 3000));
    m_list()->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    PumpFor(50);
    EXPECT_TRUE(WhenPopupOpens(rightClick, [&](CSkinPopupMenu* popup) {
        EXPECT_EQ(popup->Items().size(), 5u);
        // Down, Down, Return: "Move down" moves the selected movie.
        Key(popup, WXK_DOWN);
        EXPECT_TRUE(ShownMarked(popup, 0));
        Key(popup, WXK_DOWN);
        EXPECT_TRUE(ShownMarked(popup, 1));
        Key(popup, WXK_RETURN);
        EXPECT_FALSE(popup->IsModal());
    }));
    PumpFor(100);
    EXPECT_EQ(m_list()->GetItemText(2, 3), "b.mpg");
}

TEST_F(MainWindowMenuTest, RightClickWithoutARowShowsNoMenu)
{
    Pick(ID_SKIN_KROMO, true);
    EXPECT_FALSE(WithPopup([&] { RightClickRow(-1); }, [](CSkinPopupMenu*) {}));
}

} // namespace
