// The menu designer: the Menu command, the layout, background and text dialogs, what each
// writes into the menu builder and the settings and when, and the preview's pixels.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <functional>
#include <memory>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/colordlg.h>
#include <wx/fontdlg.h>
#include <wx/fontenum.h>
#include <wx/modalhook.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <pango/pango.h>

#include "controls/ColorLabel.h"
#include "controls/ImageButton.h"
#include "controls/PaletteColorButton.h"
#include "engine/settings/AppSettings.h"
#include "engine/menu/DVDMenuBuilder.h"
#include "engine/pictures/PictureFit.h"
#include "engine/movies/MovieInfo.h"
#include "engine/movies/Thumbnails.h"
#include "support/GuiTestApp.h"
#include "support/TestEnv.h"
#include "tests/ui/ModalRun.h"
#include "tests/ui/RealInput.h"
#include "tests/ui/UiTestUtil.h"
#include "ui/DesignMenuDlg.h"
#include "ui/IconResources.h"
#include "ui/MainApp.h"
#include "ui/MainDlg.h"
#include "ui/MenuDesign.h"
#include "ui/MenuSettingsDlgs.h"
#include "ui/Resource.h"
#include "ui/SkinEngine.h"

namespace {

// Paints a made-up picture of a wavy sky over ground. The tint moves the wave and changes the
// colours, so neighbouring thumbnails differ: tint 0 has a sky of (70, 140, 225) over ground of
// (50, 120, 60), tint 1 a sky of (110, 140, 225) over (50, 130, 60).
ThumbnailImage Thumbnail(int tint)
{
    ThumbnailImage img;
    for (int y = 0; y < ThumbnailImage::kHeight; ++y)
        for (int x = 0; x < ThumbnailImage::kWidth; ++x) {
            // Pixels lie row after row without padding, three bytes each in the order red, green,
            // blue.
            unsigned char* p = &img.rgb[(y * ThumbnailImage::kWidth + x) * 3];
            // The horizon stays within five rows of row 34, and each step of tint shifts the wave
            // by 13 columns.
            const bool sky = y < 34 + (int)(5 * std::sin((x + tint * 13) / 8.0));
            // The remainder is taken of 40 * tint before 70 is added, so red stays between 70 and
            // 219 and fits the byte. Tint 4 gives 160 % 150 = 10 and a red of 80.
            p[0] = sky ? (unsigned char)(70 + 40 * tint % 150) : 50;
            p[1] = sky ? 140 : (unsigned char)(120 + 10 * tint % 100);
            p[2] = sky ? 225 : 60;
        }
    return img;
}

wxColour Pixel(const wxImage& image, int x, int y)
{
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

// The pixel of a preview's picture where it shows the canvas point (x, y): the page is shown
// 4:3, centred in the window.
wxColour ShownPixel(const wxImage& shot, int x, int y)
{
    // The canvas is 720 by 576 but is shown 4:3, so x and y are scaled by different factors. With
    // a fit of 400 by 300 at the origin, the canvas point (4, 572) is read at x = 4 * 400 / 720 =
    // 2 and y = 572 * 300 / 576 = 297.
    const PictureFit fit = FitPictureInBox(kMenuDisplayAspect, shot.GetWidth(), shot.GetHeight());
    return Pixel(shot, fit.x + x * fit.width / 720, fit.y + y * fit.height / 576);
}

// What the window shows now.
wxImage Grab(wxWindow* window)
{
    // Update carries out a pending repaint and the pump gives the result time to reach the screen.
    // The pixels are then copied from the window rather than drawn anew, so a preview that missed
    // its repaint shows old pixels here.
    window->Update();
    PumpFor(80);
    wxClientDC src(window);
    const wxSize size = window->GetClientSize();
    wxBitmap bmp(size.x, size.y);
    {
        // The memory DC lives in its own block so that the bitmap is no longer selected into it
        // when it is converted to an image.
        wxMemoryDC mem(bmp);
        mem.Blit(0, 0, size.x, size.y, &src, 0, 0);
    }
    return bmp.ConvertToImage();
}

// Compares channel by channel, and the largest single difference decides. A tolerance is needed
// because JPEG coding and the scaling of the preview both move colours a little.
bool Near(const wxColour& a, const wxColour& b, int tolerance = 12)
{
    return std::abs(a.Red() - b.Red()) <= tolerance && std::abs(a.Green() - b.Green()) <= tolerance &&
           std::abs(a.Blue() - b.Blue()) <= tolerance;
}

// EXPECT_PRED2 calls its predicate with exactly two arguments, and a default argument is not used
// through a function pointer, so Near cannot be handed to it directly.
bool Close(const wxColour& a, const wxColour& b) { return Near(a, b); }

// Sends the button's command straight to the dialog, without pointer or focus. The handler runs
// inside this call: if it opens a modal dialog, Click returns after that dialog has closed, and
// what it wrote can be checked on the next line. RealClick is the counterpart that goes through
// the actual button.
void Click(wxWindow* dlg, int id)
{
    wxCommandEvent e(wxEVT_BUTTON, id);
    e.SetEventObject(dlg->FindWindow(id));
    dlg->GetEventHandler()->ProcessEvent(e);
}

// Runs `action` on the modal dialog of type T as soon as it is up, however long it takes to
// come; a test whose dialog never came fails when it ends.
std::vector<int>& AwaitedDialogs()
{
    // One list serves the whole process, so TearDown has to empty it, or the next test would check
    // tickets that are not its own.
    static std::vector<int> tickets;
    return tickets;
}

// Call this before the step that opens the dialog, because ShowModal returns when the dialog has
// closed and nothing after it could act on the dialog. The action also has to end the dialog. It
// is kept by value and runs later, so locals it captures by reference must live until then.
template <class T>
void WhenModal(std::function<void(T&)> action)
{
    AwaitedDialogs().push_back(
        ModalActions::Instance().Add(IsDialogOf<T>, [action](wxDialog& d) { action(*dynamic_cast<T*>(&d)); }));
}

// Waits for what a real click or key starts in a dialog: a nested dialog that came and went.
void WaitFor(const bool& seen)
{
    // The flag is a reference and is read again while events are pumped, so an action that sets it
    // during the pumping ends the wait. On a timeout the test fails but goes on.
    EXPECT_TRUE(PumpUntil([&] { return seen; })) << "the dialog did not come";
}

// Puts the test's own builder, movie list and thumbnails behind the program's globals and replaces
// the font, picture and message dialogs with recorders that answer at once. SetUp keeps what was
// there and TearDown puts it back, so tests do not see each other's menus.
class MenuDesignerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareUiTest();
        InstallIconResources();
        // Paired with Exit in TearDown, which also drops a skin that a test has loaded.
        CSkinEngine::Instance().Init();
        m_builder = std::make_unique<CDVDMenuBuilder>();
        m_oldBuilder = g_builder;
        g_builder = m_builder.get();
        m_oldRows = g_movieList;
        g_movieList = &m_rows;
        m_oldThumbnails = g_thumbnails;
        g_thumbnails = &m_thumbnails;
        // The whole record is copied, but TearDown puts back layout, headline and footline from
        // it. A test that changes another setting has to restore that one itself.
        m_saved = g_settings;
        // Style 1 has 8 thumbnails per page, style 0 has 6 and style 2 has 12. The page counts in
        // the tests rest on this starting value.
        g_settings.layout = 1;
        g_settings.headline = 1;
        g_settings.footline = 1;
        // Stands in for the font dialog. The arguments are recorded before the answer is looked
        // at, so a test can check what the dialog would have opened on. With no answer set it
        // returns false, as Cancel does, and leaves font and colour as they came.
        m_oldFont = SetFontDialogRunner([this](wxWindow*, LOGFONT& lf, COLORREF& colour) {
            m_fontAsked.push_back(lf);
            m_colourAsked.push_back(colour);
            if (!m_fontAnswer)
                return false;
            lf = *m_fontAnswer;
            colour = m_colourAnswer;
            return true;
        });
        // Stands in for the file dialog. An empty answer plays the part of Cancel and leaves the
        // path as it came.
        m_oldPicture = SetPictureDialogRunner([this](wxWindow*, const wxString& title, const wxString& wildcard,
                                                     wxString& path) {
            m_pictureTitle = title;
            m_pictureWildcard = wildcard;
            if (m_pictureAnswer.empty())
                return false;
            path = m_pictureAnswer;
            return true;
        });
        // Messages are collected instead of shown, since a message box would wait for a user.
        m_oldInfo = SetInfoMessageRunner([this](const wxString& text) { m_messages.push_back(text.utf8_string()); });
    }

