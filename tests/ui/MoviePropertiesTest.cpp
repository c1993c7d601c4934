// The movie property sheet: its pages' texts, the title and thumbnail moment written back on
// OK and never on Cancel, the player on a real movie (and a movie it cannot play), and the
// main window's three ways of opening it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <functional>

#include <wx/bookctrl.h>
#include <wx/listctrl.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include "controls/ScreenPixels.h"
#include "engine/movies/MovieInfo.h"
#include "support/GuiTestApp.h"
#include "support/LateWriter.h"
#include "support/RingMovies.h"
#include "support/RingShape.h"
#include "support/TestEnv.h"
#include "tests/ui/UiTestUtil.h"
#include "ui/IconResources.h"
#include "ui/MainApp.h"
#include "ui/MainDlg.h"
#include "ui/MediaPlayer.h"
#include "ui/MoviePropertiesModel.h"
#include "ui/MoviePropertySheet.h"
#include "ui/Resource.h"
#include "ui/SkinEngine.h"
#include "ui/Strings.h"
#include "ui/templates/Templates.h"

namespace {

// ---- without windows ----

TEST(MoviePropertiesModel, SliderAndDurationTextFollowTheRecord)
{
    // The slider counts hundredths of a second: 90.5 s becomes 9050 and 61.999 s becomes 6199, the
    // rest being cut off. The expected page is the range divided by 1000 and cut down, so 372590
    // gives 372, while 600 would give 0 and is raised to 1.
    struct Case {
        double duration, thumbnail;
        int sliderMax, pageSize, sliderPos;
        const char* durationText;
    } cases[] = {
        {90.5, 0.5, 9050, 9, 50, "00:01:30"},
        {3725.9, 61.999, 372590, 372, 6199, "01:02:05"}, // fractions dropped, never rounded
        {6.0, 0.5, 600, 1, 50, "00:00:06"}, // a page of at least one step
        {0.0, 0.5, 0, 1, 50, "00:00:00"},   // a movie the probe could not read
    };
    for (const Case& c : cases) {
        CMovieInfo movie;
        movie.m_dDuration = c.duration;
        movie.m_dThumbnailTime = c.thumbnail;
        // The model works on the record through this pointer, and its fields are read after Begin
        // has filled them from it.
        CMovieMenuModel model(&movie);
        model.Begin();
        EXPECT_EQ(model.m_nSliderMin, 0) << c.duration;
        EXPECT_EQ(model.m_nSliderMax, c.sliderMax) << c.duration;
        EXPECT_EQ(model.m_nPageSize, c.pageSize) << c.duration;
        EXPECT_EQ(model.m_nSliderPos, c.sliderPos) << c.duration;
        // The start moment keeps the record's full value: 61.999 stays 61.999 here although the
        // slider stands at 6199.
        EXPECT_EQ(model.m_dStartSeconds, c.thumbnail) << c.duration;
        EXPECT_EQ(MovieFactsOf(movie).duration, c.durationText) << c.duration;
    }
    // The ends of the conversion: 299.9 units are cut to 299, a moment too large for an int is
    // held at INT_MAX, and NaN, which has no defined conversion to int, gives 0.
    EXPECT_EQ(SecondsToSliderUnits(2.999), 299);
    EXPECT_EQ(SecondsToSliderUnits(1e12), INT_MAX);
    EXPECT_EQ(SecondsToSliderUnits(std::nan("")), 0);
    EXPECT_DOUBLE_EQ(SliderUnitsToSeconds(305), 3.05);
}

TEST(MoviePropertiesModel, CommitWritesOnlyAfterThePageCameUp)
{
    CMovieInfo movie;
    movie.m_strTitle = "old";
    CMovieMenuModel model(&movie);
    // Without Begin the model holds nothing the user could have seen, so Commit refuses, returns
    // false and must leave both fields as they were.
    EXPECT_FALSE(model.Commit("new", 4.0));
    EXPECT_EQ(movie.m_strTitle, "old");
    // The test sets no thumbnail time, so 0.5 is what a new CMovieInfo starts with; later tests
    // count on the same value as slider position 50.
    EXPECT_EQ(movie.m_dThumbnailTime, 0.5);

    model.Begin();
    EXPECT_EQ(model.m_strTitle, "old");
    // 2.345 s is 234.5 units, cut to 234. Following moves the slider position; the Commit below
    // still stores the 4.0 it is handed, not the followed moment.
    model.FollowPlayer(2.345);
    EXPECT_EQ(model.m_nSliderPos, 234);
    EXPECT_TRUE(model.Commit("new", 4.0));
    EXPECT_EQ(movie.m_strTitle, "new");
    EXPECT_EQ(movie.m_dThumbnailTime, 4.0);
}

// ---- windows ----

const double kMovieSeconds = 6.0;

// Gives the sheet that is on screen, or null. A sheet that exists but is hidden does not count, so
// RunSheet does not start its work on one that is not up yet.
CMoviePropertySheet* FindSheet()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* sheet = dynamic_cast<CMoviePropertySheet*>(w); sheet && sheet->IsShown())
            return sheet;
    return nullptr;
}

