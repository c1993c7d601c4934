// The main window: template, list rows and their commands, size text and gauge, thumbnails,
// skins, help and support links.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <wx/log.h>
#include <wx/timer.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

#include <wx/dialog.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpdlg.h>
#include <wx/html/helpwnd.h>
#include <wx/html/htmlwin.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>

#include "controls/DiscTimeGauge.h"
#include "controls/ImageButton.h"
#include "controls/LinkStatic.h"
#include "controls/ScreenPixels.h"
#include "engine/settings/AppSettings.h"
#include "engine/menu/DVDMenuBuilder.h"
#include "engine/movies/MovieInfo.h"
#include "engine/Utilities.h"
#include "support/GuiTestApp.h"
#include "support/TestEnv.h"
#include "support/LoggedErrors.h"
#include "support/TestBrowser.h"
#include "tests/ui/RealInput.h"
#include "tests/ui/UiTestUtil.h"
#include "ui/IconResources.h"
#include "ui/MainApp.h"
#include "ui/MainDlg.h"
#include "ui/MenuStyleNames.h"
#include "ui/Resource.h"
#include "ui/SkinEngine.h"
#include "ui/templates/Templates.h"

namespace {

// A picture that looks like a small movie frame: sky, hills and a sun, tinted per movie.
ThumbnailImage MakeThumbnail(int tint)
{
    // The picture is one run of bytes, row after row, with red, green and blue for each pixel, so
    // pixel (x, y) starts at (y * kWidth + x) * 3. The same tint gives the same bytes again, which
    // lets tests compare pictures byte for byte.
    ThumbnailImage img;
    for (int y = 0; y < ThumbnailImage::kHeight; ++y)
        for (int x = 0; x < ThumbnailImage::kWidth; ++x) {
            unsigned char* p = &img.rgb[(y * ThumbnailImage::kWidth + x) * 3];
            // The skyline is a sine wave around row 38 that stays between rows 32 and 44; the tint
            // shifts it sideways.
            const int hill = 38 + (int)(6 * std::sin((x + tint * 17) / 9.0));
            // The remainder is taken of the whole sum, so the sun stays within columns 0 to 69:
            // tint 1 puts it at 35, tint 4 at 80 % 70 = 10. Its radius is just under 7 pixels
            // around row 16, which keeps it clear of the skyline.
            const int dx = x - (20 + tint * 15) % 70, dy = y - 16;
            if (dx * dx + dy * dy < 49) {
                p[0] = 255, p[1] = 214, p[2] = 90;
            } else if (y < hill) {
                // The sky's red repeats after three tints (60, 100, 140), so two pictures can
                // share a sky and differ only in their sun and ground.
                p[0] = (unsigned char)(60 + tint * 40 % 120), p[1] = (unsigned char)(120 + y), p[2] = 220;
            } else {
                p[0] = (unsigned char)(40 + tint * 25 % 80), p[1] = (unsigned char)(150 - (y - hill) * 2), p[2] = 60;
            }
        }
    return img;
}

// The keyboard focus is on the window or on one of its parts.
bool FocusIsIn(const wxWindow* window)
{
    // Climbs from the focused window through its parents. A list control may give the focus to an
    // inner window that draws its rows, so comparing the focused window with the list itself would
    // not be enough. With no focus in this program the loop does not run and the answer is false.
    for (const wxWindow* w = wxWindow::FindFocus(); w; w = w->GetParent())
        if (w == window)
            return true;
    return false;
}

// Each test calls Open itself instead of finding the dialog ready, so that it can first set
// g_settings or write support.ini. The helpers below Open use m_dlg without a check and must not
// be called before it; Movie is the exception, as it needs only the test folder.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareUiTest();
        InstallIconResources();
        CSkinEngine::Instance().Init();
        // Addresses are written down here instead of reaching the desktop. The function holds a
        // pointer to this fixture, so TearDown has to put the former opener back before the
        // fixture goes. That also undoes a test's own SetUrlOpener(nullptr).
        m_oldOpener = SetUrlOpener([this](const wxString& address, int show) {
            m_opened.push_back(address.utf8_string());
            return 33;
        });
    }
    void TearDown() override
    {
        // Destroy only schedules a top-level window for deletion; the pumping after it lets that
        // happen while the skin engine still runs. The pointer is null if a test never opened the
        // dialog or has already destroyed it.
        if (m_dlg)
            m_dlg->Destroy();
        PumpFor(50);
        SetUrlOpener(m_oldOpener);
        CSkinEngine::Instance().Exit();
        // This flag is static and would carry a skin chosen by one test over into the next.
        CMainApp::m_bSkinActive = false;
    }

    CMainDlg& Open()
    {
        // Made on the heap because Destroy deletes the window later. Only the last dialog is
        // remembered, so a test that opens a second one must first destroy the first and clear
        // m_dlg.
        m_dlg = new CMainDlg;
        EXPECT_TRUE(m_dlg->IsOk());
        m_dlg->Show();
        PumpFor(150);
        return *m_dlg;
    }

    // A movie record as Add makes it; the file is created with `bytes` bytes (sparse) unless
    // negative, which leaves it missing.
    CMovieInfo* Movie(const std::string& name, double seconds, long long bytes = 1 << 20)
    {
        auto* m = new CMovieInfo;
        m->m_strPath = m_env.Root() + "/" + name;
        // The title is the name without its last extension, "one.mpg" giving "one"; a name without
        // a dot is kept whole, since rfind then returns npos. The list's title column shows the
        // file name instead, so tests expect "one.mpg" there.
        m->m_strTitle = name.substr(0, name.rfind('.'));
        m->m_dDuration = seconds;
        // Zero still creates an empty file. The default of 1 << 20 bytes makes each ordinary row
        // count as exactly 1.00 MB in the size text.
        if (bytes >= 0) {
            EXPECT_EQ(RunShell("truncate -s " + std::to_string(bytes) + " " + ShellQuoteForTest(m->m_strPath)), 0);
        }
        return m;
    }

    void AddRows(std::initializer_list<std::pair<const char*, double>> rows)
    {
        // The thumbnail is added before the row, because the record must already carry its image
        // index when the row is made. In a fresh dialog the tint, the image index and the row
        // number are the same: 0, 1, 2 and so on.
        for (auto [name, seconds] : rows) {
            CMovieInfo* m = Movie(name, seconds);
            m->m_nImageIndex = m_dlg->AddThumbnail(MakeThumbnail(m_dlg->m_list->GetItemCount()));
            m_dlg->AppendMovieRow(m);
        }
        // Gauge and size text are brought up to date once, after the last row. Tests that call
        // AppendMovieRow directly have to do this themselves.
        m_dlg->UpdateGauge();
        m_dlg->UpdateSizeText();
    }

    // Column 0 is empty and has no width; 1 holds the track number, 2 the preview, 3 the file name
    // and 4 the length as hh:mm:ss.
    std::string Cell(int row, int col) const { return m_dlg->m_list->GetItemText(row, col).utf8_string(); }
    std::vector<std::string> Column(int col) const
    {
        std::vector<std::string> out;
        for (int r = 0; r < m_dlg->m_list->GetItemCount(); ++r)
            out.push_back(Cell(r, col));
        return out;
    }
    void Select(int row) { m_dlg->m_list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED); }
    // Hands the event straight to the dialog, so the handler has finished when ProcessEvent
    // returns; the short pumping is for what it left queued, such as repainting. A button event
    // also names its button as the source, as a click would. No pointer is involved, so a button's
    // enabled state is not tested this way.
    void Command(int id, bool isButton)
    {
        wxCommandEvent e(isButton ? wxEVT_BUTTON : wxEVT_MENU, id);
        if (isButton)
            e.SetEventObject(m_dlg->FindWindow(id));
        m_dlg->GetEventHandler()->ProcessEvent(e);
        PumpFor(30);
    }
    std::string StatusText(int id) const
    {
        return m_dlg->FindWindow(id)->GetLabel().utf8_string();
    }

    TestEnv m_env;
    CMainDlg* m_dlg = nullptr;
    std::vector<std::string> m_opened;
    UrlOpener m_oldOpener;
};

