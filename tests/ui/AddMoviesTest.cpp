// Adding movies to the main window (the file dialog stood in for), their rows, thumbnails and
// total length; the thumbnail refresh; the loading and download-decoder dialogs.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include "controls/ColorLabel.h"
#include "controls/DiscTimeGauge.h"
#include "controls/FlashLabel.h"
#include "controls/LinkStatic.h"
#include "engine/settings/AppSettings.h"
#include "engine/pictures/BmpFile.h"
#include "engine/MessageBox.h"
#include "engine/movies/MovieInfo.h"
#include "engine/Utilities.h"
#include "engine/movies/VideoEdit.h"
#include "support/GuiTestApp.h"
#include "support/MovieCache.h"
#include "support/MovieFixtures.h"
#include "support/ProbeMovies.h"
#include "support/RingMovies.h"
#include "support/RingShape.h"
#include "support/TestChild.h"
#include "support/TestEnv.h"
#include "tests/ui/UiTestUtil.h"
#include "ui/AddMovies.h"
#include "ui/DownloadDecoderDlg.h"
#include "ui/IconResources.h"
#include "ui/LoadingFilesDlg.h"
#include "ui/MainApp.h"
#include "ui/MainDlg.h"
#include "ui/Resource.h"
#include "ui/SkinEngine.h"
#include "ui/templates/Templates.h"

namespace fs = std::filesystem;