// Waits, within a bound, until the condition holds.
bool WaitFor(const std::function<bool()>& condition, int ms)
{
    // The time is counted in pumps of 20 ms, not read from a clock, so 5000 means 250 rounds, and
    // slow event handlers can stretch the real wait beyond that.
    for (int waited = 0; waited < ms; waited += 20) {
        if (condition())
            return true;
        PumpFor(20);
    }
    // Looks once more after the last pump, so a condition that came true during the final 20 ms
    // still counts.
    return condition();
}

// Saves a picture of the window for a person to look at; nothing compares it. The ASSERT inside
// leaves just this helper, and the calling test goes on.
void SaveScreen(wxWindow* window, const std::string& name)
{
    // Paints what is pending at once; the pumping after it gives the rest of the window time to
    // reach the screen before it is grabbed.
    window->Update();
    PumpFor(150);
    // Read from the X server, so the player's picture is in it too.
    const wxImage shot = GrabScreenImage(window->GetScreenRect());
    ASSERT_TRUE(shot.IsOk());
    EXPECT_TRUE(shot.SaveFile(wxString::FromUTF8(TestOutputDir("property-pages") + "/" + name), wxBITMAP_TYPE_PNG));
}

// Each test gets a generated movie, a main window and a skin engine of its own start. Tests add a
// row, select it, and let RunSheet open the modal sheet and work in it from a timer; checks on the
// record follow once the sheet has closed.
class MoviePropertiesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareUiTest();
        // A failed check inside the toolkit would otherwise wait for a click on its message box.
        m_oldAssertHandler = wxSetAssertHandler([](const wxString& file, int line, const wxString& func, const wxString& cond,
                                                   const wxString& msg) {
            // The lambda captures nothing, because the toolkit takes a plain function pointer. The
            // assertion becomes a test failure and the run goes on.
            ADD_FAILURE() << "wx assertion " << cond << " in " << func << " (" << file << ":" << line << ") " << msg;
        });
        InstallIconResources();
        CSkinEngine::Instance().Init();
        // The blank and the "&" are there on purpose: the name has to pass through the shell, the
        // sheet's title, labels where "&" marks a mnemonic, and the row's title.
        m_moviePath = m_env.Root() + "/Summer & sea.mpg";
        // Makes six seconds of a moving test picture with a tone. The size, rate and length match
        // what AddRow writes into the record, so the facts page and the player can be checked
        // against the same numbers.
        ASSERT_EQ(RunShell("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=25 "
                           "-f lavfi -i sine=frequency=440:sample_rate=48000 -t " +
                           std::to_string(kMovieSeconds) +
                           " -c:v mpeg2video -b:v 2M -g 12 -c:a mp2 -f vob " + ShellQuoteForTest(m_moviePath)),
                  0);
        m_dlg = new CMainDlg;
        ASSERT_TRUE(m_dlg->IsOk());
        m_dlg->SetPosition(wxPoint(0, 0));
        m_dlg->Show();
        PumpFor(100);
    }
    void TearDown() override
    {
        // A test that stopped half-way may leave its sheet up; it is ended before the main window
        // is destroyed.
        if (CMoviePropertySheet* sheet = FindSheet())
            sheet->EndModal(wxID_CANCEL);
        // The pointer is still null when SetUp stopped at the ffmpeg check, since TearDown runs
        // after a failed SetUp too.
        if (m_dlg)
            m_dlg->Destroy();
        // Destroy puts off the deletion of a top-level window until events are handled; this pump
        // lets it happen while the skin engine is still running.
        PumpFor(50);
        CSkinEngine::Instance().Exit();
        // This is a static flag, so it would otherwise carry over into the next test of the same
        // process.
        CMainApp::m_bSkinActive = false;
        // Put back last, so an assertion raised while the window is torn down is still reported as
        // a failure.
        wxSetAssertHandler(m_oldAssertHandler);
    }

    // A row as Add makes it for the movie file.
    CMovieInfo* AddRow(const std::string& path)
    {
        // The record goes to the main window with AppendMovieRow and the fixture does not delete
        // it; tests keep the returned pointer to look at the record after the sheet has closed.
        auto* m = new CMovieInfo;
        m->m_strPath = path;
        // For ".../Summer & sea.mpg" the name is "Summer & sea.mpg" and the title "Summer & sea".
        // A path without a slash also works, as npos + 1 wraps to 0.
        const std::string name = path.substr(path.rfind('/') + 1);
        m->m_strTitle = name.substr(0, name.rfind('.'));
        // Written without looking at the file, so a row for a broken movie also claims six seconds
        // unless its test changes that afterwards.
        m->m_dDuration = kMovieSeconds;
        m->SetFrameRate(25.0f);
        m->m_strResolution = "320x240";
        m_dlg->AppendMovieRow(m);
        return m;
    }
    // Sets the state of this one row and does not clear a row selected earlier.
    void Select(int row) { m_dlg->m_list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED); }

    // Runs the command; while its sheet is open, `inside` works in it and may end it. A
    // sheet still open afterwards is cancelled, and any other dialog that comes up after it
    // is closed and its title kept in m_otherDialogs. False when no sheet came up.
    bool RunSheet(const std::function<void()>& command, const std::function<void(CMoviePropertySheet&)>& inside)
    {
        // The command usually blocks in the sheet's modal loop, so the work is done by a timer
        // firing inside that loop. `inside` pumps events itself, which lets the timer fire again:
        // without `busy`, such a nested tick would find `seen` set, take the second branch and end
        // the very sheet being tested.
        bool seen = false, busy = false;
        wxTimer watch;
        watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (busy)
                return;
            busy = true;
            if (CMoviePropertySheet* sheet = FindSheet(); sheet && !seen) {
                // Set before `inside` runs, so the sheet is worked on once, and `seen` tells the
                // caller that it came up even if a check in `inside` returns early.
                seen = true;
                PumpFor(100);
                inside(*sheet);
                // `inside` may already have pressed OK or Cancel, and EndModal is meant for a
                // dialog that is still modal.
                if (sheet->IsModal())
                    sheet->EndModal(wxID_CANCEL);
            } else if (seen) {
                // Later ticks end whatever modal dialog follows the sheet, such as a message box
                // shown after OK; without this the command would not return. The main window is
                // itself among the top-level windows and is passed over.
                for (wxWindow* w : wxTopLevelWindows)
                    if (auto* dlg = dynamic_cast<wxDialog*>(w); dlg && dlg != m_dlg && dlg->IsModal()) {
                        m_otherDialogs.push_back(dlg->GetTitle().utf8_string());
                        dlg->EndModal(wxID_OK);
                    }
            }
            busy = false;
        });
        watch.Start(50);
        command();
        PumpFor(150); // a command that opened nothing: the watch still looks
        // The handler refers to locals of this function, so the timer must be stopped before they
        // go.
        watch.Stop();
        return seen;
    }
    // Sends the command straight to the main window, as the button does or, with isMenu, as the
    // row's menu does. ProcessEvent is synchronous: when the command opens the sheet, this returns
    // after the sheet has closed.
    void PressButton(int id, bool isMenu = false)
    {
        wxCommandEvent e(isMenu ? wxEVT_MENU : wxEVT_BUTTON, id);
        e.SetEventObject(m_dlg->FindWindow(id));
        m_dlg->GetEventHandler()->ProcessEvent(e);
    }
    static void Click(CMoviePropertySheet& sheet, int id)
    {
        // The event is given to the button and climbs from there to the sheet, as a command event
        // does after a real click.
        wxWindow* button = sheet.FindWindow(id);
        ASSERT_TRUE(button) << id;
        wxCommandEvent e(wxEVT_BUTTON, id);
        e.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(e);
    }
    static wxString Label(wxWindow* page, int id)
    {
        // GetLabelText drops mnemonic marks, so texts compare as the user reads them; a missing
        // control gives a readable mismatch instead of a null pointer.
        auto* w = dynamic_cast<wxControl*>(page->FindWindow(id));
        return w ? w->GetLabelText() : wxString("(missing)");
    }
    // The "Menu" page shown, with its player given time to open the movie.
    static CPropertyPage2* ShowMenuPage(CMoviePropertySheet& sheet)
    {
        sheet.GetBookCtrl()->SetSelection(1); // sends the page-change notification, as a tab click does
        PumpFor(50);
        CPropertyPage2* page = sheet.GetMenuPage();
        EXPECT_TRUE(page->IsCreated());
        // Opening a movie takes time and ends in one of two ways: paused on a frame, or unusable.
        // Both end the wait and neither is checked here, so callers with a broken movie can use
        // this too and must test IsUsable themselves.
        WaitFor([&] {
            return page->m_player &&
                   (page->m_player->GetPlayState() == CMediaPlayer2::kPaused || !page->m_player->IsUsable());
        }, 5000);
        PumpFor(300);
        return page;
    }
    // The slider moved by the user to `units` and let go.
    static void MoveSlider(CPropertyPage2* page, int units)
    {
        // SetValue sends no event, so the release of the knob is made by hand; without it the page
        // would not learn of the move.
        page->m_slider->SetValue(units);
        wxScrollEvent e(wxEVT_SCROLL_THUMBRELEASE, IDC_PROP_SLIDER, units);
        e.SetEventObject(page->m_slider);
        page->m_slider->GetEventHandler()->ProcessEvent(e);
    }

    TestEnv m_env;
    std::string m_moviePath;
    CMainDlg* m_dlg = nullptr;
    // Titles from all RunSheet calls of one test gather here; the list starts empty because each
    // test has its own fixture object.
    std::vector<std::string> m_otherDialogs;
    wxAssertHandler_t m_oldAssertHandler = nullptr;
};