    void TearDown() override
    {
        // Withdraw must answer true for a ticket whose action has run. This check catches an
        // action that never ran, whose expectations would otherwise be skipped without a word.
        for (int ticket : AwaitedDialogs())
            EXPECT_TRUE(ModalActions::Instance().Withdraw(ticket)) << "a dialog the test waited for did not open";
        AwaitedDialogs().clear();
        // Destroy on a top-level window takes effect later, from the event loop. The pump that
        // follows lets the designer go while the globals still point at the builder and thumbnails
        // it was opened on.
        if (m_designer)
            m_designer->Destroy();
        PumpFor(50);
        SetFontDialogRunner(m_oldFont);
        SetPictureDialogRunner(m_oldPicture);
        SetInfoMessageRunner(m_oldInfo);
        CSkinEngine::Instance().Exit();
        CMainApp::m_bSkinActive = false;
        // The globals go back to their old values before the members they pointed at are destroyed
        // with the fixture.
        g_builder = m_oldBuilder;
        g_movieList = m_oldRows;
        g_thumbnails = m_oldThumbnails;
        g_settings.layout = m_saved.layout;
        g_settings.headline = m_saved.headline;
        g_settings.footline = m_saved.footline;
        // m_movies is declared after m_rows and is therefore destroyed first. Emptying the rows
        // here keeps them from holding pointers to freed movies.
        m_rows.Assign({});
    }

    // n movies in the list, with thumbnails, and the builder filled as the Menu command does.
    void SetMovies(int n)
    {
        // This frees the movies of an earlier call while m_rows still points at them, so nothing
        // may read the rows until Assign has replaced them below.
        m_movies.clear();
        std::vector<CMovieInfo*> rows;
        for (int i = 0; i < n; ++i) {
            auto m = std::make_unique<CMovieInfo>();
            // Files count from 0 and titles from 1: movie0.mpg is "Movie 1". The files are not
            // created; the tests need the entries, not the videos.
            m->m_strPath = m_env.Root() + "/movie" + std::to_string(i) + ".mpg";
            m->m_strTitle = "Movie " + std::to_string(i + 1);
            m->m_nImageIndex = m_thumbnails.Add(Thumbnail(i));
            rows.push_back(m.get());
            m_movies.push_back(std::move(m));
        }
        m_rows.Assign(rows);
        // The layout is taken from the settings at this moment, so a test that wants another style
        // sets it before calling SetMovies.
        FillBuilderFromList(*g_builder, &m_rows, g_settings.layout);
    }

    // Gives the test a builder with its default texts, fonts and colours. Titles are not carried
    // over; call FillBuilderFromList afterwards if they matter.
    void ResetBuilder()
    {
        m_builder = std::make_unique<CDVDMenuBuilder>();
        // The assignment above has freed the builder that g_builder pointed at, so the global has
        // to follow at once.
        g_builder = m_builder.get();
    }

    // The designer shown without a modal loop, for the buttons whose dialogs are modal.
    CDesignMenuDlg& OpenDesigner()
    {
        // The fixture keeps one designer and TearDown destroys that one. A test that opens a
        // second must first destroy the first and set m_designer to null, or the first is left
        // behind.
        m_designer = new CDesignMenuDlg;
        EXPECT_TRUE(m_designer->IsOk());
        m_designer->Show();
        PumpFor(150);
        return *m_designer;
    }

    // A picture file of one colour, made by ffmpeg.
    std::string MakePicture(const std::string& name, const char* colour)
    {
        // The ending of the name tells ffmpeg which format to write, so "sunset.jpg" becomes a
        // JPEG and "grass.png" a PNG. The colour is in ffmpeg's notation, such as 0xE08020 for red
        // 224, green 128, blue 32.
        const std::string path = m_env.Root() + "/" + name;
        EXPECT_EQ(RunShell("ffmpeg -v error -y -f lavfi -i color=c=" + std::string(colour) +
                           ":s=320x240 -frames:v 1 " + ShellQuoteForTest(path)),
                  0);
        return path;
    }

    TestEnv m_env;
    std::unique_ptr<CDVDMenuBuilder> m_builder;
    CDVDMenuBuilder* m_oldBuilder = nullptr;
    // Holds bare pointers; the movies themselves belong to m_movies.
    CMovieRows m_rows;
    CMovieListView* m_oldRows = nullptr;
    CThumbnailList m_thumbnails;
    CThumbnailList* m_oldThumbnails = nullptr;
    std::vector<std::unique_ptr<CMovieInfo>> m_movies;
    CAppSettings m_saved;
    // Null while no designer is open. A test that destroys the designer itself must clear this, or
    // TearDown would destroy it a second time.
    CDesignMenuDlg* m_designer = nullptr;

    FontDialogRunner m_oldFont;
    std::vector<LOGFONT> m_fontAsked;
    std::vector<COLORREF> m_colourAsked;
    // Null means the user cancels the font dialog.
    std::unique_ptr<LOGFONT> m_fontAnswer;
    COLORREF m_colourAnswer = 0;

    PictureDialogRunner m_oldPicture;
    wxString m_pictureTitle, m_pictureWildcard, m_pictureAnswer;

    InfoMessageRunner m_oldInfo;
    std::vector<std::string> m_messages;
};

// ---- the logic the dialogs write through ----

TEST_F(MenuDesignerTest, FontDialogOpensOnTheHeightScaledToTheScreen)
{
    // The shown height is stored * dpi / 72, rounded to the nearest whole number with the sign
    // kept. 56 at 96 dpi is 74.67 and becomes 75, -20 is -26.67 and becomes -27, and 56 at 120 dpi
    // is 93.33 and becomes 93. At 72 dpi nothing changes.
    struct Case {
        int stored, dpi, shown;
    } cases[] = {{56, 96, 75}, {22, 96, 29}, {-20, 96, -27}, {24, 72, 24}, {0, 96, 0}, {56, 120, 93}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        LOGFONT lf = MakeLogFont("Arial", c.stored, 700);
        lf.lfItalic = 1;
        LOGFONT shown = FontForDialog(lf, c.dpi);
        EXPECT_EQ(shown.lfHeight, c.shown);
        // With the stored height put back, one comparison of the whole record covers the other
        // fields.
        shown.lfHeight = lf.lfHeight;
        EXPECT_EQ(shown, lf) << "only the height changes";
    }
}