namespace {

// Drives the main window's Add command with a chooser that hands over the paths in m_choice, then
// checks the rows, thumbnails, image list and cache folder that result. While an Add or a refresh
// runs, a timer calls Watch, which notes the loading dialog's texts and ends decoder dialogs that
// would otherwise hold the test in their modal loop. Thumbnails are judged by colour: the test
// movies have known colours, and pixels are compared with them channel by channel within a
// tolerance, as video coding shifts colours a little. The last test runs itself again in two child
// processes that are kept in step through files.
bool Near(const std::uint8_t* p, const SolidColour& c, int tolerance = 28)
{
    return std::abs(p[0] - c.red) <= tolerance && std::abs(p[1] - c.green) <= tolerance &&
           std::abs(p[2] - c.blue) <= tolerance;
}

::testing::AssertionResult ThumbnailIs(const ThumbnailImage* image, const SolidColour& c, int tolerance = 28)
{
    // A missing picture is reported as a failure, so the result of RowThumbnail can be passed in
    // unchecked.
    if (!image)
        return ::testing::AssertionFailure() << "no thumbnail";
    // Nine points, near the edges and in the middle, so a partly filled picture fails. It suits
    // pictures that fill the thumbnail: a 16:9 one is 45 of 60 rows high, and y = 5 and y = 55
    // would fall on its black bars.
    for (int y : {5, 30, 55})
        for (int x : {5, 40, 75}) {
            // Rows follow one another with three bytes a pixel: at a width of 80, pixel 40,30
            // starts at byte (30 * 80 + 40) * 3 = 7320.
            const std::uint8_t* p = &image->rgb[(y * ThumbnailImage::kWidth + x) * 3];
            if (!Near(p, c, tolerance))
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is " << (int)p[0] << ","
                                                     << (int)p[1] << "," << (int)p[2];
        }
    return ::testing::AssertionSuccess();
}

// Four movies of one second, each of one colour of kSecondColours.
const std::vector<std::string>& SolidMovies()
{
    static const std::string folder = SharedMovieFolder("test-movies-solid-1");
    static const char* const names[] = {"red", "lime", "blue", "yellow"};
    // Being static, this runs once in a process however many callers ask. The movies must be
    // written to madeIn, the folder handed in, while the paths returned below point into the
    // finished folder.
    static const bool ok = BuildMovieSet(folder, [](const std::string& madeIn) {
        for (const char* name : names)
            if (!MakeMovie(std::string("-f lavfi -i color=c=") + name + ":s=320x240:r=25:d=1 -c:v mpeg2video -f vob",
                           madeIn + "/" + name + ".mpg"))
                return false;
        return true;
    });
    // Filled on the first successful call only, so later calls do not append the names again. When
    // ffmpeg fails it stays empty, which callers must check before indexing.
    static std::vector<std::string> movies;
    if (ok && movies.empty())
        for (const char* name : names)
            movies.push_back(folder + "/" + name + ".mpg");
    EXPECT_TRUE(ok) << "ffmpeg could not make the movies in " << folder;
    return movies;
}

// Polls every 10 milliseconds without running window events, so it suits conditions met by another
// process and not ones that need this window to act. The condition is tested before the clock, so
// one that has come true by the last look still counts.
bool WaitFor(const std::function<bool()>& done, int seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class AddMoviesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareUiTest();
        InstallIconResources();
        CSkinEngine::Instance().Init();
        SetMessageBoxHandler([this](const std::string& text) { m_messages.push_back(text); });
        // Returning false for an empty choice plays the user who cancels the file dialog.
        SetMovieFileChooser([this](wxWindow*, std::vector<std::string>& paths) {
            ++m_chooserCalls;
            paths = m_choice;
            return !m_choice.empty();
        });
        // Ends each download-decoder dialog as it comes up and notes what the loading dialog
        // says meanwhile and in between.
        m_watch.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Watch(); });
        // Timer events are also delivered inside a modal loop, which is how Watch reaches a
        // decoder dialog while the code that opened it is blocked.
        m_watch.Start(20);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can rely on
        // the probe movies being there. TearDown still runs, with m_dlg null.
        ASSERT_FALSE(TestProbeMovies().folder.empty());
    }
    void TearDown() override
    {
        // Stopped first so that Watch does not look at windows while they are being taken down.
        m_watch.Stop();
        if (m_dlg)
            m_dlg->Destroy();
        PumpFor(50);
        SetMovieFileChooser({});
        SetMessageBoxHandler({});
        CSkinEngine::Instance().Exit();
        CMainApp::m_bSkinActive = false;
    }

    void Watch()
    {
        if (g_loadingDlg && g_loadingDlg->m_lblStatus) {
            const std::string text = g_loadingDlg->m_lblStatus->GetLabel().utf8_string();
            // The same text is seen on many ticks and noted once: five looks at "1 of 3" and two
            // at "2 of 3" give two entries. Only neighbours are compared, so a text that came back
            // later would be noted again.
            if (m_statuses.empty() || m_statuses.back() != text)
                m_statuses.push_back(text);
        }
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = dynamic_cast<CDownloadDecoderDlg*>(w); d && d->IsModal()) {
                // IsModal keeps this away from the dialog that the Screenshots test merely shows,
                // as EndModal needs a running modal loop. The count lets a test demand that no
                // decoder dialog came up, or exactly one.
                ++m_decoderDialogs;
                m_loadingUpDuringDecoder = m_loadingUpDuringDecoder && g_loadingDlg && g_loadingDlg->IsShown();
                d->EndModal(wxID_OK);
            }
    }

    // Must come before Add and the row helpers, which all go through m_dlg. The window is made
    // with new because Destroy deletes it later.
    CMainDlg& Open()
    {
        m_dlg = new CMainDlg;
        EXPECT_TRUE(m_dlg->IsOk());
        m_dlg->Show();
        PumpFor(100);
        return *m_dlg;
    }

    void Add(std::vector<std::string> paths)
    {
        // The choice has to be in place before the event is sent, since the chooser reads it while
        // the event is being handled. The handler runs inside ProcessEvent, so the rows can be
        // checked as soon as this method returns.
        m_choice = std::move(paths);
        wxCommandEvent click(wxEVT_BUTTON, IDC_ADD);
        click.SetEventObject(m_dlg->FindWindow(IDC_ADD));
        m_dlg->GetEventHandler()->ProcessEvent(click);
        PumpFor(30);
    }

    std::string Cell(int row, int col) const { return m_dlg->m_list->GetItemText(row, col).utf8_string(); }
    // Goes from the row to its movie and from there to the picture, because row number and image
    // index part ways once rows are moved or deleted. A row without a movie gives null.
    const ThumbnailImage* RowThumbnail(int row) const
    {
        const CMovieInfo* m = m_dlg->GetRowMovie(row);
        return m ? m_dlg->m_thumbnails.Get(m->m_nImageIndex) : nullptr;
    }
    // The list control's pictures are the engine's thumbnails, picture for picture.
    void ExpectImageListMirrorsThumbnails() const
    {
        // The counts are asserted before the loop, so that a shorter image list is not asked for
        // pictures it does not have.
        ASSERT_EQ(m_dlg->m_imageList->GetImageCount(), m_dlg->m_thumbnails.GetCount());
        ASSERT_EQ(g_thumbnails, &m_dlg->m_thumbnails);
        for (int i = 0; i < m_dlg->m_thumbnails.GetCount(); ++i) {
            const wxImage shown = m_dlg->m_imageList->GetBitmap(i).ConvertToImage();
            const ThumbnailImage* t = m_dlg->m_thumbnails.Get(i);
            ASSERT_EQ(shown.GetWidth(), 80);
            ASSERT_EQ(shown.GetHeight(), 60);
            // Both sides are plain RGB, and the asserted 80x60 makes the shown picture 80 * 60 * 3
            // = 14400 bytes, so a byte comparison is enough.
            EXPECT_EQ(0, std::memcmp(shown.GetData(), t->rgb.data(), t->rgb.size())) << "image " << i;
        }
    }
    // What lies in the cache folder (and, with `below`, in its folders) under names beginning
    // with the prefix.
    std::vector<std::string> CacheEntries(const std::string& prefix, bool below) const
    {
        std::vector<std::string> found;
        // With an error code a cache folder that does not exist gives an empty list instead of an
        // exception.
        std::error_code ec;
        auto take = [&](const fs::path& p) {
            // Searching backwards from position 0 can match only at the start, so this tests for
            // the prefix without looking through the rest of the name.
            if (p.filename().string().rfind(prefix, 0) == 0)
                found.push_back(p);
        };
        if (below)
            for (const auto& e : fs::recursive_directory_iterator(m_env.CacheDir(), ec))
                take(e.path());
        else
            for (const auto& e : fs::directory_iterator(m_env.CacheDir(), ec))
                take(e.path());
        return found;
    }
    // The thumbnail folders of running programs, and every thumbnail file anywhere there.
    std::vector<std::string> ThumbnailFolders() const { return CacheEntries("thumbnails-", false); }
    std::vector<std::string> ThumbnailFiles() const { return CacheEntries("TEMPBITMAP", true); }
    // Gives a movie a name of the test's choosing, or one that may be deleted, without touching
    // the movies the tests share. An earlier copy of that name is overwritten.
    std::string Copy(const std::string& movie, const std::string& name)
    {
        const std::string to = m_env.Root() + "/" + name;
        fs::copy_file(movie, to, fs::copy_options::overwrite_existing);
        return to;
    }

    TestEnv m_env;
    CMainDlg* m_dlg = nullptr;
    wxTimer m_watch;
    std::vector<std::string> m_choice;
    std::vector<std::string> m_messages;
    std::vector<std::string> m_statuses;
    int m_chooserCalls = 0;
    int m_decoderDialogs = 0;
    bool m_loadingUpDuringDecoder = true;
};