TEST_F(MoviePropertiesTest, PagesShowTheMovieAndOkWritesTitleAndMomentBack)
{
    CMovieInfo* movie = AddRow(m_moviePath);
    const ThumbnailImage blank;
    // Gives the row a picture known to be blank, so that the comparison after OK can tell whether
    // a new one was taken.
    movie->m_nImageIndex = m_dlg->AddThumbnail(blank);
    Select(0);
    const bool opened = RunSheet([&] { PressButton(IDC_PROPERTY); }, [&](CMoviePropertySheet& sheet) {
        wxBookCtrlBase* book = sheet.GetBookCtrl();
        // A failed ASSERT in this lambda leaves the lambda alone; RunSheet then cancels the sheet,
        // so the test does not hang.
        ASSERT_EQ(book->GetPageCount(), 2u);
        EXPECT_EQ(book->GetPageText(0), "Properties");
        EXPECT_EQ(book->GetPageText(1), "Menu");
        EXPECT_EQ(book->GetSelection(), 0);
        EXPECT_EQ(sheet.GetTitle(), "Movie properties - Summer & sea.mpg");
        EXPECT_TRUE(sheet.FindWindow(wxID_OK));
        EXPECT_TRUE(sheet.FindWindow(wxID_CANCEL));
        EXPECT_FALSE(sheet.FindWindow(wxID_HELP));

        // The facts page, laid out by its template.
        CPropertyPage1* facts = sheet.GetPropertiesPage();
        EXPECT_TRUE(facts->IsCreated());
        // The template's size is in dialog units, which depend on the font, so it is converted
        // before it is compared with pixels.
        EXPECT_EQ(facts->GetMinSize(), facts->ConvertDialogToPixels(wxSize(240, 176)));
        EXPECT_EQ(facts->m_strFile.utf8_string(), m_moviePath);
        wxString shownFile = Label(facts, IDC_PROP_FILE);
        shownFile.Replace("\n", "");
        EXPECT_EQ(shownFile.utf8_string(), m_moviePath); // wrapped, but whole, "&" and all
        EXPECT_EQ(Label(facts, IDC_PROP_RESOLUTION), "320x240");
        EXPECT_EQ(Label(facts, IDC_PROP_FRAME_RATE), "PAL(25.00fps)");
        EXPECT_EQ(Label(facts, IDC_PROP_DURATION), "00:00:06");
        std::vector<std::string> texts;
        // Picks out the fixed captions: controls with automatic, negative ids or ids above 1100.
        // The value fields are left out, and the children come in the order they were created.
        for (wxWindow* w : facts->GetChildren())
            if (w->GetId() < 0 || w->GetId() > 1100)
                texts.push_back(wxControl::RemoveMnemonics(w->GetLabel()).utf8_string());
        EXPECT_EQ(texts, (std::vector<std::string>{"Basic information", "File:", "Resolution:", "Frame rate:", "Duration:"}));
        SaveScreen(&sheet, "properties-page.png");

        // The "Menu" page exists only once shown.
        EXPECT_FALSE(sheet.GetMenuPage()->IsCreated());
        CPropertyPage2* menu = ShowMenuPage(sheet);
        auto* title = dynamic_cast<wxTextCtrl*>(menu->FindWindow(IDC_PROP_TITLE));
        ASSERT_TRUE(title);
        EXPECT_EQ(title->GetValue(), "Summer & sea");
        EXPECT_EQ(menu->m_slider->GetMin(), 0);
        // Six seconds are 600 steps, and the starting moment of 0.5 s is step 50.
        EXPECT_EQ(menu->m_slider->GetMax(), 600);
        EXPECT_EQ(menu->m_slider->GetValue(), 50);
        EXPECT_TRUE(menu->m_player->IsUsable()) << "GStreamer could not open the generated movie";
        EXPECT_EQ(menu->m_player->GetPlayState(), CMediaPlayer2::kPaused);
        // At 25 pictures a second frames lie 0.04 s apart, so the tolerance allows the player to
        // stand one frame off.
        EXPECT_NEAR(menu->m_player->GetPosition(), 0.5, 0.05);
        EXPECT_FALSE(menu->m_player->GetFailureText()->IsShown());
        EXPECT_TRUE(menu->m_player->IsShowingStill()); // the paused frame
        SaveScreen(&sheet, "menu-page.png");

        title->ChangeValue("Beach day");
        // 375 steps are 3.75 s; the player has to go there, and OK has to store that moment in the
        // record.
        MoveSlider(menu, 375);
        PumpFor(400);
        EXPECT_NEAR(menu->m_player->GetPosition(), 3.75, 0.05);
        SaveScreen(&sheet, "menu-page-moved.png");
        Click(sheet, wxID_OK);
    });
    ASSERT_TRUE(opened);
    EXPECT_EQ(movie->m_strTitle, "Beach day");
    EXPECT_NEAR(movie->m_dThumbnailTime, 3.75, 0.05);
    EXPECT_EQ(m_dlg->m_list->GetItemText(0, 3), "Beach day");
    // The thumbnail was taken again from the movie.
    ASSERT_NE(m_dlg->m_thumbnails.Get(movie->m_nImageIndex), nullptr);
    EXPECT_NE(m_dlg->m_thumbnails.Get(movie->m_nImageIndex)->rgb, blank.rgb);
    EXPECT_TRUE(m_otherDialogs.empty());
    EXPECT_EQ(wxWindow::FindFocus(), m_dlg->m_list);
}