TEST_F(MenuDesignerTest, FontDialogOpensOnTheTextsInstalledFaceInWholePoints)
{
    // A character height of 20 (27 screen pixels at 96 dpi) is 20 points; the builder's
    // header cell height of 56 (75 pixels) is the em of the font in it, below 75 * 72 / 96.
    LOGFONT header = g_builder->m_lfHeader;
    LOGFONT small = MakeLogFont("Arial", -20, 400);
    small.lfItalic = 1;
    // The way there and back does not come out even: 20 points are 26.67 pixels, rounded to 27,
    // and 27 * 72 / 96 is 20.25. The font must still say exactly 20, which is why the fractional
    // size is checked too.
    const wxFont f = DialogInitialFont(FontForDialog(small, 96), 96);
    EXPECT_EQ(f.GetPointSize(), 20);
    EXPECT_EQ(f.GetFractionalPointSize(), 20.0);
    EXPECT_EQ(f.GetStyle(), wxFONTSTYLE_ITALIC);
    EXPECT_TRUE(wxFontEnumerator::IsValidFacename(f.GetFaceName())) << f.GetFaceName();
    EXPECT_EQ(f.GetFaceName(), InstalledFamilyFor("Arial"));
    const wxFont h = DialogInitialFont(FontForDialog(header, 96), 96);
    // The bounds are loose because the share of the cell height taken by the em depends on the
    // installed font.
    EXPECT_GT(h.GetPointSize(), 46);
    EXPECT_LT(h.GetPointSize(), 56);
    EXPECT_EQ(h.GetFractionalPointSize(), (double)h.GetPointSize());
    // The record's 600 is between the family's two faces; the chooser opens on the bold one.
    EXPECT_EQ(h.GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_TRUE(wxFontEnumerator::IsValidFacename(h.GetFaceName())) << h.GetFaceName();
}

TEST_F(MenuDesignerTest, LayoutChoiceWithoutSelectionKeepsAStyleInRange)
{
    CAppSettings s;
    // 7 lies outside the three styles and -1 is what a wxChoice reports with nothing selected.
    // Neither may end up in the settings, so the default is stored. The two check boxes are still
    // taken over, as 0 and 1.
    s.layout = 7;
    StoreLayoutChoice(s, -1, false, true);
    EXPECT_EQ(s.layout, CAppSettings::kDefaultLayout);
    EXPECT_EQ(s.headline, 0);
    EXPECT_EQ(s.footline, 1);
    StoreLayoutChoice(s, 0, true, false);
    EXPECT_EQ(s.layout, 0);
    EXPECT_EQ(s.headline, 1);
    EXPECT_EQ(s.footline, 0);
}

TEST_F(MenuDesignerTest, WildcardListsEveryPictureTypeInPairs)
{
    const wxString w = BackgroundPictureWildcard();
    // The escape character is switched off with 0, so a backslash would stay an ordinary
    // character. The 36 parts are 18 pairs: a description at each even index and its patterns at
    // the odd index after it.
    const wxArrayString parts = wxSplit(w, '|', 0);
    ASSERT_EQ(parts.size(), 36u);
    EXPECT_EQ(parts[0], "Supported files");
    // Each pattern comes in lower and upper case because file names are matched by case here.
    EXPECT_TRUE(parts[1].StartsWith("*.bmp;*.BMP;*.gif;"));
    EXPECT_TRUE(parts[1].EndsWith("*.ras;*.RAS"));
    EXPECT_EQ(parts[2], "\t\tBMP files");
    EXPECT_EQ(parts[6], "JPG files");
    EXPECT_EQ(parts[7], "*.jpg;*.JPG;*.jpeg;*.JPEG");
    EXPECT_EQ(parts[20], "\t\tWMF EMF files");
    EXPECT_EQ(parts[34], "RAS files");
}

// ---- the Menu command of the main window ----

class MenuCommandTest : public MenuDesignerTest {
protected:
    // From here on g_builder is the main window's builder and no longer m_builder, so tests must
    // read it through the global after this call.
    CMainDlg& OpenMain()
    {
        m_main = new CMainDlg;
        EXPECT_TRUE(m_main->IsOk());
        // The window makes its own builder; the test watches that one.
        m_main->Show();
        PumpFor(100);
        return *m_main;
    }
    void TearDown() override
    {
        if (m_main)
            m_main->Destroy();
        PumpFor(50);
        m_main = nullptr;
        MenuDesignerTest::TearDown();
    }
    // Unlike SetMovies, this fills the main window's own list and leaves the builder alone, so
    // that the Menu command has to do the filling.
    void AddRows(int n)
    {
        for (int i = 0; i < n; ++i) {
            auto* m = new CMovieInfo;
            m->m_strPath = m_env.Root() + "/clip" + std::to_string(i) + ".mpg";
            m->m_strTitle = "Clip " + std::to_string(i + 1);
            m->m_nImageIndex = m_main->AddThumbnail(Thumbnail(i));
            m_main->AppendMovieRow(m);
        }
    }
    CMainDlg* m_main = nullptr;
};

TEST_F(MenuCommandTest, WithoutMoviesOnlyTheMessageComes)
{
    CMainDlg& dlg = OpenMain();
    CMovieInfo lone;
    lone.m_strTitle = "left over";
    g_builder->LoadLayout(0);
    // This title must still be there at the end, which shows that the command stops at the message
    // before it clears or refills the builder.
    g_builder->AddTitle(lone, 0);
    // No action waits for a designer here, because none may open on an empty list.
    Click(&dlg, IDC_MENU);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], "No video files, please click \"Add\" button to select video files first.");
    ASSERT_EQ(g_builder->m_titles.size(), 1u);
    EXPECT_EQ(g_builder->m_titles[0]->m_strTitle, "left over");
}

TEST_F(MenuCommandTest, FillsTheBuilderInListOrderAndTheStatusNamesTheStyleInForce)
{
    g_settings.layout = 1;
    CMainDlg& dlg = OpenMain();
    AddRows(3);
    // A title from an earlier run must not survive.
    CMovieInfo stale;
    stale.m_strTitle = "stale";
    g_builder->AddTitle(stale, 0);

    // The actions below set flags by reference. That works because Click on IDC_MENU returns after
    // the designer has closed, so the locals outlive both runs.
    bool seen = false;
    WhenModal<CDesignMenuDlg>([&](CDesignMenuDlg& designer) {
        seen = true;
        ASSERT_EQ(g_builder->m_titles.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(g_builder->m_titles[i]->m_strTitle, "Clip " + std::to_string(i + 1));
            EXPECT_EQ(g_builder->m_titles[i]->m_nTitleNumber, i + 1);
            EXPECT_GT(g_builder->m_titles[i]->m_thumbRect.cx, 0) << "the designer applies the layout";
        }
        EXPECT_EQ(g_builder->GetItemsPerPage(), 8);
        // The setting is changed while the builder still holds 8 per page. When the status text
        // says 6 afterwards, it was read from the setting after the designer closed and not from
        // the builder.
        g_settings.layout = 0;
        Click(&designer, wxID_OK); // "Exit"
    });
    Click(&dlg, IDC_MENU);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(dlg.FindWindow(IDC_MENU_STYLE)->GetLabel(), "Menu Style - 6 Thumbnail");

    // The style chosen in "Menu layout" is in force however the designer is left: after
    // Escape the text names it too.
    bool layoutSeen = false;
    WhenModal<CDesignMenuDlg>([&](CDesignMenuDlg& designer) {
        EXPECT_EQ(g_builder->GetItemsPerPage(), 6) << "the layout was loaded from the setting at that time";
        // Registered before the click that opens the layout dialog, since its action has to be
        // waiting when that dialog comes up.
        WhenModal<CMenuLayoutDlg>([&](CMenuLayoutDlg& layout) {
            layoutSeen = true;
            layout.m_cbLayout->SetSelection(2);
            RealClick(layout.FindWindow(wxID_OK));
        });
        RealClick(designer.FindWindow(IDC_DESIGN_LAYOUT));
        // Escape must go to the designer, so it is sent after the layout dialog has had its turn.
        // Sent earlier, it could cancel the layout dialog and the choice of 12 would be lost.
        WaitFor(layoutSeen);
        RealKey(WXK_ESCAPE, &designer);
    });
    Click(&dlg, IDC_MENU);
    EXPECT_TRUE(layoutSeen);
    EXPECT_EQ(g_settings.layout, 2);
    EXPECT_EQ(dlg.FindWindow(IDC_MENU_STYLE)->GetLabel(), "Menu Style - 12 Thumbnail");
}