TEST_F(MainWindowTest, OpensWithTheTemplateColumnsTextsAndSharedPointers)
{
    // Set before Open, because the menu style text checked below is written while the dialog is
    // being made.
    g_settings.layout = 0;
    CMainDlg& dlg = Open();
    EXPECT_EQ(dlg.GetTitle(), "OmbrelDVD Burner ");
    EXPECT_EQ(dlg.GetClientSize(), dlg.ConvertDialogToPixels(wxSize(404, 293)));

    // Every template control in tab order, where the template puts it.
    const wxWindowList& children = dlg.GetChildren();
    // The dialog may have more children than the template has rows, but not fewer, or the iterator
    // below would run past the end. The walk relies on the template's controls having been created
    // first and in the template's order.
    ASSERT_GE(children.size(), g_tmplMainDialog.count);
    auto it = children.begin();
    for (std::size_t i = 0; i < g_tmplMainDialog.count; ++i, ++it) {
        const ControlTemplate& row = g_tmplMainDialog.controls[i];
        // A row with a negative id has no fixed id to compare; its place is still checked.
        if (row.id >= 0) {
            EXPECT_EQ((*it)->GetId(), row.id) << i;
        }
        EXPECT_EQ((*it)->GetRect(), DialogRectToPixels(&dlg, row.x, row.y, row.cx, row.cy)) << row.id;
    }
    for (int id : {IDC_ADD, IDC_MENU, IDC_BURN, IDC_SETTING, IDC_SKIN, IDC_HELP, IDC_HOME, IDC_MOVE_UP, IDC_MOVE_DOWN,
                   IDC_DELETE, IDC_PROPERTY})
        EXPECT_TRUE(dynamic_cast<CImageButton*>(dlg.FindWindow(id))) << id;
    EXPECT_TRUE(dynamic_cast<CDiscTimeGauge*>(dlg.FindWindow(IDC_GAUGE)));
    EXPECT_FALSE(dlg.FindWindow(IDC_GAUGE)->IsEnabled());
    EXPECT_EQ(dynamic_cast<CImageButton*>(dlg.FindWindow(IDC_ADD))->GetLabel(), "Add");
    EXPECT_EQ(wxWindow::FindFocus(), dlg.FindWindow(IDC_ADD));

    wxListCtrl* list = dlg.m_list;
    ASSERT_EQ(list->GetColumnCount(), 5);
    const char* headings[] = {"", "  Track", "  Preview ", "  Title ", "  Track length "};
    const int widths[] = {0, 50, 110, 240, 110};
    for (int c = 0; c < 5; ++c) {
        wxListItem col;
        col.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_WIDTH);
        list->GetColumn(c, col);
        EXPECT_EQ(col.GetText().utf8_string(), headings[c]);
        EXPECT_EQ(col.GetWidth(), widths[c]);
    }
    EXPECT_TRUE(list->HasFlag(wxLC_SINGLE_SEL));
    EXPECT_EQ(list->GetImageList(wxIMAGE_LIST_SMALL)->GetSize(), wxSize(80, 60));

    EXPECT_EQ(StatusText(IDC_MENU_STYLE), "Menu Style - 6 Thumbnail");
    // This is the text before any size has been counted. Once UpdateSizeText has run, the number
    // has two decimals and a space follows the unit, as in "0.00 MB ".
    EXPECT_EQ(StatusText(IDC_MOVIES_SIZE), "Movie files size - 0 MB");
    EXPECT_EQ(StatusText(IDC_TEMP_DIR), "Temporary directory: " + m_env.TempPath());

    // The cast turns the rows object into its base type first, so that both sides are pointers to
    // the same CMovieListView part.
    EXPECT_EQ(g_movieList, static_cast<const CMovieListView*>(&m_dlg->GetRows()));
    EXPECT_EQ(g_thumbnails, &dlg.m_thumbnails);
    ASSERT_TRUE(g_builder);
    EXPECT_EQ(g_builder->m_strHeader, CDVDMenuBuilder().m_strHeader);

    // Toolbar icons over their captions, side buttons with tips.
    auto* add = dynamic_cast<CImageButton*>(dlg.FindWindow(IDC_ADD));
    EXPECT_EQ(add->GetAlign(), 1);
    EXPECT_TRUE(add->IsTransparentMode());
    EXPECT_EQ(add->GetIcon(0).GetSize(), wxSize(48, 48));
    auto* del = dynamic_cast<CImageButton*>(dlg.FindWindow(IDC_DELETE));
    EXPECT_EQ(del->GetIcon(0).GetSize(), wxSize(16, 16));
    EXPECT_EQ(del->GetTooltipText(), "Remove selected item ");
    EXPECT_EQ(dynamic_cast<CImageButton*>(dlg.FindWindow(IDC_MOVE_UP))->GetTooltipText(),
              "Move selected item to previous position");
}