TEST_F(MoviePropertiesTest, CancelAndUnvisitedMenuPageLeaveTheRecordAlone)
{
    CMovieInfo* movie = AddRow(m_moviePath);
    Select(0);

    // Cancel after changing both.
    ASSERT_TRUE(RunSheet([&] { PressButton(IDC_PROPERTY); }, [&](CMoviePropertySheet& sheet) {
        CPropertyPage2* menu = ShowMenuPage(sheet);
        dynamic_cast<wxTextCtrl*>(menu->FindWindow(IDC_PROP_TITLE))->ChangeValue("Not this");
        MoveSlider(menu, 420);
        PumpFor(200);
        Click(sheet, wxID_CANCEL);
    }));
    EXPECT_EQ(movie->m_strTitle, "Summer & sea");
    EXPECT_EQ(movie->m_dThumbnailTime, 0.5);
    // The row still shows the file name AddRow gave it, because Cancel does not refresh the row.
    EXPECT_EQ(m_dlg->m_list->GetItemText(0, 3), "Summer & sea.mpg");

    // OK without ever showing "Menu": nothing changes, but the row is refreshed from the
    // record, so the Title column shows the record's title.
    ASSERT_TRUE(RunSheet([&] { PressButton(ID_PROPERTY, true); }, [&](CMoviePropertySheet& sheet) {
        Click(sheet, wxID_OK);
    }));
    EXPECT_EQ(movie->m_strTitle, "Summer & sea");
    EXPECT_EQ(movie->m_dThumbnailTime, 0.5);
    EXPECT_EQ(m_dlg->m_list->GetItemText(0, 3), "Summer & sea");

    // OK after showing "Menu" without touching anything writes what the page started with.
    movie->m_dThumbnailTime = 2.25;
    ASSERT_TRUE(RunSheet([&] { PressButton(IDC_PROPERTY); }, [&](CMoviePropertySheet& sheet) {
        CPropertyPage2* menu = ShowMenuPage(sheet);
        EXPECT_EQ(menu->m_slider->GetValue(), 225);
        Click(sheet, wxID_OK);
    }));
    EXPECT_EQ(movie->m_strTitle, "Summer & sea");
    EXPECT_NEAR(movie->m_dThumbnailTime, 2.25, 0.05);
}