TEST_F(AddMoviesTest, ThreeMoviesGiveRowsThumbnailsFilesAndTotalLength)
{
    const ProbeMovies& m = TestProbeMovies();
    Open();
    const std::string wide = Copy(m.wideMpeg, "a.b.mpg");
    const std::vector<std::string> movies = {m.coloursMpeg, m.coloursAvi, wide};
    // As if an hour were listed already, so the gauge has something to show.
    m_dlg->m_dTotalSeconds = 3600;
    Add(movies);

    EXPECT_EQ(m_chooserCalls, 1);
    // GoogleTest evaluates the streamed text only when the check fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(m_messages.empty()) << m_messages.front();
    EXPECT_EQ(m_decoderDialogs, 0);
    ASSERT_EQ(m_dlg->m_list->GetItemCount(), 3);
    CVideoEdit probe;
    double total = 0;
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        const CMovieInfo* rec = m_dlg->GetRowMovie(row);
        ASSERT_TRUE(rec);
        EXPECT_EQ(rec->m_strPath, movies[row]);
        EXPECT_EQ(rec->m_nImageIndex, row);
        EXPECT_EQ(Cell(row, 1), std::to_string(row + 1));
        EXPECT_EQ(Cell(row, 3), GetFileNamePart(movies[row]));
        // Measured again by the test itself with CVideoEdit; the record must hold exactly this
        // value, and the sum of the three is compared with the window's total below.
        const double seconds = probe.GetMovieDuration(movies[row]);
        EXPECT_EQ(rec->m_dDuration, seconds);
        EXPECT_EQ(Cell(row, 4), FormatHMS((float)seconds));
        total += seconds;
        EXPECT_DOUBLE_EQ(rec->m_dThumbnailTime, 0.5);
    }
    // The thumbnail files went into this program's own folder in the cache folder, private to
    // the user, and each was removed once read.
    const std::vector<std::string> folders = ThumbnailFolders();
    ASSERT_EQ(folders.size(), 1u);
    // Masking with perms::all leaves only the permission bits, so anything beyond read, write and
    // enter for the owner, such as group access, fails.
    EXPECT_EQ(fs::status(folders[0]).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(ThumbnailFiles(), std::vector<std::string>{});
    EXPECT_EQ(m_dlg->GetRowMovie(0)->m_strTitle, "colours");
    // Only the last suffix is cut for the title: "a.b.mpg" becomes "a.b", while the list's name
    // column keeps the whole file name.
    EXPECT_EQ(m_dlg->GetRowMovie(2)->m_strTitle, "a.b");
    EXPECT_EQ(Cell(2, 3), "a.b.mpg");
    EXPECT_EQ(m_dlg->GetRowMovie(0)->m_strResolution, "720x576");
    EXPECT_EQ(m_dlg->GetRowMovie(1)->m_strResolution, "320x240");
    EXPECT_EQ(m_dlg->GetRowMovie(2)->m_strResolution, "720x576");
    EXPECT_EQ(m_dlg->GetRowMovie(0)->m_strFrameRate, "PAL(25.00fps)");
    EXPECT_FLOAT_EQ(m_dlg->GetRowMovie(1)->m_fFrameRate, 25.0f);

    // The first thumbnail shows the movie at 0 seconds: red.
    EXPECT_TRUE(ThumbnailIs(RowThumbnail(0), kSecondColours[0]));
    EXPECT_TRUE(ThumbnailIs(RowThumbnail(1), kSecondColours[0]));
    ExpectImageListMirrorsThumbnails();

    EXPECT_DOUBLE_EQ(m_dlg->m_dTotalSeconds, 3600 + total);
    const int fill = m_dlg->m_gauge->GetFillEnd();
    EXPECT_GT(fill, 0);
    // Checks the gauge without repeating its arithmetic: setting the expected length once more
    // must leave the filled end where it was.
    m_dlg->m_gauge->SetLength((int)(3600 + total));
    EXPECT_EQ(m_dlg->m_gauge->GetFillEnd(), fill);
    double bytes = 0;
    for (const std::string& p : movies)
        bytes += (double)fs::file_size(p);
    char size[64];
    // Sizes are in units of 1048576 bytes with two decimals, so 3145728 bytes read "3.00 MB". The
    // space at the end belongs to the expected text.
    std::snprintf(size, sizeof size, "Movie files size - %.02f MB ", bytes / 1048576.0);
    EXPECT_EQ(m_dlg->m_strMoviesSize.utf8_string(), size);

    // The loading dialog said what it was doing and is gone; the window takes input again.
    EXPECT_EQ(m_statuses, (std::vector<std::string>{"Loading files... (1 of 3)",
                                                    "Loading files... (2 of 3)", "Loading files... (3 of 3)"}));
    EXPECT_EQ(g_loadingDlg, nullptr);
    // A destroyed dialog may stay in this list until its queued deletion runs, so being there is
    // accepted and being visible is not.
    for (wxWindow* w : wxTopLevelWindows)
        EXPECT_FALSE(dynamic_cast<CLoadingFilesDlg*>(w) && w->IsShown());
    EXPECT_TRUE(m_dlg->IsEnabled());

    // Two more: the next indices. A file of that name in the cache folder itself (where
    // another program, or an older one, put its thumbnails) is neither read nor touched.
    WriteWholeFile(m_env.CacheDir() + "TEMPBITMAP0004.bmp", "stale");
    // The second movie here is listed already; it still gets a row and an image index of its own.
    // Its index is 4, the number in the stale file's name.
    Add({m.ntscMpeg, m.coloursMpeg});
    ASSERT_EQ(m_dlg->m_list->GetItemCount(), 5);
    EXPECT_EQ(Cell(4, 1), "5");
    EXPECT_EQ(m_dlg->GetRowMovie(3)->m_nImageIndex, 3);
    EXPECT_EQ(m_dlg->GetRowMovie(3)->m_strFrameRate, "NTSC(29.97fps)");
    EXPECT_EQ(m_dlg->GetRowMovie(3)->m_strResolution, "720x480");
    EXPECT_EQ(ReadWholeFile(m_env.CacheDir() + "TEMPBITMAP0004.bmp"), "stale");
    EXPECT_TRUE(ThumbnailIs(RowThumbnail(4), kSecondColours[0]));
    ExpectImageListMirrorsThumbnails();
    EXPECT_EQ(g_movieList->GetItemCount(), 5);
    EXPECT_EQ(ThumbnailFolders(), folders);

    // The folder goes with the program's window.
    m_dlg->Destroy();
    // Cleared so that TearDown does not destroy the window a second time; the pumping after it
    // lets the queued deletion run before the folders are looked for.
    m_dlg = nullptr;
    PumpFor(50);
    EXPECT_EQ(ThumbnailFolders(), std::vector<std::string>{});
    EXPECT_EQ(ThumbnailFiles(), std::vector<std::string>{m_env.CacheDir() + "TEMPBITMAP0004.bmp"});
}