// Tab through the toolbar shows where the keyboard is: the button left shows its focus mark no
// more, the next one shows it, and the state of both says so.
TEST_F(MainWindowTest, TabMovesAVisibleFocusMarkAlongTheToolbar)
{
    CMainDlg& dlg = Open();
    auto* add = dynamic_cast<CImageButton*>(dlg.FindWindow(IDC_ADD));
    auto* menu = dynamic_cast<CImageButton*>(dlg.FindWindow(IDC_MENU));
    ASSERT_TRUE(add && menu);
    ASSERT_TRUE(add->IsFocused());
    // Both buttons are grabbed while Add has the focus, so each has a picture from before the key
    // to be compared with the one after it.
    const wxImage addBefore = GrabScreenImage(add->GetScreenRect()), menuBefore = GrabScreenImage(menu->GetScreenRect());
    RealKey(WXK_TAB, &dlg);
    ASSERT_EQ(wxWindow::FindFocus(), menu);
    EXPECT_FALSE(add->IsFocused());
    EXPECT_TRUE(menu->IsFocused());
    auto same = [](const wxImage& a, const wxImage& b) {
        // The sizes are compared first because std::equal reads as many bytes from the second
        // picture as the first one has: width times height times three.
        return a.GetSize() == b.GetSize() && std::equal(a.GetData(), a.GetData() + a.GetWidth() * a.GetHeight() * 3, b.GetData());
    };
    EXPECT_FALSE(same(addBefore, GrabScreenImage(add->GetScreenRect())));
    EXPECT_FALSE(same(menuBefore, GrabScreenImage(menu->GetScreenRect())));
    // Back again with Shift+Tab: the first button looks as it did.
    wxUIActionSimulator sim;
    sim.Char(WXK_TAB, wxMOD_SHIFT);
    PumpFor(150);
    EXPECT_EQ(wxWindow::FindFocus(), add);
    EXPECT_TRUE(same(addBefore, GrabScreenImage(add->GetScreenRect())));
}