TEST_F(MoviePropertiesTest, OpensFromButtonRowMenuAndDoubleClickOnlyWithASelectedRow)
{
    // Both rows name the same file, so only the address of the record tells which row the sheet
    // was opened for.
    AddRow(m_moviePath);
    AddRow(m_moviePath);
    // Gives the record shown by the sheet the command opened, or null when none came up. The
    // pointer is taken while the sheet is open and compared after it has closed.
    auto openedOn = [&](const std::function<void()>& command) {
        const CMovieInfo* shown = nullptr;
        const bool opened = RunSheet(command, [&](CMoviePropertySheet& sheet) {
            shown = sheet.GetPropertiesPage()->m_pMovie;
            Click(sheet, wxID_CANCEL);
        });
        return opened ? shown : nullptr;
    };
    const std::function<void()> button = [&] { PressButton(IDC_PROPERTY); };
    const std::function<void()> rowMenu = [&] { PressButton(ID_PROPERTY, true); };
    for (const auto* command : {&button, &rowMenu})
        EXPECT_EQ(openedOn(*command), nullptr) << "no row selected";

    Select(1);
    for (const auto* command : {&button, &rowMenu})
        EXPECT_EQ(openedOn(*command), m_dlg->GetRowMovie(1));

    // A real double click on the first row selects it and opens its sheet.
    const wxRect rowRect = [&] {
        wxRect r;
        m_dlg->m_list->GetItemRect(0, r);
        return r;
    }();
    // A point 60 pixels into the row at half its height; the list reports the row in its own
    // coordinates while the pointer needs screen ones.
    const wxPoint at = m_dlg->m_list->ClientToScreen(rowRect.GetPosition() + wxPoint(60, rowRect.height / 2));
    wxUIActionSimulator sim;
    // The simulated click arrives as an ordinary event, so the command has to pump for it. The
    // sheet's modal loop then begins inside that pumping, where the timer of RunSheet finds it.
    EXPECT_EQ(openedOn([&] {
                  sim.MouseMove(at);
                  PumpFor(60);
                  sim.MouseDblClick();
                  PumpFor(1500);
              }),
              m_dlg->GetRowMovie(0));
}