// The list shows square pixels: each movie's picture keeps its shape in its 80x60 thumbnail,
// a 16:9 one between black bars above and below, a 4:3 one filling it; the ring stays round.
// The same after a refresh at a later moment.
TEST_F(AddMoviesTest, ThumbnailsShowEachMovieAtItsShape)
{
    const std::vector<RingMovie> rings = TestRingMovies().All();
    ASSERT_FALSE(rings.empty());
    Open();
    std::vector<std::string> paths;
    for (const RingMovie& r : rings)
        paths.push_back(r.path);
    Add(paths);
    ASSERT_EQ(m_dlg->m_list->GetItemCount(), (int)rings.size());
    // The first pass judges the pictures taken by Add, the second those taken again at 1.2
    // seconds, so both ways of making a thumbnail must keep the shape.
    for (bool refreshed : {false, true}) {
        for (int row = 0; row < (int)rings.size(); ++row) {
            SCOPED_TRACE(std::string(rings[row].what) + (refreshed ? ", refreshed" : ""));
            if (refreshed) {
                m_dlg->GetRowMovie(row)->m_dThumbnailTime = 1.2;
                m_dlg->RefreshThumbnail(row);
            }
            const int image = m_dlg->GetRowMovie(row)->m_nImageIndex;
            const wxImage shown = m_dlg->m_imageList->GetBitmap(image).ConvertToImage();
            ASSERT_EQ(shown.GetWidth(), 80);
            ASSERT_EQ(shown.GetHeight(), 60);
            const RingShape shape = MeasureRing(shown.GetData(), 80, 0, 0, 80, 60);
            ASSERT_TRUE(shape.found) << shape;
            EXPECT_NEAR(shape.ringAspect, 1.0, 0.05) << shape;
            // A 16:9 picture 80 wide should be 45 high; 44 rows still give a ratio of about 1.02
            // and pass. Stretched over all 60 rows it would give 0.75 and fail.
            EXPECT_NEAR(shape.PictureAspect() / rings[row].displayAspect, 1.0, 0.05) << shape;
            // The full width is used by all the ring movies, so bars may lie above and below but
            // not at the sides.
            EXPECT_EQ(shape.right - shape.left, 80) << shape;
        }
    }
    EXPECT_EQ(m_decoderDialogs, 0);
    ExpectImageListMirrorsThumbnails();
    PumpFor(100);
    EXPECT_TRUE(SaveWindowScreenshot(m_dlg, TestOutputDir("add-movies") + "shapes.png"));
}