TEST_F(MainWindowTest, StyleNameOfEveryLayoutValue)
{
    // The settings reader puts a damaged layout back to the default; a value set in memory
    // outside the three styles names the default style too.
    const std::pair<int, const char*> cases[] = {
        {0, "6 Thumbnail"}, {1, "8 Thumbnail"}, {2, "12 Thumbnail"}, {3, "12 Thumbnail"}, {-1, "12 Thumbnail"}, {99, "12 Thumbnail"},
    };
    for (auto [layout, name] : cases)
        EXPECT_EQ(MenuStyleName(layout).utf8_string(), name) << layout;
    g_settings.layout = 7;
    Open();
    EXPECT_EQ(StatusText(IDC_MENU_STYLE), "Menu Style - 12 Thumbnail");
}

TEST_F(MainWindowTest, DeletingTheMiddleRowRenumbersTheRest)
{
    // The side button and the row menu's command must do the same, so the whole test runs once for
    // each, with a new dialog and new rows.
    for (int id : {IDC_DELETE, ID_DELETE}) {
        SCOPED_TRACE(id);
        Open();
        AddRows({{"one.mpg", 60}, {"two.mpg", 120}, {"three.avi", 30}});
        EXPECT_EQ(Column(1), (std::vector<std::string>{"1", "2", "3"}));
        Select(1);
        Command(id, id == IDC_DELETE);
        EXPECT_EQ(Column(1), (std::vector<std::string>{"1", "2"}));
        EXPECT_EQ(Column(3), (std::vector<std::string>{"one.mpg", "three.avi"}));
        EXPECT_EQ(m_dlg->GetSelectedRow(), -1);
        EXPECT_DOUBLE_EQ(m_dlg->m_dTotalSeconds, 90);
        // The remaining 60 + 30 = 90 seconds fill three quarters of one tick step. The
        // multiplication has to come first: 90 / 120 alone is 0 in whole numbers.
        EXPECT_EQ(m_dlg->m_gauge->GetFillEnd(), m_dlg->m_gauge->TickStep(m_dlg->m_gauge->GetClientSize().x) * 90 / 120);
        ASSERT_EQ(g_movieList->GetItemCount(), 2);
        EXPECT_EQ(GetFileNamePart(g_movieList->GetMovie(1)->m_strPath), "three.avi");
        // The shared list has shrunk with the rows, so index 2, valid before the deletion, now
        // gives null.
        EXPECT_EQ(g_movieList->GetMovie(2), nullptr);
        // Images stay where they are, so the remaining records keep theirs.
        EXPECT_EQ(g_thumbnails->GetCount(), 3);
        EXPECT_EQ(g_movieList->GetMovie(1)->m_nImageIndex, 2);
        // Clearing the pointer keeps TearDown from destroying the same dialog again and leaves the
        // next pass free to call Open.
        m_dlg->Destroy();
        m_dlg = nullptr;
        PumpFor(30);
    }
}

TEST_F(MainWindowTest, DeleteWithoutSelectionDoesNothing)
{
    Open();
    AddRows({{"a.mpg", 10}, {"b.mpg", 20}});
    Command(IDC_DELETE, true);
    EXPECT_EQ(m_dlg->m_list->GetItemCount(), 2);
    EXPECT_DOUBLE_EQ(m_dlg->m_dTotalSeconds, 30);
}

TEST_F(MainWindowTest, DeletingEveryRowEmptiesGaugeAndSizeText)
{
    Open();
    // Most of these lengths have no exact binary form, so a total that is added up and taken down
    // again could end a little off zero. The gauge must be empty all the same.
    AddRows({{"a.mpg", 1800.4}, {"b.mpg", 2400.3}, {"c.mpg", 0.7}});
    EXPECT_GT(m_dlg->m_gauge->GetFillEnd(), 0);
    EXPECT_EQ(StatusText(IDC_MOVIES_SIZE), "Movie files size - 3.00 MB ");
    // The first row is selected anew each time, as a deletion leaves nothing selected. The loop
    // ends only because each command removes a row.
    while (m_dlg->m_list->GetItemCount() > 0) {
        Select(0);
        Command(IDC_DELETE, true);
    }
    EXPECT_EQ(m_dlg->m_gauge->GetFillEnd(), 0);
    EXPECT_EQ(StatusText(IDC_MOVIES_SIZE), "Movie files size - 0.00 MB ");
    EXPECT_EQ(g_movieList->GetItemCount(), 0);
}