TEST_F(MoviePropertiesTest, SliderFollowsPlaybackAndAMoveStopsIt)
{
    CMovieInfo* movie = AddRow(m_moviePath);
    Select(0);
    ASSERT_TRUE(RunSheet([&] { PressButton(IDC_PROPERTY); }, [&](CMoviePropertySheet& sheet) {
        CPropertyPage2* menu = ShowMenuPage(sheet);
        ASSERT_TRUE(menu->m_player->IsUsable());
        EXPECT_FALSE(menu->IsFollowingPlayer());

        // A click on the picture plays.
        wxUIActionSimulator sim;
        sim.MouseMove(menu->m_player->GetScreenRect().GetPosition() + wxPoint(40, 40));
        PumpFor(60);
        sim.MouseClick();
        ASSERT_TRUE(WaitFor([&] { return menu->m_player->GetPlayState() == CMediaPlayer2::kPlaying; }, 3000));
        EXPECT_TRUE(menu->IsFollowingPlayer());
        EXPECT_FALSE(menu->m_player->IsShowingStill());
        auto* title = dynamic_cast<wxTextCtrl*>(menu->FindWindow(IDC_PROP_TITLE));
        title->ChangeValue("Typed while playing");
        // Playback starts at 0.5 s, so reaching step 150 takes about one second of playing out of
        // the four allowed.
        ASSERT_TRUE(WaitFor([&] { return menu->m_slider->GetValue() >= 150; }, 4000));
        SaveScreen(&sheet, "menu-page-playing.png");
        // The position the slider shows is the player's, a step behind at most.
        EXPECT_NEAR(menu->m_slider->GetValue() / 100.0, menu->m_player->GetPosition(), 0.35);
        EXPECT_EQ(title->GetValue(), "Typed while playing"); // the slider's steps leave the edit alone

        // Letting go of the slider pauses there and ends the following.
        MoveSlider(menu, 100);
        ASSERT_TRUE(WaitFor([&] { return menu->m_player->GetPlayState() == CMediaPlayer2::kPaused; }, 3000));
        EXPECT_FALSE(menu->IsFollowingPlayer());
        // Time enough for a page still following the player to move the slider away from 100,
        // which the next check would show.
        PumpFor(300);
        EXPECT_EQ(menu->m_slider->GetValue(), 100);
        EXPECT_NEAR(menu->m_player->GetPosition(), 1.0, 0.05);
        Click(sheet, wxID_OK);
    }));
    EXPECT_EQ(movie->m_strTitle, "Typed while playing");
    EXPECT_NEAR(movie->m_dThumbnailTime, 1.0, 0.05);
}

TEST_F(MoviePropertiesTest, MouseAndKeysOnTheSliderPutThePlayerThere)
{
    CMovieInfo* movie = AddRow(m_moviePath);
    Select(0);
    ASSERT_TRUE(RunSheet([&] { PressButton(IDC_PROPERTY); }, [&](CMoviePropertySheet& sheet) {
        CPropertyPage2* menu = ShowMenuPage(sheet);
        ASSERT_TRUE(menu->m_player->IsUsable());
        wxUIActionSimulator sim;
        // A click on the groove at three quarters puts the knob there; letting go moves the player.
        const wxRect groove = menu->m_slider->GetScreenRect();
        sim.MouseMove(wxPoint(groove.x + groove.width * 3 / 4, groove.y + groove.height / 2));
        PumpFor(60);
        sim.MouseClick();
        PumpFor(400);
        // Three quarters of 600 is 450, but the knob's width and the groove's margins shift the
        // result, so the checks below compare with the value really reached.
        const int clicked = menu->m_slider->GetValue();
        EXPECT_NEAR(clicked, 450, 60);
        // The tolerance is far below the 0.04 s between frames: the player must report the moment
        // the slider asked for, not the time of a nearby frame.
        EXPECT_NEAR(menu->m_player->GetPosition(), clicked / 100.0, 1e-9);
        EXPECT_TRUE(menu->m_player->IsShowingStill());

        // A key moves it one step, and the player with it.
        menu->m_slider->SetFocus();
        PumpFor(60);
        // A simulated key goes to the window with the focus, which is why the slider is given it
        // first.
        sim.Char(WXK_LEFT);
        PumpFor(300);
        EXPECT_EQ(menu->m_slider->GetValue(), clicked - 1);
        EXPECT_NEAR(menu->m_player->GetPosition(), (clicked - 1) / 100.0, 1e-9);
        Click(sheet, wxID_OK);
    }));
    // The click landed between 390 and 510 and the key took one step off, so the moment lies
    // between 3.89 and 5.09 s.
    EXPECT_GT(movie->m_dThumbnailTime, 3.5);
    EXPECT_LT(movie->m_dThumbnailTime, 5.1);
}