TEST_F(AddMoviesTest, CancelledChoiceChangesNothing)
{
    Open();
    Add({});
    EXPECT_EQ(m_chooserCalls, 1);
    EXPECT_EQ(m_dlg->m_list->GetItemCount(), 0);
    EXPECT_TRUE(m_statuses.empty());
    EXPECT_EQ(m_dlg->m_thumbnails.GetCount(), 0);
    // The text has no decimals, unlike the one an Add writes, which shows that the size was not
    // worked out again.
    EXPECT_EQ(m_dlg->m_strMoviesSize, "Movie files size - 0 MB");
}

// Files that are no movie, or only look like one, chosen with the Add button: each is named
// with the reason, and none gets a row; the movie among them does.
TEST_F(AddMoviesTest, FilesThatAreNoMoviesAreNamedWithTheReasonAndGetNoRow)
{
    const ProbeMovies& m = TestProbeMovies();
    Open();
    const std::string root = m_env.Root() + "/";
    WriteWholeFile(root + "notes.mpg", "shopping list\n");
    std::string text;
    for (int i = 1; i <= 50; ++i)
        text += "Line " + std::to_string(i) + " of the notes about the trip, which was a nice one.\n";
    WriteWholeFile(root + "notes.txt", text);
    WriteCorruptAvi(root + "broken.avi");
    // Kept to prove at the end that trying to read the file did not change it.
    const std::string brokenBytes = ReadWholeFile(root + "broken.avi");
    WriteMpegFragment(root + "fragment.mpg");
    WriteSizelessAvi(root + "sizeless.avi");
    // Opening a pipe for reading waits until someone writes to it, and nobody does here. If the
    // pipe were opened like a movie, the Add would hang.
    ASSERT_EQ(::mkfifo((root + "pipe.mpg").c_str(), 0600), 0);
    // The device yields zeros without end, and it sits behind a link with a movie's name, so
    // neither the name nor the link itself tells what it is.
    fs::create_symlink("/dev/zero", root + "zero.mpg");
    fs::create_directory(root + "folder.mpg");
    // Set directly instead of through Add, because the button is clicked with the pointer below.
    // The one real movie comes last, so it gets its row only if none of the ten refusals ends the
    // run.
    m_choice = {root + "notes.mpg",  root + "notes.txt",    root + "broken.avi", root + "fragment.mpg",
                m.noPictures,        root + "sizeless.avi", root + "pipe.mpg",   root + "zero.mpg",
                root + "folder.mpg", m.soundOnly,           m.coloursAvi};

    // The Add button, clicked as the user does.
    wxWindow* add = m_dlg->FindWindow(IDC_ADD);
    ASSERT_NE(add, nullptr);
    wxUIActionSimulator sim;
    const wxRect r = add->GetScreenRect();
    sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
    PumpFor(100);
    sim.MouseClick();
    // The Add runs inside the click; it has ended once the window takes input again.
    for (int waited = 0; waited < 60000 && !(m_chooserCalls == 1 && m_dlg->IsEnabled()); waited += 100)
        PumpFor(100);
    // The wait above gives up after about a minute; these two checks then tell whether the click
    // missed the button or the Add did not finish.
    ASSERT_EQ(m_chooserCalls, 1);
    ASSERT_TRUE(m_dlg->IsEnabled());

    // Builds the whole message from path and reason: "/x/pipe.mpg" with "it is a pipe, not a file"
    // gives "/x/pipe.mpg can not be added to the movie list: it is a pipe, not a file."
    auto refused = [](const std::string& path, const std::string& why) {
        return path + " can not be added to the movie list: " + why + ".";
    };
    EXPECT_EQ(m_messages, (std::vector<std::string>{
                              refused(root + "notes.mpg", "it can not be read as a movie"),
                              refused(root + "notes.txt", "it is a text file, not a movie"),
                              refused(root + "broken.avi", "none of its pictures can be decoded"),
                              refused(root + "fragment.mpg", "none of its pictures can be decoded"),
                              refused(m.noPictures, "it has no length (0 seconds)"),
                              refused(root + "sizeless.avi", "its picture has no size (0x0)"),
                              refused(root + "pipe.mpg", "it is a pipe, not a file"),
                              refused(root + "zero.mpg", "it is a device, not a file"),
                              refused(root + "folder.mpg", "it is a folder, not a file"),
                              refused(m.soundOnly, "it holds no video picture"),
                          }));
    EXPECT_EQ(m_decoderDialogs, 0);
    ASSERT_EQ(m_dlg->m_list->GetItemCount(), 1);
    EXPECT_EQ(m_dlg->GetRowMovie(0)->m_strPath, m.coloursAvi);
    EXPECT_EQ(Cell(0, 1), "1");
    // Refused files use up neither a row number nor an image index, although ten of them came
    // before this movie.
    EXPECT_EQ(m_dlg->GetRowMovie(0)->m_nImageIndex, 0);
    EXPECT_TRUE(ThumbnailIs(RowThumbnail(0), kSecondColours[0]));
    EXPECT_EQ(ThumbnailFiles(), std::vector<std::string>{});
    ExpectImageListMirrorsThumbnails();
    EXPECT_EQ(ReadWholeFile(root + "broken.avi"), brokenBytes);
    // The count runs over all chosen files, refused ones included.
    EXPECT_EQ(m_statuses.back(), "Loading files... (11 of 11)");
    EXPECT_EQ(m_dlg->m_strMoviesSize.rfind("Movie files size - ", 0), 0u);
}