TEST_F(MainWindowTest, SizeTextCountsLargeFilesInFullAndSkipsMissingOnes)
{
    Open();
    // A sparse file over 4 GiB: a 32-bit size would count only what lies beyond 4 GiB.
    m_dlg->AppendMovieRow(Movie("big.mpg", 100, (5LL << 30) + (512LL << 20)));
    // 3 << 19 bytes are 1.5 MB. With the 5120 + 512 = 5632 MB of the big file the text must say
    // 5633.50; a size cut to 32 bits would give 1537.50. The missing file below adds nothing.
    m_dlg->AppendMovieRow(Movie("small.mpg", 10, 3LL << 19));
    m_dlg->AppendMovieRow(Movie("gone.mpg", 10, -1));
    m_dlg->UpdateSizeText();
    EXPECT_EQ(StatusText(IDC_MOVIES_SIZE), "Movie files size - 5633.50 MB ");
}

TEST_F(MainWindowTest, MoveUpKeepsTheSelectionOnTheMovieAndTheNumbersInPlace)
{
    Open();
    // The lengths cover minutes and hours: 61 seconds read 00:01:01, and 3725 = 3600 + 2 * 60 + 5
    // read 01:02:05.
    AddRows({{"one.mpg", 61}, {"two.mpg", 3725}, {"three.mpg", 30}});
    Select(2);
    Command(IDC_MOVE_UP, true);
    EXPECT_EQ(Column(1), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(Column(3), (std::vector<std::string>{"one.mpg", "three.mpg", "two.mpg"}));
    EXPECT_EQ(Column(4), (std::vector<std::string>{"00:01:01", "00:00:30", "01:02:05"}));
    EXPECT_EQ(m_dlg->GetSelectedRow(), 1);
    EXPECT_EQ(m_dlg->m_list->GetSelectedItemCount(), 1);
    EXPECT_TRUE(FocusIsIn(m_dlg->m_list));
    // The rows' images follow their records.
    wxListItem item;
    // GetItem fills in only what the item asks for, so row, column and mask must be set before the
    // call.
    item.SetId(1);
    item.SetColumn(2);
    item.SetMask(wxLIST_MASK_IMAGE);
    m_dlg->m_list->GetItem(item);
    // three.mpg was added third and got image 2. It keeps that image in row 1, which shows that
    // the index moved with the record and was not derived from the row.
    EXPECT_EQ(item.GetImage(), 2);
    EXPECT_EQ(GetFileNamePart(g_movieList->GetMovie(1)->m_strPath), "three.mpg");

    // And down again by the row menu's command.
    Command(ID_MOVE_DOWN, false);
    EXPECT_EQ(Column(3), (std::vector<std::string>{"one.mpg", "two.mpg", "three.mpg"}));
    EXPECT_EQ(m_dlg->GetSelectedRow(), 2);
}

TEST_F(MainWindowTest, MovesAtTheEndsAndWithoutSelectionChangeNothingButFocus)
{
    Open();
    AddRows({{"one.mpg", 1}, {"two.mpg", 2}});
    struct Case {
        int select;
        int command;
    } cases[] = {{0, IDC_MOVE_UP}, {1, IDC_MOVE_DOWN}, {-1, IDC_MOVE_UP}, {-1, IDC_MOVE_DOWN}};
    for (const Case& c : cases) {
        // The rows and their selection carry over from the case before, so both are cleared first;
        // the cases with -1 depend on it.
        m_dlg->m_list->SetItemState(0, 0, wxLIST_STATE_SELECTED);
        m_dlg->m_list->SetItemState(1, 0, wxLIST_STATE_SELECTED);
        if (c.select >= 0)
            Select(c.select);
        // The focus is moved away from the list first, otherwise finding it there afterwards would
        // prove nothing.
        m_dlg->FindWindow(IDC_ADD)->SetFocus();
        Command(c.command, true);
        EXPECT_EQ(Column(3), (std::vector<std::string>{"one.mpg", "two.mpg"})) << c.select;
        EXPECT_EQ(m_dlg->GetSelectedRow(), c.select);
        EXPECT_TRUE(FocusIsIn(m_dlg->m_list)) << c.select;
    }
}

TEST_F(MainWindowTest, MovieListIsReadableFromAnotherThreadWhileRowsMove)
{
    Open();
    AddRows({{"a.mpg", 1}, {"b.mpg", 2}, {"c.mpg", 3}, {"d.mpg", 4}});
    // Filled before the reader starts and not changed afterwards, so both threads can use it
    // without a lock.
    std::set<CMovieInfo*> records;
    for (int r = 0; r < 4; ++r)
        records.insert(m_dlg->GetRowMovie(r));
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0}, reads{0};
    // The reader only counts what it finds and leaves the checks to the main thread. Moves change
    // the order but not the number of rows, so a null or unknown record at an index below the
    // count is an error. The order itself is not checked here, as it may change between two reads.
    std::thread reader([&] {
        while (!stop) {
            const int n = g_movieList->GetItemCount();
            for (int r = 0; r < n; ++r) {
                CMovieInfo* m = g_movieList->GetMovie(r);
                if (!m || !records.count(m))
                    ++bad;
                ++reads;
            }
        }
    });
    Select(3);
    // Three moves up take the last row from 3 to 0 and three moves down bring it back, ten times
    // over. No command is wasted at an end of the list, and the rows finish in their first order.
    for (int i = 0; i < 60; ++i)
        Command(i % 6 < 3 ? IDC_MOVE_UP : IDC_MOVE_DOWN, true);
    // The reader uses local variables of this test, so it must be joined before they go. A return
    // before the join, such as a failing ASSERT, would end the whole program, because a running
    // std::thread would be destroyed.
    stop = true;
    reader.join();
    EXPECT_EQ(bad, 0);
    EXPECT_GT(reads, 0);
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(g_movieList->GetMovie(r), m_dlg->GetRowMovie(r));
}