// The paused frame keeps its movie's shape on the screen: a DVD picture of wide pixels shows
// 16:9 between black bars, a 4:3 one 4:3; the ring stays round.
TEST_F(MoviePropertiesTest, StillFrameShowsTheMovieAtItsShape)
{
    const RingMovies& rings = TestRingMovies();
    ASSERT_FALSE(rings.folder.empty());
    const RingMovie cases[] = {rings.wideAnamorphicMpeg, rings.narrowReadyMpeg};
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(cases[row].what);
        // The record says 320x240 for either movie, so a wide picture shaped after the record
        // would fail the check below.
        AddRow(cases[row].path);
        // Takes the selection off the rows of earlier rounds, as Select does not, so the sheet
        // opens for the new row.
        for (int other = 0; other < row; ++other)
            m_dlg->m_list->SetItemState(other, 0, wxLIST_STATE_SELECTED);
        Select(row);
        ASSERT_TRUE(RunSheet([&] { PressButton(IDC_PROPERTY); }, [&](CMoviePropertySheet& sheet) {
            CPropertyPage2* menu = ShowMenuPage(sheet);
            ASSERT_TRUE(menu->m_player->IsUsable());
            MoveSlider(menu, 100);
            ASSERT_TRUE(WaitFor([&] { return menu->m_player->IsShowingStill(); }, 3000));
            PumpFor(300);
            CMediaPlayer2* player = menu->m_player;
            // Takes the client area, so the coordinates given to MeasureRing start at the player's
            // own corner.
            const wxImage shot = GrabScreenImage(wxRect(player->ClientToScreen(wxPoint(0, 0)), player->GetClientSize()));
            ASSERT_TRUE(shot.IsOk());
            SaveScreen(&sheet, "still-" + std::to_string(row + 1) + ".png");
            // Inside the panel's sunken border.
            constexpr int kBorder = 3;
            const RingShape shape = MeasureRing(shot.GetData(), shot.GetWidth(), kBorder, kBorder,
                                                shot.GetWidth() - 2 * kBorder, shot.GetHeight() - 2 * kBorder);
            ASSERT_TRUE(shape.found) << shape;
            EXPECT_NEAR(shape.ringAspect, 1.0, 0.05) << shape;
            // Dividing by the expected shape makes the tolerance five per cent for both movies:
            // about 0.09 around 16:9 and 0.07 around 4:3.
            EXPECT_NEAR(shape.PictureAspect() / cases[row].displayAspect, 1.0, 0.05) << shape;
            Click(sheet, wxID_CANCEL);
        }));
    }
}

TEST_F(MoviePropertiesTest, MovieThePlayerCannotOpenStillGetsItsMomentFromTheSlider)
{
    // The last folder name has no blank, so wrapping at blanks alone could not fit the path into
    // its field.
    const std::string folder = m_env.Root() + "/a folder with a rather long name/and_another_one_without_any_blanks_in_it";
    ASSERT_EQ(RunShell("mkdir -p " + ShellQuoteForTest(folder)), 0);
    const std::string broken = folder + "/broken.mpg";
    // The file exists and has a size, but its repeated byte is no movie, so the failure comes from
    // opening it and not from a missing file.
    WriteWholeFile(broken, std::string(200000, '\x5a'));
    CMovieInfo* movie = AddRow(broken);
    Select(0);
    ASSERT_TRUE(RunSheet([&] { PressButton(IDC_PROPERTY); }, [&](CMoviePropertySheet& sheet) {
        // A long path is broken over lines, all of it shown.
        wxString shownFile = Label(sheet.GetPropertiesPage(), IDC_PROP_FILE);
        EXPECT_GE(shownFile.Freq('\n'), 1);
        shownFile.Replace("\n", "");
        EXPECT_EQ(shownFile.utf8_string(), broken);
        SaveScreen(&sheet, "properties-page-long-path.png");
        sheet.GetBookCtrl()->SetSelection(1);
        CPropertyPage2* menu = sheet.GetMenuPage();
        ASSERT_TRUE(menu->IsCreated());
        // The player finds out about the bad file some time after it was given the name, so the
        // failure is waited for.
        ASSERT_TRUE(WaitFor([&] { return !menu->m_player->IsUsable(); }, 5000));
        wxStaticText* failure = menu->m_player->GetFailureText();
        EXPECT_TRUE(failure->IsShown());
        EXPECT_FALSE(menu->m_player->GetMediaCtrl()->IsShown());
        wxString shown = failure->GetLabel();
        // The message is broken at its blanks, so each line break turns back into a blank; in the
        // path above the breaks were added and are simply removed.
        shown.Replace("\n", " ");
        EXPECT_EQ(shown, LoadString(IDS_PLAYER_FAILED));
        EXPECT_EQ(menu->m_player->GetPlayState(), 0);
        EXPECT_EQ(menu->m_slider->GetValue(), 50);
        MoveSlider(menu, 410);
        PumpFor(100);
        SaveScreen(&sheet, "menu-page-cannot-play.png");
        // OK also makes the main window take the thumbnail again; the dialog that follows is ended
        // by RunSheet and its title kept for the check below.
        Click(sheet, wxID_OK);
    }));
    // With no player position to come from, the moment is the slider's own: 410 / 100.
    EXPECT_NEAR(movie->m_dThumbnailTime, 4.10, 1e-9);
    // Taking the thumbnail again fails too, and says so.
    EXPECT_EQ(m_otherDialogs, std::vector<std::string>{"Download decoder"});
}