// ---- the designer and its preview ----

TEST_F(MenuDesignerTest, DesignerShowsTheBannerAndPreviewOfPageOne)
{
    SetMovies(3);
    // A strong blue that neither the thumbnails nor the black bars contain, so the tests below can
    // tell background from the rest.
    g_builder->m_crBackground = RGB(20, 40, 160);
    CDesignMenuDlg& dlg = OpenDesigner();
    ASSERT_TRUE(dlg.m_pTitlePanel);
    EXPECT_EQ(dlg.GetTitle(), "Design menu");
    EXPECT_EQ(dlg.m_pTitlePanel->GetRect(), dlg.FindWindow(IDC_BANNER_PLACE)->GetRect());
    EXPECT_EQ(dlg.m_pTitlePanel->m_lblTitle->GetLabel(), "My Video DVD Menu");
    EXPECT_EQ(dlg.m_pTitlePanel->m_lblText->GetLabel(),
              "You can change the look of menu by click layout, background, text buttons");
    EXPECT_EQ(dlg.m_pTitlePanel->GetBackgroundKind(), CBitmapBkDialog::kBackImage);
    EXPECT_TRUE(dlg.m_pTitlePanel->GetImage().GetBits()) << "the banner picture loaded";
    // The first pair spells out its type and the others are converted to it; an id and the label
    // its button must carry.
    for (auto [id, text] : {std::pair{IDC_DESIGN_LAYOUT, "Layout"}, {IDC_DESIGN_BACKGROUND, "Background"},
                            {IDC_DESIGN_TEXT, "Text"}, {wxID_OK, "Exit"}})
        EXPECT_EQ(dlg.FindWindow(id)->GetLabel(), text);

    // The preview is page 1 scaled into the window as a 4:3 screen shows it, black bars
    // around it where the window has another shape: the background colour in a corner.
    const wxImage shot = Grab(dlg.m_preview);
    // The point lies in the bottom left corner of the 720 by 576 page, clear of texts and
    // thumbnails.
    EXPECT_PRED2(Close, ShownPixel(shot, 4, 572), wxColour(20, 40, 160));
    // The box starts inside out, with left and top at the far edges and right and bottom at 0, so
    // the first pixel that is not black sets all four sides. Right and bottom are exclusive:
    // columns 0 to 399 give right = 400 and a width of 400. In an all-black window the height
    // stays negative and the check below fails.
    RECT shown{shot.GetWidth(), shot.GetHeight(), 0, 0};
    for (int y = 0; y < shot.GetHeight(); ++y)
        for (int x = 0; x < shot.GetWidth(); ++x)
            if (Pixel(shot, x, y) != *wxBLACK)
                shown = RECT{std::min(shown.left, x), std::min(shown.top, y), std::max(shown.right, x + 1),
                             std::max(shown.bottom, y + 1)};
    // Has to be an ASSERT, as the next line divides by the height.
    ASSERT_GT(shown.Height(), 100);
    EXPECT_NEAR((double)shown.Width() / shown.Height(), 4.0 / 3.0, 0.01)
        << shown.Width() << "x" << shown.Height() << " in " << shot.GetWidth() << "x" << shot.GetHeight();
    // The first thumbnail sits at the same relative place as on the canvas.
    const MenuLayoutEntry& e = g_builder->m_layout.GetEntry(0);
    const wxImage page = RenderMenuPreview(*g_builder);
    const int cx = e.thumbX + e.thumbCx / 2, cy = e.thumbY + e.thumbCy / 2;
    // Thumbnail 0 has a green of 140 in the sky and 120 in the ground, against 40 in the
    // background. The centre therefore differs by more than 30 on whichever side of the horizon it
    // falls. The page is checked first, so that a failure in the window alone points at the
    // preview and not at the rendering.
    EXPECT_FALSE(Near(Pixel(page, cx, cy), wxColour(20, 40, 160), 30));
    EXPECT_FALSE(Near(ShownPixel(shot, cx, cy), wxColour(20, 40, 160), 30))
        << "the thumbnail shows in the preview";
}