TEST_F(MainWindowTest, ThumbnailListAndImageListStayInStep)
{
    Open();
    // Tints 1 and 4 share the sky colour but differ in sun, hills and ground, so the replaced
    // picture can be told from the old one.
    const ThumbnailImage a = MakeThumbnail(1), b = MakeThumbnail(4);
    // The same picture added twice gets two entries, since each movie has an index of its own.
    // Replacing entry 1 must therefore leave entry 0 alone, and index 2 is refused as past the
    // end.
    EXPECT_EQ(m_dlg->AddThumbnail(a), 0);
    EXPECT_EQ(m_dlg->AddThumbnail(a), 1);
    EXPECT_TRUE(m_dlg->ReplaceThumbnail(1, b));
    EXPECT_FALSE(m_dlg->ReplaceThumbnail(2, b));
    ASSERT_EQ(g_thumbnails->GetCount(), 2);
    ASSERT_EQ(m_dlg->m_imageList->GetImageCount(), 2);
    EXPECT_EQ(g_thumbnails->Get(1)->rgb, b.rgb);
    const wxImage shown = m_dlg->m_imageList->GetBitmap(1).ConvertToImage();
    ASSERT_EQ(shown.GetSize(), wxSize(80, 60));
    EXPECT_TRUE(std::equal(b.rgb.begin(), b.rgb.end(), shown.GetData()));
}

TEST_F(MainWindowTest, HomeAndTechSupportOpenTheSupportAddresses)
{
    WriteWholeFile(m_env.AppDir() + "support.ini",
                   "[support]\nhomepage=https://home.example/\nmailto=mailto:help@home.example\nversion=9\n");
    Open();
    Command(IDC_HOME, true);
    Command(ID_TECH_SUPPORT, false);
    EXPECT_EQ(m_opened, (std::vector<std::string>{"https://home.example/", "mailto:help@home.example"}));

    // Without support.ini the addresses are empty; the opener deals with that.
    m_opened.clear();
    std::remove((m_env.AppDir() + "support.ini").c_str());
    // The dialog has stayed open since the file was removed, so an empty address here also shows
    // that support.ini is read again at each press.
    Command(IDC_HOME, true);
    EXPECT_EQ(m_opened, (std::vector<std::string>{""}));

    // At most 255 bytes of a value are used.
    WriteWholeFile(m_env.AppDir() + "support.ini", "[support]\nhomepage=" + std::string(300, 'h') + "\n");
    m_opened.clear();
    Command(IDC_HOME, true);
    ASSERT_EQ(m_opened.size(), 1u);
    EXPECT_EQ(m_opened[0], std::string(255, 'h'));
}

// Home pressed with the pointer goes the real way to the desktop opener; a failure shows nothing.
TEST_F(MainWindowTest, HomeReachesTheDesktopOpenerAndAFailureShowsNothing)
{
    WriteWholeFile(m_env.AppDir() + "support.ini",
                   "[support]\nhomepage=https://home.example/ombrel\nmailto=mailto:help@example.org\n");
    TestBrowser browser(m_env.Root());
    SetUrlOpener(nullptr);
    std::vector<std::string> boxes;
    OpenErrorBox oldBox = SetOpenErrorBox([&](const wxString& t, long) { boxes.push_back(t.utf8_string()); });
    auto errors = std::make_unique<LoggedErrors>();
    CMainDlg& dlg = Open();
    RealClick(dlg.FindWindow(IDC_HOME));
    PumpFor(200);
    EXPECT_EQ(browser.Opened(), "https://home.example/ombrel");
    browser.SetFailing(true);
    // Without this the address recorded by the first click would still be there and the next check
    // would pass even if nothing had been asked.
    browser.Forget();
    RealClick(dlg.FindWindow(IDC_HOME));
    PumpFor(200);
    EXPECT_EQ(browser.Opened(), "https://home.example/ombrel") << "the browser was asked";
    Command(ID_TECH_SUPPORT, false);
    PumpFor(200);
    EXPECT_EQ(browser.Opened(), "mailto:help@example.org");
    // The count is copied out because the object is destroyed next, before the checks report
    // anything. The box function is put back as well, since it refers to a local vector.
    const int logged = errors->count;
    errors.reset();
    SetOpenErrorBox(oldBox);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(logged, 0);
}