TEST_F(MoviePropertiesTest, MovieOfNoLengthKeepsItsMoment)
{
    // What the probe reports for a file it cannot read.
    const std::string broken = m_env.Root() + "/empty.mpg";
    WriteWholeFile(broken, "");
    CMovieInfo* movie = AddRow(broken);
    // Replaces the six seconds AddRow wrote, before the sheet reads the record.
    movie->m_dDuration = 0;
    Select(0);
    ASSERT_TRUE(RunSheet([&] { PressButton(IDC_PROPERTY); }, [&](CMoviePropertySheet& sheet) {
        EXPECT_EQ(Label(sheet.GetPropertiesPage(), IDC_PROP_DURATION), "00:00:00");
        CPropertyPage2* menu = ShowMenuPage(sheet);
        EXPECT_EQ(menu->m_slider->GetMin(), 0);
        // The model's range for no length is 0 to 0; a maximum of 1 is accepted too, for a control
        // that needs a range of at least one step.
        EXPECT_LE(menu->m_slider->GetMax(), 1);
        Click(sheet, wxID_OK);
    }));
    // The page was shown and OK pressed, so Commit did run; an empty range must not pull the
    // moment down to 0.
    EXPECT_EQ(movie->m_dThumbnailTime, 0.5);
}

TEST_F(MoviePropertiesTest, PlayerWithoutMediaBackEndSaysSoAndKeepsItsPosition)
{
    wxDialog host(nullptr, wxID_ANY, "player", wxPoint(0, 0), wxSize(300, 240), wxBORDER_NONE);
    new wxWindow(&host, wxID_ANY, wxPoint(-10, -10), wxSize(1, 1));
    // No back end has this name, so no media control is made at all. With a broken movie the
    // control exists and is just hidden.
    auto* player = new CMediaPlayer2(&host, IDC_PROP_PLAYER, wxPoint(10, 10), wxSize(220, 170), "wxNoSuchMediaBackend");
    host.Show();
    PumpFor(100);
    EXPECT_FALSE(player->IsUsable());
    EXPECT_EQ(player->GetMediaCtrl(), nullptr);
    EXPECT_TRUE(player->GetFailureText()->IsShown());
    player->SetFileName(wxString::FromUTF8(m_moviePath));
    // With no media control behind them these calls must do nothing harmful, while SetPosition
    // still keeps the moment, so the slider can choose one without a player.
    player->Pause();
    player->Play();
    player->SetPosition(2.5);
    EXPECT_EQ(player->GetPlayState(), 0);
    EXPECT_EQ(player->GetPosition(), 2.5);
}

// A pipe put where the movie was: the player says at once that it cannot play it, and never
// opens the pipe, whose reader would wait for a writer that never comes.
TEST_F(MoviePropertiesTest, PlayerGivenAPipeInTheMoviesPlaceSaysSoWithoutWaiting)
{
    const std::string pipe = m_env.Root() + "/holiday.mpg";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    wxDialog host(nullptr, wxID_ANY, "player", wxPoint(0, 0), wxSize(300, 240), wxBORDER_NONE);
    auto* player = new CMediaPlayer2(&host, IDC_PROP_PLAYER, wxPoint(10, 10), wxSize(220, 170));
    host.Show();
    PumpFor(100);
    // Without a back end the player would be unusable from the start, and the checks below would
    // pass without the pipe having been looked at.
    if (!player->IsUsable())
        GTEST_SKIP() << "no media back end here";
    // Set up before the player gets the path, so it is in place should the player open the pipe
    // after all.
    CLateWriter writer(pipe);
    player->SetFileName(wxString::FromUTF8(pipe));
    EXPECT_FALSE(writer.Came()) << "the player waited for the pipe's writer";
    EXPECT_FALSE(player->IsUsable());
    EXPECT_TRUE(player->GetFailureText()->IsShown());
}

TEST_F(MoviePropertiesTest, PagesUnderASkin)
{
    CSkinEngine& skin = CSkinEngine::Instance();
    ASSERT_TRUE(skin.LoadSkin(m_env.AppDir() + "kromo.smf"));
    // Chosen before the sheet is opened, so its pages are built with the look already in force.
    skin.SetDialogSkin("Dialog");
    AddRow(m_moviePath);
    Select(0);
    ASSERT_TRUE(RunSheet([&] { PressButton(IDC_PROPERTY); }, [&](CMoviePropertySheet& sheet) {
        const SkinLook* look = skin.FindLook("Dialog");
        ASSERT_TRUE(look);
        EXPECT_EQ(sheet.GetPropertiesPage()->FindWindow(IDC_PROP_DURATION)->GetForegroundColour(), look->text);
        SaveScreen(&sheet, "properties-page-kromo.png");
        CPropertyPage2* menu = ShowMenuPage(sheet);
        EXPECT_EQ(menu->FindWindow(IDC_PROP_SLIDER)->GetBackgroundColour(), look->background);
        SaveScreen(&sheet, "menu-page-kromo.png");
    }));
    // The engine is one shared instance, so the dialog look is taken off again before the next
    // test uses it.
    skin.RemoveDialogSkin();
}

} // namespace