TEST_F(AddMoviesTest, RefreshTakesTheThumbnailAgainAtTheThumbnailTime)
{
    const ProbeMovies& m = TestProbeMovies();
    Open();
    Add({m.coloursAvi, m.coloursMpeg});
    ASSERT_EQ(m_dlg->m_list->GetItemCount(), 2);
    // Removed beforehand so that a refresh writing there would have to create it again, which the
    // check after the loop would see.
    fs::remove_all(g_settings.temppath);
    const fs::path cwd = fs::current_path();
    const std::size_t statuses = m_statuses.size();

    CMovieInfo* rec = m_dlg->GetRowMovie(1);
    struct Case {
        double at;
        int second;
        const char* title;
    };
    // The times go forward, back to the start and forward again, so a grab can not lean on where
    // the last one ended. The movie changes colour each second: 2.5 lies in second 2 and must show
    // kSecondColours[2].
    for (const Case& c : {Case{2.5, 2, "Blue part"}, Case{0.5, 0, "colours"}, Case{1.5, 1, "Green part"}}) {
        SCOPED_TRACE(c.at);
        rec->m_dThumbnailTime = c.at;
        rec->m_strTitle = c.title;
        m_dlg->RefreshThumbnail(1);
        EXPECT_TRUE(ThumbnailIs(RowThumbnail(1), kSecondColours[c.second]));
        EXPECT_EQ(rec->m_nImageIndex, 1);
        EXPECT_EQ(Cell(1, 3), c.title);
        ExpectImageListMirrorsThumbnails();
    }
    // Row 0 keeps its picture. The grabs went into the program's thumbnail folder, not into
    // the temporary folder (a job's), and are gone; the current directory stayed.
    EXPECT_TRUE(ThumbnailIs(RowThumbnail(0), kSecondColours[0]));
    EXPECT_FALSE(fs::exists(g_settings.temppath));
    EXPECT_EQ(fs::current_path(), cwd);
    EXPECT_EQ(ThumbnailFiles(), std::vector<std::string>{});
    EXPECT_EQ(ThumbnailFolders().size(), 1u);
    EXPECT_EQ(m_decoderDialogs, 0);
    EXPECT_EQ(m_statuses.size(), statuses) << "a refresh shows no loading dialog";

    // Confirming the property sheet comes here too.
    rec->m_dThumbnailTime = 3.5;
    // Goes through the row's own refresh instead of RefreshThumbnail; the new picture at 3.5
    // seconds shows that it takes the thumbnail again too.
    m_dlg->RefreshMovieRow(1);
    EXPECT_TRUE(ThumbnailIs(RowThumbnail(1), kSecondColours[3]));
}

TEST_F(AddMoviesTest, RowsMovedOrDeletedDuringARefreshKeepTheirOwnTitles)
{
    const ProbeMovies& m = TestProbeMovies();
    Open();
    Add({m.coloursAvi, m.coloursMpeg});
    ASSERT_EQ(m_dlg->m_list->GetItemCount(), 2);
    CMovieInfo* first = m_dlg->GetRowMovie(0);
    CMovieInfo* second = m_dlg->GetRowMovie(1);
    second->m_strTitle = "Second";
    second->m_dThumbnailTime = 2.5;

    // The window stays enabled while a refresh waits: the movie moves up meanwhile.
    m_dlg->m_list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    // CallAfter only queues the move; it runs when RefreshThumbnail lets events through while it
    // waits. Row 1 then belongs to the other movie, so the result has to follow the movie and not
    // the row number it was started with.
    wxTheApp->CallAfter([this] { m_dlg->OnMoveUp(); });
    m_dlg->RefreshThumbnail(1);
    EXPECT_EQ(m_dlg->GetRowMovie(0), second);
    EXPECT_EQ(Cell(0, 3), "Second");
    EXPECT_EQ(Cell(1, 3), GetFileNamePart(first->m_strPath));
    // Looked up through the record's image index, which stays with the movie when its row moves.
    EXPECT_TRUE(ThumbnailIs(m_dlg->m_thumbnails.Get(second->m_nImageIndex), kSecondColours[2]));

    // Deleted meanwhile: the other row is left alone.
    wxTheApp->CallAfter([this] { m_dlg->OnDeleteMovie(); });
    // The moved movie, now in row 0, is the one deleted during its own refresh. The row that
    // slides up into its place must get neither its title nor its picture, and from here on the
    // test uses only first.
    m_dlg->RefreshThumbnail(0);
    ASSERT_EQ(m_dlg->m_list->GetItemCount(), 1);
    EXPECT_EQ(m_dlg->GetRowMovie(0), first);
    EXPECT_EQ(Cell(0, 3), GetFileNamePart(first->m_strPath));
    EXPECT_TRUE(ThumbnailIs(RowThumbnail(0), kSecondColours[0]));
    ExpectImageListMirrorsThumbnails();
}