TEST_F(MenuDesignerTest, LayoutOkRebuildsTitlesAndCancelTouchesNothing)
{
    SetMovies(8);
    CDesignMenuDlg& dlg = OpenDesigner();
    EXPECT_EQ(g_builder->m_pages.size(), 1u);
    // Kept for comparing addresses and not for reading through it. After Cancel the same address
    // shows that the titles were not rebuilt.
    const CMenuItem* first = g_builder->m_titles[0].get();
    const wxImage before = RenderMenuPreview(*g_builder);
    EXPECT_EQ(Pixel(before, 360, 100), *wxWHITE) << "header line";

    // Cancel: the same items, pages and settings.
    WhenModal<CMenuLayoutDlg>([&](CMenuLayoutDlg& layout) {
        EXPECT_EQ(layout.GetTitle(), "Menu layout");
        ASSERT_EQ(layout.m_cbLayout->GetCount(), 3u);
        EXPECT_EQ(layout.m_cbLayout->GetString(0), "6 Thumbnails style");
        EXPECT_EQ(layout.m_cbLayout->GetString(2), "12 Thumbnails style");
        EXPECT_EQ(layout.m_cbLayout->GetSelection(), 1);
        EXPECT_TRUE(dynamic_cast<wxCheckBox*>(layout.FindWindow(IDC_HEADER_LINE))->GetValue());
        // The controls are changed before Cancel so that there is something to throw away; an
        // untouched dialog would prove nothing.
        layout.m_cbLayout->SetSelection(0);
        dynamic_cast<wxCheckBox*>(layout.FindWindow(IDC_HEADER_LINE))->SetValue(false);
        Click(&layout, wxID_CANCEL);
    });
    Click(&dlg, IDC_DESIGN_LAYOUT);
    EXPECT_EQ(g_settings.layout, 1);
    EXPECT_EQ(g_settings.headline, 1);
    EXPECT_EQ(g_builder->m_titles[0].get(), first);
    EXPECT_EQ(g_builder->m_pages.size(), 1u);

    // OK with six per page and no header line: two pages, rebuilt in list order.
    std::swap(m_movies[0], m_movies[1]);
    m_rows.Assign({m_movies[0].get(), m_movies[1].get(), m_movies[2].get(), m_movies[3].get(), m_movies[4].get(),
                   m_movies[5].get(), m_movies[6].get(), m_movies[7].get()});
    WhenModal<CMenuLayoutDlg>([&](CMenuLayoutDlg& layout) {
        layout.m_cbLayout->SetSelection(0);
        dynamic_cast<wxCheckBox*>(layout.FindWindow(IDC_HEADER_LINE))->SetValue(false);
        Click(&layout, wxID_OK);
    });
    Click(&dlg, IDC_DESIGN_LAYOUT);
    EXPECT_EQ(g_settings.layout, 0);
    EXPECT_EQ(g_settings.headline, 0);
    EXPECT_EQ(g_settings.footline, 1);
    ASSERT_EQ(g_builder->m_titles.size(), 8u);
    EXPECT_EQ(g_builder->m_titles[0]->m_strTitle, "Movie 2");
    EXPECT_EQ(g_builder->m_titles[1]->m_strTitle, "Movie 1");
    // Eight titles at six per page make one page of six and one of two.
    EXPECT_EQ(g_builder->m_pages.size(), 2u);
    EXPECT_EQ(g_builder->m_titles[0]->m_thumbRect.x, g_builder->m_layout.GetEntry(0).thumbX);
    const wxImage after = RenderMenuPreview(*g_builder);
    EXPECT_NE(Pixel(after, 360, 100), *wxWHITE) << "no header line";
    const wxImage shot = Grab(dlg.m_preview);
    // The wide tolerance is for the scaled preview, where a thin line mixes with its neighbours
    // and would no longer be pure white.
    EXPECT_FALSE(Near(ShownPixel(shot, 360, 100), *wxWHITE, 60))
        << "the preview was repainted";
}

TEST_F(MenuDesignerTest, BackgroundOkStoresPathAndColourAndBrowseCancelClearsThePath)
{
    SetMovies(2);
    // A JPEG does not keep colours exactly, which is why the corner is later compared with Close
    // and not for equality.
    const std::string jpg = MakePicture("sunset.jpg", "0xE08020");
    g_builder->m_strBackground = jpg; // the dialog ignores what the builder holds
    g_builder->m_crBackground = RGB(200, 30, 30);
    CDesignMenuDlg& dlg = OpenDesigner();

    // Untouched OK: no picture, the colour the button showed.
    WhenModal<CMenuBackgroundDlg>([&](CMenuBackgroundDlg& bk) {
        EXPECT_EQ(bk.GetTitle(), "Menu backgound settings");
        EXPECT_EQ(dynamic_cast<wxTextCtrl*>(bk.FindWindow(IDC_BACKGROUND_PICTURE))->GetValue(), "");
        EXPECT_EQ(bk.m_btnColor->GetColor(), RGB(200, 30, 30));
        EXPECT_TRUE(bk.m_btnBrowse->GetIcon(1).IsOk());
        // The dialog opens with an empty path although the builder has one, so OK without touching
        // anything removes the picture from the menu.
        Click(&bk, wxID_OK);
    });
    Click(&dlg, IDC_DESIGN_BACKGROUND);
    EXPECT_EQ(g_builder->m_strBackground, "");
    EXPECT_EQ(g_builder->m_crBackground, RGB(200, 30, 30));
    wxImage shot = Grab(dlg.m_preview);
    EXPECT_PRED2(Close, ShownPixel(shot, 3, 573), wxColour(200, 30, 30));

    // Browse, OK: the path fills and the colour label is disabled; OK stores it; a new colour
    // picked on the way goes with it.
    m_pictureAnswer = wxString::FromUTF8(jpg);
    WhenModal<CMenuBackgroundDlg>([&](CMenuBackgroundDlg& bk) {
        Click(&bk, IDC_BROWSE_PICTURE);
        EXPECT_EQ(m_pictureTitle, "Select background picture");
        EXPECT_EQ(m_pictureWildcard, BackgroundPictureWildcard());
        EXPECT_EQ(dynamic_cast<wxTextCtrl*>(bk.FindWindow(IDC_BACKGROUND_PICTURE))->GetValue(), jpg);
        EXPECT_FALSE(bk.m_lblColor->IsEnabled());
        // The dialog gets a moment to take in the new colour before OK is pressed.
        bk.m_btnColor->SetColor(RGB(0, 128, 0));
        PumpFor(30);
        Click(&bk, wxID_OK);
    });
    Click(&dlg, IDC_DESIGN_BACKGROUND);
    EXPECT_EQ(g_builder->m_strBackground, jpg);
    EXPECT_EQ(g_builder->m_crBackground, RGB(0, 128, 0));
    shot = Grab(dlg.m_preview);
    // Both a picture and a colour are stored now, and the picture wins: the corner is orange and
    // not the green just chosen.
    EXPECT_PRED2(Close, ShownPixel(shot, 3, 573), wxColour(0xE0, 0x80, 0x20)) << "the picture shows";

    // A path typed by hand, then Browse and Cancel: the path is gone, the label enabled.
    m_pictureAnswer.clear();
    WhenModal<CMenuBackgroundDlg>([&](CMenuBackgroundDlg& bk) {
        auto* edit = dynamic_cast<wxTextCtrl*>(bk.FindWindow(IDC_BACKGROUND_PICTURE));
        // ChangeValue sends no text event, so the label does not react to it. The label is
        // disabled by hand on the next line to set up the state that a chosen picture leaves.
        edit->ChangeValue("/somewhere/else.png");
        bk.m_lblColor->Disable();
        Click(&bk, IDC_BROWSE_PICTURE);
        EXPECT_EQ(edit->GetValue(), "");
        EXPECT_TRUE(bk.m_lblColor->IsEnabled());
        Click(&bk, wxID_CANCEL);
    });
    Click(&dlg, IDC_DESIGN_BACKGROUND);
    EXPECT_EQ(g_builder->m_strBackground, jpg) << "Cancel stores nothing";

    // A typed path is taken as it is: a PNG.
    const std::string png = MakePicture("grass.png", "0x20A040");
    WhenModal<CMenuBackgroundDlg>([&](CMenuBackgroundDlg& bk) {
        // No text event is sent here either, so OK has to read the path from the box itself.
        dynamic_cast<wxTextCtrl*>(bk.FindWindow(IDC_BACKGROUND_PICTURE))->ChangeValue(wxString::FromUTF8(png));
        Click(&bk, wxID_OK);
    });
    Click(&dlg, IDC_DESIGN_BACKGROUND);
    EXPECT_EQ(g_builder->m_strBackground, png);
    shot = Grab(dlg.m_preview);
    EXPECT_PRED2(Close, ShownPixel(shot, 3, 573), wxColour(0x20, 0xA0, 0x40));
}