// When the desktop's opener cannot open the home page, the desktop's web browser entry is run
// with the address; an address from support.ini holding quotes and semicolons stays one
// argument and runs no command, whatever quoting the entry puts around its %u.
TEST_F(MainWindowTest, HomesFallbackRunsTheBrowserEntryWithoutAShell)
{
    const std::string marker = m_env.Root() + "/command-ran";
    // Cut at %u and put after "sh -c '...", this address once ran its touch.
    const std::string address = "https://home.example/x;touch " + marker + ";'";
    WriteWholeFile(m_env.AppDir() + "support.ini", "[support]\nhomepage=" + address + "\n");
    TestBrowser browser(m_env.Root());
    browser.SetFailing(true);
    SetUrlOpener(nullptr);
    OpenErrorBox oldBox = SetOpenErrorBox([](const wxString&, long) {});
    // The browser of the desktop entry writes down the arguments it was given.
    const std::string recorder = m_env.Root() + "/entry-browser";
    const std::string record = m_env.Root() + "/entry-args.txt";
    // Writes each argument on a line of its own, so the number of line ends in the record is the
    // number of arguments.
    WriteWholeFile(recorder, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + ShellQuoteForTest(record) + "\n");
    ASSERT_EQ(RunShell("chmod +x " + ShellQuoteForTest(recorder)), 0);
    const std::string applications = m_env.Home() + "/.local/share/applications";
    ASSERT_EQ(RunShell("mkdir -p " + ShellQuoteForTest(applications) + " " + ShellQuoteForTest(m_env.Home() + "/.config")), 0);
    // Makes the entry written below the user's default for HTML pages, and so the one the fallback
    // finds.
    WriteWholeFile(m_env.Home() + "/.config/mimeapps.list", "[Default Applications]\ntext/html=test-browser.desktop\n");

    struct Case {
        std::string exec;
        bool runs; // the entry's browser is started with the address
    } cases[] = {
        {recorder + " \"%u\"", true},
        {recorder + " --new-window %U", true},
        {recorder + " '%u'", false},
        {"sh -c '" + recorder + " %u'", false},
        {"sh -c \"" + recorder + " '%u'\"", false},
    };
    CMainDlg& dlg = Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exec);
        // A record left by an earlier case would look like a browser started in this one.
        std::remove(record.c_str());
        WriteWholeFile(applications + "/test-browser.desktop",
                       "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" + c.exec + "\n");
        RealClick(dlg.FindWindow(IDC_HOME));
        // A browser that should run is waited for; one that should not is given the time.
        if (c.runs)
            PumpUntil([&] { return FileExists(record); });
        else
            PumpFor(3000);
        // The shell creates the record file before it writes the arguments to it, so its existence
        // does not yet mean that it is complete. The wait also gives a stray command time to leave
        // its marker.
        PumpFor(300);
        EXPECT_FALSE(FileExists(marker)) << "a command of the address ran";
        if (c.runs) {
            ASSERT_TRUE(FileExists(record)) << "the entry's browser was not started";
            const std::string args = ReadWholeFile(record);
            EXPECT_NE(args.find(address + "\n"), std::string::npos) << args;
            // The address alone makes one line; the entry with --new-window passes that option too
            // and makes two. More lines would mean that the address had been split.
            EXPECT_EQ(std::count(args.begin(), args.end(), '\n'), c.exec.find("--new-window") == std::string::npos ? 1 : 2)
                << args;
        } else {
            EXPECT_FALSE(FileExists(record)) << "an entry that would read the address as a command was run";
        }
    }
    SetOpenErrorBox(oldBox);
}