TEST_F(AddMoviesTest, RefreshThatCannotGrabKeepsThePicture)
{
    const ProbeMovies& m = TestProbeMovies();
    Open();
    // A copy, because the file is deleted below to make the grab fail, and the shared movie is
    // needed by other tests.
    const std::string movie = Copy(m.coloursMpeg, "gone.mpg");
    Add({movie});
    ASSERT_EQ(m_dlg->m_list->GetItemCount(), 1);
    fs::remove(movie);
    m_dlg->GetRowMovie(0)->m_dThumbnailTime = 2.5;
    m_dlg->RefreshThumbnail(0);
    // The refresh reports the failed grab with one decoder dialog; Watch ends it, or
    // RefreshThumbnail would not return.
    EXPECT_EQ(m_decoderDialogs, 1);
    // Still the colour of second 0, though the thumbnail time now asks for 2.5.
    EXPECT_TRUE(ThumbnailIs(RowThumbnail(0), kSecondColours[0]));
    ExpectImageListMirrorsThumbnails();
}

TEST_F(AddMoviesTest, Screenshots)
{
    const ProbeMovies& m = TestProbeMovies();
    const std::string out = TestOutputDir("add-movies");
    Open();
    Add({m.coloursMpeg, Copy(m.wideMpeg, "Holiday by the sea.mpg"), m.ntscMpeg, m.filmAvi});
    m_dlg->GetRowMovie(0)->m_dThumbnailTime = 2.5;
    m_dlg->RefreshThumbnail(0);
    PumpFor(200);
    EXPECT_TRUE(SaveWindowScreenshot(m_dlg, out + "main-window.png"));

    // The plain look comes first, because a loaded skin stays in force until it is removed after
    // the loop.
    for (int skin : {0, 3}) {
        const std::string suffix = skin ? "-kromo" : "";
        if (skin) {
            CSkinEngine::Instance().LoadSkin(GetAppDir() + CMainApp::SkinFileName(skin));
            CSkinEngine::Instance().SetDialogSkin("Dialog");
        }
        {
            CLoadingFilesDlg loading;
            ASSERT_TRUE(loading.Create());
            loading.m_lblStatus->SetText("Loading files... (2 of 4)");
            loading.Show();
            PumpFor(150);
            EXPECT_TRUE(SaveWindowScreenshot(&loading, out + "loading-files" + suffix + ".png"));
            loading.Destroy();
        }
        {
            CDownloadDecoderDlg decoder;
            EXPECT_EQ(decoder.GetTitle(), "Download decoder");
            ASSERT_TRUE(decoder.m_linkDecoder && decoder.m_linkDirectX && decoder.m_lblHeadline);
            EXPECT_EQ(decoder.m_linkDecoder->GetUrl(), "https://packages.debian.org/bookworm/gstreamer1.0-libav");
            EXPECT_EQ(decoder.m_linkDirectX->GetUrl(), "https://packages.debian.org/bookworm/libavcodec-extra");
            EXPECT_TRUE(decoder.m_lblHeadline->HasLabelFont());
            // Holds in both passes, so the link must be left out even when the dialog around it
            // wears the skin.
            EXPECT_FALSE(CSkinEngine::Instance().IsSkinned(decoder.m_linkDecoder));
            decoder.Show();
            PumpFor(150);
            EXPECT_TRUE(SaveWindowScreenshot(&decoder, out + "download-decoder" + suffix + ".png"));
            decoder.Hide();
        }
    }
    CSkinEngine::Instance().RemoveDialogSkin();
}