// A picture the pages cannot draw is said so, with its reason, in the designer the user is
// looking at; a good picture chosen afterwards takes the words away again.
TEST_F(MenuDesignerTest, APictureThatCannotBeDrawnIsExplainedInTheDesigner)
{
    SetMovies(2);
    g_builder->m_crBackground = RGB(30, 60, 150);
    const std::string text = m_env.Root() + "/holiday.jpg";
    // The name says JPEG but the content is plain text, so the problem can be found by looking
    // into the file and not by its name.
    WriteWholeFile(text, "These are the words of a song, not a picture.\n");
    const std::string folder = m_env.Root() + "/album.png";
    ASSERT_EQ(RunShell("mkdir " + ShellQuoteForTest(folder)), 0);
    const std::string good = MakePicture("meadow.jpg", "0x40B040");
    struct Case {
        std::string picture;
        const char* reason; // empty: drawn, nothing said
    } cases[] = {
        {text, "\"holiday.jpg\" is not drawn: it is not a JPEG picture."},
        {m_env.Root() + "/gone.png", "\"gone.png\" is not drawn: No such file or directory."},
        {folder, "\"album.png\" is not drawn: it is a folder"},
        {m_env.Root() + "/notes.txt", "\"notes.txt\" is not drawn: its name does not end in a picture type"},
        {good, ""},
    };
    // The designer runs modally; Background and OK are pressed with the pointer.
    WhenModal<CDesignMenuDlg>([&](CDesignMenuDlg& designer) {
        wxStaticText* problem = designer.m_lblPictureProblem;
        ASSERT_TRUE(problem);
        EXPECT_FALSE(problem->IsShown()) << "no picture yet";
        // The order matters: the good picture comes last, after four bad ones, so the label has to
        // be hidden again and not merely left hidden.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.picture);
            m_pictureAnswer = wxString::FromUTF8(c.picture);
            bool backgroundSeen = false;
            WhenModal<CMenuBackgroundDlg>([&](CMenuBackgroundDlg& bk) {
                backgroundSeen = true;
                RealClick(bk.FindWindow(IDC_BROWSE_PICTURE));
                RealClick(bk.FindWindow(wxID_OK));
            });
            RealClick(designer.FindWindow(IDC_DESIGN_BACKGROUND));
            WaitFor(backgroundSeen);
            PumpFor(200);
            // The path is stored even when the picture cannot be drawn. The message explains the
            // choice but does not undo it.
            ASSERT_EQ(g_builder->m_strBackground, c.picture);
            if (*c.reason) {
                EXPECT_TRUE(problem->IsShown());
                // The label breaks long messages into lines, so line breaks are turned into spaces
                // before the search.
                wxString said = problem->GetLabel();
                said.Replace("\n", " ");
                EXPECT_NE(said.Find(wxString::FromUTF8(c.reason)), wxNOT_FOUND) << said;
            } else {
                EXPECT_FALSE(problem->IsShown());
            }
            if (c.picture == text) {
                // What the preview shows instead: the background colour.
                const wxImage shot = Grab(designer.m_preview);
                EXPECT_PRED2(Close, ShownPixel(shot, 3, 573), wxColour(30, 60, 150));
                EXPECT_TRUE(SaveWindowScreenshot(&designer, TestOutputDir("menu-designer") + "picture-not-drawn.png"));
            }
        }
        // Ends the modal loop once the cases are through, so that ShowModal below returns.
        RealKey(WXK_ESCAPE, &designer);
    });
    // This designer may live on the stack because its modal loop is over before it goes out of
    // scope. m_designer stays null, so TearDown leaves it alone.
    CDesignMenuDlg designer;
    ASSERT_TRUE(designer.IsOk());
    designer.ShowModal();
}

// A picture that became unreadable since it was chosen is explained as soon as the designer opens.
TEST_F(MenuDesignerTest, APictureSpoiledSinceItWasChosenIsExplainedWhenTheDesignerOpens)
{
    SetMovies(1);
    const std::string picture = MakePicture("beach.png", "0x2060E0");
    g_builder->m_strBackground = picture;
    {
        CDesignMenuDlg& dlg = OpenDesigner();
        EXPECT_FALSE(dlg.m_lblPictureProblem->IsShown());
        // The first designer has to be gone before the file is spoiled, so that the second one
        // finds the problem by itself on opening.
        m_designer->Destroy();
        m_designer = nullptr;
        PumpFor(30);
    }
    // The path in the builder stays the same and just the content of the file changes. A verdict
    // remembered for the path would miss it.
    WriteWholeFile(picture, "no longer a picture");
    CDesignMenuDlg& dlg = OpenDesigner();
    EXPECT_TRUE(dlg.m_lblPictureProblem->IsShown());
    wxString said = dlg.m_lblPictureProblem->GetLabel();
    said.Replace("\n", " ");
    EXPECT_NE(said.Find("it is not a PNG picture"), wxNOT_FOUND) << said;
}