TEST_F(MainWindowTest, HelpContentAndTheHelpCommandShowTheOverviewTopicOfTheHelpBook)
{
    CMainDlg& dlg = Open();
    struct Case {
        const char* what;
        std::function<void()> ask;
    } cases[] = {
        {"Help content", [&] { Command(ID_HELP_CONTENT, false); }},
        {"Help command", [&] { Command(ID_HELP, false); }},
        {"F1 pressed", [&] { RealKey(WXK_F1, &dlg); }},
    };
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string page;
        bool seen = false;
        // The help window is modal; it is looked at and closed from inside its loop.
        wxTimer watch;
        // The handler runs inside the help window's own modal loop, where the test's code after
        // ask() cannot run yet. So the timer must be started before ask(), and the page has to be
        // read here, while the window still exists.
        watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            for (wxWindow* w : wxTopLevelWindows) {
                auto* help = dynamic_cast<wxHtmlHelpDialog*>(w);
                if (!help || !help->IsModal() || seen)
                    continue;
                // Both lines come before PumpFor, which handles events itself: another tick during
                // it would otherwise enter this handler again for the same window.
                seen = true;
                watch.Stop();
                PumpFor(200);
                if (wxHtmlWindow* html = help->GetHelpWindow()->GetHtmlWindow())
                    page = html->GetOpenedPage().utf8_string();
                if (first) {
                    help->SetSize(760, 520);
                    PumpFor(200);
                    SaveWindowScreenshot(help, TestOutputDir("main-window") + "help.png");
                }
                // Ends the modal loop and so lets the command that opened the window return. The
                // handler leaves at once, without going on through a window list that may be
                // changing.
                help->EndModal(wxID_OK);
                return;
            }
        });
        watch.Start(50);
        c.ask();
        // A command returns only after the help window has closed, but a real key press may return
        // before its event is handled, so the wait is needed for F1.
        PumpUntil([&] { return seen; });
        watch.Stop();
        first = false;
        EXPECT_TRUE(seen);
        EXPECT_NE(page.find("overview/overview.htm"), std::string::npos) << page;
    }
}

// The skin menu's choices: the window's look, the stored index and new dialogs.
TEST_F(MainWindowTest, SkinMenuSwitchesLooksAndStoresTheChoice)
{
    g_settings.skin = 0;
    CMainDlg& dlg = Open();
    // Taken while no skin is active; it is what the window must return to when the skin is
    // switched off.
    const wxColour plain = dlg.GetBackgroundColour();
    struct Case {
        int command;
        int index;
        // Null stands for no skin; otherwise only the fact that there is a name is used. Kromo
        // comes first and last, so a skin is also put on again after having been taken off.
        const char* file;
    } cases[] = {{ID_SKIN_KROMO, 3, "kromo.smf"}, {ID_SKIN_DEVIOR, 1, "devior.smf"}, {ID_SKIN_XPLUS, 2, "x-plus.smf"},
                 {ID_SKIN_NONE, 0, nullptr},      {ID_SKIN_KROMO, 3, "kromo.smf"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        Command(c.command, false);
        EXPECT_EQ(g_settings.skin, c.index);
        EXPECT_EQ(CMainApp::m_bSkinActive, c.file != nullptr);
        // Made after the command, so it shows whether windows opened later get the look too, not
        // just those already open.
        auto* later = new wxDialog(nullptr, wxID_ANY, "later");
        later->Show();
        PumpFor(60);
        if (c.file) {
            const SkinLook* look = CSkinEngine::Instance().FindLook("Dialog");
            ASSERT_TRUE(look);
            EXPECT_EQ(CSkinEngine::Instance().SkinName(), c.index == 1 ? "Devior" : c.index == 2 ? "X-plus" : "Kromo");
            EXPECT_EQ(dlg.GetBackgroundColour(), look->background);
            EXPECT_EQ(dlg.m_list->GetBackgroundColour(), look->listBackground);
            EXPECT_EQ(later->GetBackgroundColour(), look->background);
        } else {
            EXPECT_EQ(dlg.GetBackgroundColour(), plain);
            // An equal colour is not enough: the dialog must have no background colour of its own
            // left, so that it follows the desktop again.
            EXPECT_FALSE(dlg.UseBackgroundColour());
            EXPECT_EQ(later->GetBackgroundColour(), plain);
        }
        later->Destroy();
    }
}

TEST_F(MainWindowTest, ScreenshotsWithoutSkinAndWithEachSkin)
{
    g_settings.skin = 0;
    CMainDlg& dlg = Open();
    AddRows({{"Holiday in Provence.mpg", 2712}, {"Birthday party.avi", 1394.6}, {"Wedding - the church.mpg", 3307},
             {"Garden time lapse.mpg", 305}});
    Select(1);
    const std::string dir = TestOutputDir("main-window");
    const std::pair<int, const char*> looks[] = {
        {ID_SKIN_NONE, "none"}, {ID_SKIN_DEVIOR, "devior"}, {ID_SKIN_XPLUS, "x-plus"}, {ID_SKIN_KROMO, "kromo"}};
    for (auto [command, name] : looks) {
        Command(command, false);
        // The picture shows what is on the screen, so the new look has to be painted before it is
        // taken.
        dlg.Refresh();
        PumpFor(200);
        EXPECT_TRUE(SaveWindowScreenshot(&dlg, dir + name + ".png")) << name;
    }
}

} // namespace