// Two programs started by one user add their movies at the same moment, each in its own process
// with the same home folder: every row shows the picture of its own movie, and when the two
// have ended no thumbnail file or folder of theirs is left.
TEST_F(AddMoviesTest, TwoProgramsAddingAtOnceShowEachRowItsOwnPicture)
{
    const std::vector<std::string>& movies = SolidMovies();
    ASSERT_EQ(movies.size(), 4u);
    const char* const shared[] = {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"};
    // The second program adds them in the other order, so a row never shows the same colour
    // in both.
    auto expected = [](int program, int row) { return kSecondColours[program == 0 ? row % 4 : 3 - row % 4]; };

    // A child process runs this same test, and the variable, holding its own folder, sends it into
    // this branch. The first process does not have it set and goes on below.
    if (const char* at = getenv("OMBREL_ADD_AT_ONCE")) {
        // One of the two programs, in its own folder beside the first process's user folders.
        const std::string own = at;
        const std::string dir = fs::path(own).parent_path();
        const bool second = fs::path(own).filename() == "program1";
        std::istringstream folders(ReadWholeFile(dir + "/user folders"));
        std::string line;
        // Each line is NAME=value, cut at the first = sign. The child's SetUp has made user
        // folders of its own, so these values must replace them before Open, or the two programs
        // would not meet in one cache folder.
        while (std::getline(folders, line))
            setenv(line.substr(0, line.find('=')).c_str(), line.substr(line.find('=') + 1).c_str(), 1);
        Open();
        std::vector<std::string> order = movies;
        if (second)
            std::reverse(order.begin(), order.end());
        // Copied first, because a vector must not be given its own elements as the range to
        // insert: growing could move them away. The four movies become eight rows.
        const std::vector<std::string> once = order;
        order.insert(order.end(), once.begin(), once.end());
        // Written only when the window is up, so the wait for "go" leaves just the Add itself to
        // run, at nearly the same moment in both programs.
        WriteWholeFile(own + "/ready", "");
        ASSERT_TRUE(WaitFor([&] { return FileExists(dir + "/go"); }, 120));
        Add(order);
        ASSERT_EQ(m_dlg->m_list->GetItemCount(), 8);
        std::ostringstream rows;
        for (int row = 0; row < 8; ++row) {
            const ThumbnailImage* image = RowThumbnail(row);
            ASSERT_TRUE(image);
            const std::uint8_t* p = &image->rgb[(30 * ThumbnailImage::kWidth + 40) * 3];
            rows << (int)p[0] << " " << (int)p[1] << " " << (int)p[2] << "\n";
        }
        // Written under another name and then renamed, so a file called rows is complete whenever
        // it exists.
        WriteWholeFile(own + "/rows.part", rows.str());
        fs::rename(own + "/rows.part", own + "/rows");
        // Without this return the child would go on to start two programs of its own.
        return;
    }

    const std::string dir = m_env.Root() + "/at once";
    std::string folders;
    for (const char* var : shared)
        folders += std::string(var) + "=" + getenv(var) + "\n";
    fs::create_directories(dir);
    WriteWholeFile(dir + "/user folders", folders);
    std::vector<std::unique_ptr<TestChild>> programs;
    for (int i = 0; i < 2; ++i) {
        const std::string own = dir + "/program" + std::to_string(i);
        fs::create_directories(own);
        programs.push_back(std::make_unique<TestChild>("OMBREL_ADD_AT_ONCE", own, own + "/output.txt"));
        ASSERT_GT(programs.back()->Pid(), 0);
    }
    auto output = [&](int i) { return ReadWholeFile(dir + "/program" + std::to_string(i) + "/output.txt"); };
    const bool ready = programs[0]->WaitForFile(dir + "/program0/ready", 120) &&
                       programs[1]->WaitForFile(dir + "/program1/ready", 120);
    // Written even when a program did not get ready, so that one which did is released instead of
    // waiting out its two minutes; only then does the test give up.
    WriteWholeFile(dir + "/go", "");
    ASSERT_TRUE(ready) << output(0) << output(1);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE("program " + std::to_string(i));
        ASSERT_TRUE(programs[i]->Exited(240)) << output(i);
        // WEXITSTATUS means something only if the program ended by itself, hence the order. Status
        // 0 also says that the child's own checks passed.
        ASSERT_TRUE(WIFEXITED(programs[i]->Status()) && WEXITSTATUS(programs[i]->Status()) == 0) << output(i);
        std::istringstream rows(ReadWholeFile(dir + "/program" + std::to_string(i) + "/rows"));
        for (int row = 0; row < 8; ++row) {
            // A missing line leaves -1 in place, as reading at the end of the stream changes
            // nothing. Cast to a byte that would be 255 and could pass for a bright colour, so
            // rgb[2] is tested for a sign as well.
            int rgb[3] = {-1, -1, -1};
            rows >> rgb[0] >> rgb[1] >> rgb[2];
            const std::uint8_t p[3] = {(std::uint8_t)rgb[0], (std::uint8_t)rgb[1], (std::uint8_t)rgb[2]};
            EXPECT_TRUE(rgb[2] >= 0 && Near(p, expected(i, row)))
                << "row " << row << " shows " << rgb[0] << "," << rgb[1] << "," << rgb[2];
        }
    }
    // The first process opened no window in this test, so anything found here was left behind by
    // the two programs.
    EXPECT_EQ(ThumbnailFolders(), std::vector<std::string>{});
    EXPECT_EQ(ThumbnailFiles(), std::vector<std::string>{});
}

} // namespace