TEST_F(MenuDesignerTest, TextOkStoresTextsAndShadowFlagsAndCancelKeepsOnlyFontsAndShadowColours)
{
    SetMovies(2);
    g_builder->m_strHeader = "Holidays";
    g_builder->m_strFooter = "2026";
    // The two flags, and the two shadow colours below, start out different, so a mix-up of header
    // and footer would show.
    g_builder->m_bHeaderShadow = 1;
    g_builder->m_bFooterShadow = 0;
    g_builder->m_crHeaderShadow = RGB(1, 2, 3);
    g_builder->m_crFooterShadow = RGB(4, 5, 6);
    CDesignMenuDlg& dlg = OpenDesigner();
    const wxImage before = RenderMenuPreview(*g_builder);

    // The height of -40 differs from the stored 56 on purpose; it must be dropped while face,
    // weight and style are taken over.
    LOGFONT chosen = MakeLogFont("DejaVu Serif", -40, 700);
    chosen.lfItalic = 1;
    m_fontAnswer = std::make_unique<LOGFONT>(chosen);
    m_colourAnswer = RGB(10, 200, 30);

    // Cancel after changing everything: the font and the shadow colour stay, the rest not.
    WhenModal<CMenuTextDlg>([&](CMenuTextDlg& text) {
        EXPECT_EQ(text.GetTitle(), "Menu text settings");
        auto* header = dynamic_cast<wxTextCtrl*>(text.FindWindow(IDC_HEADER_TEXT));
        auto* footer = dynamic_cast<wxTextCtrl*>(text.FindWindow(IDC_FOOTER_TEXT));
        auto* headerShadow = dynamic_cast<wxCheckBox*>(text.FindWindow(IDC_HEADER_SHADOW));
        auto* footerShadow = dynamic_cast<wxCheckBox*>(text.FindWindow(IDC_FOOTER_SHADOW));
        EXPECT_EQ(header->GetValue(), "Holidays");
        EXPECT_EQ(footer->GetValue(), "2026");
        EXPECT_TRUE(headerShadow->GetValue());
        EXPECT_FALSE(footerShadow->GetValue());
        EXPECT_EQ(text.m_btnHeaderShadowColor->GetColor(), RGB(1, 2, 3));
        EXPECT_EQ(text.m_btnFooterShadowColor->GetColor(), RGB(4, 5, 6));
        EXPECT_EQ(text.m_btnHeaderFont->GetTooltipText(), "Set header text font, size, color.");
        EXPECT_EQ(text.m_btnSelectFont->GetTooltipText(), "Set selected stats title text font, color.");
        EXPECT_TRUE(text.m_btnNormalFont->GetIcon(1).IsOk());
        header->ChangeValue("Changed");
        footer->ChangeValue("Changed too");
        headerShadow->SetValue(false);
        footerShadow->SetValue(true);
        // Shadow colours and fonts go into the builder at the moment they are chosen, while texts
        // and shadow flags wait for OK. Cancel therefore cannot take the first two back.
        text.m_btnHeaderShadowColor->SetColor(RGB(90, 90, 250));
        PumpFor(30);
        EXPECT_EQ(g_builder->m_crHeaderShadow, RGB(90, 90, 250)) << "written at once";
        Click(&text, IDC_HEADER_FONT);
        Click(&text, wxID_CANCEL);
    });
    Click(&dlg, IDC_DESIGN_TEXT);
    EXPECT_EQ(g_builder->m_strHeader, "Holidays");
    EXPECT_EQ(g_builder->m_strFooter, "2026");
    EXPECT_EQ(g_builder->m_bHeaderShadow, 1);
    EXPECT_EQ(g_builder->m_bFooterShadow, 0);
    EXPECT_EQ(g_builder->m_crHeaderShadow, RGB(90, 90, 250));
    EXPECT_EQ(g_builder->m_crHeader, RGB(10, 200, 30));
    EXPECT_STREQ(g_builder->m_lfHeader.lfFaceName, "DejaVu Serif");
    EXPECT_EQ(g_builder->m_lfHeader.lfHeight, 56) << "the stored height stays";

    // OK: texts and flags are stored; the preview's header region changes.
    WhenModal<CMenuTextDlg>([&](CMenuTextDlg& text) {
        dynamic_cast<wxTextCtrl*>(text.FindWindow(IDC_HEADER_TEXT))->ChangeValue("Summer at the sea");
        dynamic_cast<wxTextCtrl*>(text.FindWindow(IDC_FOOTER_TEXT))->ChangeValue("Family films");
        dynamic_cast<wxCheckBox*>(text.FindWindow(IDC_HEADER_SHADOW))->SetValue(false);
        dynamic_cast<wxCheckBox*>(text.FindWindow(IDC_FOOTER_SHADOW))->SetValue(true);
        text.m_btnFooterShadowColor->SetColor(RGB(0, 0, 90));
        PumpFor(30);
        Click(&text, wxID_OK);
    });
    Click(&dlg, IDC_DESIGN_TEXT);
    EXPECT_EQ(g_builder->m_strHeader, "Summer at the sea");
    EXPECT_EQ(g_builder->m_strFooter, "Family films");
    EXPECT_EQ(g_builder->m_bHeaderShadow, 0);
    EXPECT_EQ(g_builder->m_bFooterShadow, 1);
    EXPECT_EQ(g_builder->m_crFooterShadow, RGB(0, 0, 90));

    const wxImage after = RenderMenuPreview(*g_builder);
    int changed = 0, green = 0;
    // The rectangle covers the header: 56 rows of 422 columns, 23632 pixels. The limits of 300 and
    // 100 are far below what a line of large letters fills, so they hold when the font is drawn a
    // little differently.
    for (int y = 38; y < 94; ++y)
        for (int x = 78; x < 500; ++x) {
            changed += Pixel(after, x, y) != Pixel(before, x, y);
            green += Near(Pixel(after, x, y), wxColour(10, 200, 30), 20);
        }
    EXPECT_GT(changed, 300);
    EXPECT_GT(green, 100) << "the header is drawn in its new colour";
    const wxImage shot = Grab(dlg.m_preview);
    int shotGreen = 0;
    // Every second row and column is enough, 28 * 211 = 5908 points. The tolerance grows to 40
    // because scaling mixes the edges of the letters with the background.
    for (int y = 38; y < 94; y += 2)
        for (int x = 78; x < 500; x += 2)
            shotGreen += Near(ShownPixel(shot, x, y), wxColour(10, 200, 30), 40);
    EXPECT_GT(shotGreen, 20) << "the preview shows the new header";
}

TEST_F(MenuDesignerTest, EachFontButtonSetsItsOwnFontAndColourKeepingTheStoredHeight)
{
    SetMovies(1);
    // A height of 99 and a weight of 300 are easy to recognise: the height must not appear in the
    // builder, the rest must.
    LOGFONT chosen = MakeLogFont("DejaVu Sans Mono", 99, 300);
    chosen.lfUnderline = 1;
    m_fontAnswer = std::make_unique<LOGFONT>(chosen);
    m_colourAnswer = RGB(250, 240, 10);

    struct Case {
        int button;
        MenuText text;
    } cases[] = {{IDC_HEADER_FONT, MenuText::Header}, {IDC_FOOTER_FONT, MenuText::Footer},
                 {IDC_NORMAL_FONT, MenuText::Normal}, {IDC_HIGHLIGHT_FONT, MenuText::Highlight},
                 {IDC_SELECT_FONT, MenuText::Select}};
    const MenuText all[] = {MenuText::Header, MenuText::Footer, MenuText::Normal, MenuText::Highlight,
                            MenuText::Select};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // An untouched builder supplies the default values that the four other texts must still
        // have.
        CDVDMenuBuilder fresh;
        // Each case starts from the defaults, or the font set by the case before would look like a
        // change to the wrong text.
        ResetBuilder();
        FillBuilderFromList(*g_builder, &m_rows, g_settings.layout);
        m_fontAsked.clear();
        m_colourAsked.clear();
        // Read before the click, which overwrites the font in the builder. Both the question put
        // to the dialog and the height that has to survive are checked against it.
        const LOGFONT storedBefore = MenuTextFont(*g_builder, c.text);
        const COLORREF colourBefore = MenuTextColour(*g_builder, c.text);
        CMenuTextDlg text;
        ASSERT_TRUE(text.IsOk());
        Click(&text, c.button);
        ASSERT_EQ(m_fontAsked.size(), 1u);
        EXPECT_EQ(m_fontAsked[0], FontForDialog(storedBefore, ScreenDpiY()));
        EXPECT_EQ(m_colourAsked[0], colourBefore);
        for (MenuText t : all) {
            if (t == c.text) {
                // The expected font is the chosen one with just the height taken from before.
                LOGFONT expect = chosen;
                expect.lfHeight = storedBefore.lfHeight;
                EXPECT_EQ(MenuTextFont(*g_builder, t), expect);
                EXPECT_EQ(MenuTextColour(*g_builder, t), RGB(250, 240, 10));
            } else {
                EXPECT_EQ(MenuTextFont(*g_builder, t), MenuTextFont(fresh, t));
                EXPECT_EQ(MenuTextColour(*g_builder, t), MenuTextColour(fresh, t));
            }
        }
    }

    // A cancelled font dialog changes nothing.
    ResetBuilder();
    m_fontAnswer.reset();
    CMenuTextDlg text;
    Click(&text, IDC_SELECT_FONT);
    CDVDMenuBuilder fresh;
    EXPECT_EQ(g_builder->m_lfSelect, fresh.m_lfSelect);
    EXPECT_EQ(g_builder->m_crSelect, fresh.m_crSelect);
}

// The desktop's own font and colour dialogs, answered with OK as a user would.
TEST_F(MenuDesignerTest, DesktopFontDialogKeepsFaceWeightStyleAndTheColour)
{
    using Response = void (*)(void* dialog, int response);
    // GTK is already loaded through wxWidgets, so its function can be looked up by name and the
    // test needs no GTK header. The lookup gives null if the symbol is not there, hence the
    // ASSERT.
    auto respond = reinterpret_cast<Response>(dlsym(RTLD_DEFAULT, "gtk_dialog_response"));
    ASSERT_TRUE(respond);
    constexpr int kGtkResponseOk = -5;
    bool fontSeen = false, colourSeen = false;
    WhenModal<wxFontDialog>([&](wxFontDialog& d) {
        fontSeen = true;
        // The colour dialog follows the font dialog, so its action is registered before the font
        // dialog is answered.
        WhenModal<wxColourDialog>([&](wxColourDialog& c) {
            colourSeen = true;
            respond(c.GetHandle(), kGtkResponseOk);
        });
        respond(d.GetHandle(), kGtkResponseOk);
    });
    LOGFONT lf = MakeLogFont("DejaVu Serif", -32, FW_BOLD);
    lf.lfItalic = 1;
    lf.lfUnderline = 1;
    COLORREF colour = RGB(12, 34, 56);
    ASSERT_TRUE(RunFontDialog(nullptr, lf, colour));
    EXPECT_TRUE(fontSeen);
    EXPECT_TRUE(colourSeen);
    EXPECT_STREQ(lf.lfFaceName, "DejaVu Serif");
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    EXPECT_EQ(lf.lfItalic, 1);
    EXPECT_EQ(lf.lfUnderline, 1) << "the chooser has no underline to clear it";
    // One unit of slack is left for rounding between the stored height and the chooser's size in
    // points.
    EXPECT_NEAR(lf.lfHeight, -32, 1);
    EXPECT_EQ(colour, RGB(12, 34, 56));

    // Cancel in the font dialog: false, nothing changed, no colour dialog.
    WhenModal<wxFontDialog>([&](wxFontDialog& d) { respond(d.GetHandle(), -6); });
    const LOGFONT before = lf;
    EXPECT_FALSE(RunFontDialog(nullptr, lf, colour));
    EXPECT_EQ(lf, before);
}

// Each font button, pressed with the pointer inside the modal "Menu text settings", opens the
// desktop's font chooser with the text's family and size chosen, so its Select can be pressed
// at once.
TEST_F(MenuDesignerTest, DesktopFontChooserOpensWithTheTextsFamilyAndSizeChosen)
{
    auto sym = [](const char* name) { return dlsym(RTLD_DEFAULT, name); };
    auto respond = reinterpret_cast<void (*)(void*, int)>(sym("gtk_dialog_response"));
    auto buttonFor = reinterpret_cast<void* (*)(void*, int)>(sym("gtk_dialog_get_widget_for_response"));
    auto sensitive = reinterpret_cast<int (*)(void*)>(sym("gtk_widget_is_sensitive"));
    auto chosenDesc = reinterpret_cast<PangoFontDescription* (*)(void*)>(sym("gtk_font_chooser_get_font_desc"));
    ASSERT_TRUE(respond && buttonFor && sensitive && chosenDesc);
    constexpr int kGtkResponseOk = -5, kGtkResponseCancel = -6;
    SetFontDialogRunner([](wxWindow* parent, LOGFONT& lf, COLORREF& colour) { return RunFontDialog(parent, lf, colour); });

    const int buttons[] = {IDC_HEADER_FONT, IDC_FOOTER_FONT, IDC_NORMAL_FONT, IDC_HIGHLIGHT_FONT, IDC_SELECT_FONT};
    for (int id : buttons) {
        SCOPED_TRACE(id);
        bool chooserSeen = false, textSeen = false;
        // Three levels are nested: the text dialog opened below, the font chooser its button
        // opens, and the answer to that chooser. Each action is registered before the step that
        // brings up its dialog.
        WhenModal<CMenuTextDlg>([&](CMenuTextDlg& text) {
            textSeen = true;
            WhenModal<wxFontDialog>([&](wxFontDialog& chooser) {
                chooserSeen = true;
                // Gives the chooser time to fill its list and mark the font before it is
                // questioned.
                PumpFor(200);
                void* select = buttonFor(chooser.GetHandle(), kGtkResponseOk);
                ASSERT_TRUE(select);
                EXPECT_TRUE(sensitive(select)) << "Select is greyed";
                PangoFontDescription* desc = chosenDesc(chooser.GetHandle());
                ASSERT_TRUE(desc) << "no font chosen";
                EXPECT_EQ(wxString::FromUTF8(pango_font_description_get_family(desc)), InstalledFamilyFor("Arial"));
                const wxFont initial = DialogInitialFont(FontForDialog(g_builder->m_lfHeader, ScreenDpiY()), ScreenDpiY());
                // The expected size is worked out from the header's font, and the footer must give
                // the same one. For the three other texts it is enough that a size is chosen.
                if (id == IDC_HEADER_FONT || id == IDC_FOOTER_FONT) {
                    // Pango counts sizes in units of 1/PANGO_SCALE point, so 20480 stands for 20
                    // points.
                    EXPECT_EQ(pango_font_description_get_size(desc) / PANGO_SCALE, initial.GetPointSize());
                } else {
                    EXPECT_GT(pango_font_description_get_size(desc), 0);
                }
                // GTK hands over a copy of the description, which the caller has to free.
                pango_font_description_free(desc);
                respond(chooser.GetHandle(), kGtkResponseCancel);
            });
            RealClick(text.FindWindow(id));
            // Cancel can be pressed in the text dialog only after the chooser has closed, because
            // a modal chooser keeps input from the window behind it.
            WaitFor(chooserSeen);
            RealClick(text.FindWindow(wxID_CANCEL));
        });
        CMenuTextDlg text;
        ASSERT_TRUE(text.IsOk());
        text.ShowModal();
        EXPECT_TRUE(textSeen);
        EXPECT_TRUE(chooserSeen);
    }
}

// ---- how it looks ----

TEST_F(MenuDesignerTest, ScreenshotsWithoutSkinAndWithASkin)
{
    SetMovies(5);
    g_builder->m_crBackground = RGB(24, 44, 92);
    g_builder->m_strFooter = "Family films";
    const std::string dir = TestOutputDir("menu-designer");
    // The round without a skin has to come first: nothing in the loop unloads a skin, and it stays
    // until TearDown shuts the engine down.
    for (const char* skin : {"none", "devior"}) {
        if (std::string(skin) != "none") {
            ASSERT_TRUE(CSkinEngine::Instance().LoadSkin(m_env.AppDir() + skin + ".smf"));
            CSkinEngine::Instance().SetDialogSkin("Dialog");
        }
        CDesignMenuDlg& dlg = OpenDesigner();
        EXPECT_TRUE(SaveWindowScreenshot(&dlg, dir + "designer-" + skin + ".png"));
        // Destroyed and cleared here because OpenDesigner overwrites m_designer in the next round.
        m_designer->Destroy();
        m_designer = nullptr;

        // These three dialogs are shown without a modal loop and live on the stack until the round
        // ends, so the next round builds new ones under the new skin.
        CMenuLayoutDlg layout;
        layout.Show();
        PumpFor(120);
        EXPECT_TRUE(SaveWindowScreenshot(&layout, dir + "layout-" + skin + ".png"));
        CMenuBackgroundDlg background;
        background.Show();
        PumpFor(120);
        EXPECT_TRUE(SaveWindowScreenshot(&background, dir + "background-" + skin + ".png"));
        CMenuTextDlg text;
        text.Show();
        PumpFor(120);
        EXPECT_TRUE(SaveWindowScreenshot(&text, dir + "text-" + skin + ".png"));
        PumpFor(50);
    }
}

} // namespace
