// Where Add's file dialog and the background picture's Browse start: the folder last chosen in
// that dialog, else the home folder, never a work or tool folder of the program's, whatever the
// process's current directory is; the desktop's own file dialog is looked at while it is open.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/listctrl.h>
#include <wx/modalhook.h>
#include <wx/timer.h>

#include "burn/BurningKit.h"
#include "controls/IconComboBox.h"
#include "controls/LogListBox.h"
#include "engine/settings/AppSettings.h"
#include "engine/menu/DVDMenuBuilder.h"
#include "engine/Utilities.h"
#include "support/GuiTestApp.h"
#include "support/MovieFixtures.h"
#include "support/TestEnv.h"
#include "tests/ui/JobWindowsSetUp.h"
#include "tests/ui/ModalRun.h"
#include "tests/ui/RealInput.h"
#include "tests/ui/UiTestUtil.h"
#include "ui/BurnDlg.h"
#include "ui/DesignMenuDlg.h"
#include "ui/DialogFolders.h"
#include "ui/IconResources.h"
#include "ui/MainApp.h"
#include "ui/MainDlg.h"
#include "ui/MenuSettingsDlgs.h"
#include "ui/Resource.h"
#include "ui/SkinEngine.h"

namespace fs = std::filesystem;

namespace {

// Each row remembers a file in the folder file and then asks for the start folder. Only the folder
// part of the file counts, and the file itself need not exist: ".../Videos/2023/x.mpg" gives
// ".../Videos/2023".
TEST(DialogFolders, StartInTheLastChosenFolderOfTheUsersElseAtHome)
{
    TestEnv env;
    const std::string home = env.Home();
    const std::string work = env.TempPath() + "/TEMP";
    fs::create_directories(home + "/Videos/2023");
    fs::create_directories(work + "/menus");
    fs::create_directories(env.CacheDir() + "TEMP");
    WriteWholeFile(home + "/Videos/clip.mpg", "not looked at");
    // The link gives the work folder a second path under the home folder, one that a plain
    // comparison of path text would not recognise as the work folder.
    fs::create_directory_symlink(work, home + "/shortcut");

    struct Case {
        const char* what;
        std::string kept;       // the folder of the file chosen last time ("" = nothing chosen)
        std::string expected;
    } cases[] = {
        {"nothing chosen yet", "", home},
        {"a folder of the user's", home + "/Videos/2023/x.mpg", home + "/Videos/2023"},
        {"a folder that has gone", home + "/Old/x.mpg", home},
        {"the job's work folder", work + "/x.mpg", home},
        {"a folder inside the work folder", work + "/menus/x.png", home},
        {"the work folder by another spelling", home + "/shortcut/x.mpg", home},
        {"the tool folder in the cache", env.CacheDir() + "TEMP/j2v", home},
        {"the cache itself", env.CacheDir() + "TEMPBITMAP0000.bmp", home},
        {"the root folder", "/x.mpg", "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts without a folder file, otherwise the row that remembers nothing could be
        // answered by what an earlier run stored. On a missing file the call just fails, which
        // does no harm.
        std::remove(DialogFoldersPath().c_str());
        if (!c.kept.empty())
            RememberDialogFolder(DialogPlace::AddMovies, c.kept);
        EXPECT_EQ(DialogStartFolder(DialogPlace::AddMovies, env.TempPath()), c.expected);
    }
    // "shortcut/menus" leads through the link to the "menus" folder inside the work folder, so a
    // folder below the linked one has to be recognised too.
    EXPECT_TRUE(IsProgramWorkFolder(home + "/shortcut/menus", env.TempPath()));
    EXPECT_FALSE(IsProgramWorkFolder(home + "/Videos", env.TempPath()));

    // Each dialog keeps its own folder; the file is whole, with nothing left beside it.
    RememberDialogFolder(DialogPlace::AddMovies, home + "/Videos/clip.mpg");
    // The second call has to add its own key and leave the one for AddMovies as it was; the checks
    // below read both back.
    RememberDialogFolder(DialogPlace::BackgroundPicture, home + "/Videos/2023/sky.png");
    EXPECT_EQ(DialogStartFolder(DialogPlace::AddMovies, env.TempPath()), home + "/Videos");
    EXPECT_EQ(DialogStartFolder(DialogPlace::BackgroundPicture, env.TempPath()), home + "/Videos/2023");
    // The whole text is compared, so the order of the keys, the line ends and the missing slash
    // after each folder are all part of what is expected.
    EXPECT_EQ(ReadWholeFile(DialogFoldersPath()),
              "[Folders]\nAddMovies=" + home + "/Videos\nBackgroundPicture=" + home + "/Videos/2023\n");
    EXPECT_EQ(DialogFoldersPath(), env.ConfigDir() + "Folders.ini");
    for (const auto& e : fs::directory_iterator(env.ConfigDir()))
        EXPECT_EQ(e.path().filename().string().find(".part"), std::string::npos) << e.path();

    // A damaged file, or a relative folder in it, starts at home.
    for (const char* text : {"\x01\x02garbage", "[Folders]\nAddMovies=Videos\n", "[Folders]\nAddMovies=\n"}) {
        WriteWholeFile(DialogFoldersPath(), text);
        EXPECT_EQ(DialogStartFolder(DialogPlace::AddMovies, env.TempPath()), home) << text;
    }
}

// The desktop's file dialog, reached through GTK while it is open.
struct GtkChooser {
    // The functions are held as plain pointers that take the widget as void*, so no GTK header is
    // needed here. The signatures have to match GTK's own, as the casts below switch off the
    // compiler's check.
    void* (*currentFolder)(void*) = nullptr;
    int (*selectFile)(void*, const char*) = nullptr;
    char* (*selectedFile)(void*) = nullptr;
    void (*respond)(void*, int) = nullptr;
    void (*release)(void*) = nullptr;
    // GTK's response codes for accept and cancel, as gtk_dialog_response takes them.
    static constexpr int kAccept = -3, kCancel = -6;

    GtkChooser()
    {
        // RTLD_DEFAULT searches the libraries already loaded into the process, where wxWidgets has
        // brought GTK in. A name that is not found gives a null pointer, which IsOk reports.
        currentFolder = reinterpret_cast<void* (*)(void*)>(dlsym(RTLD_DEFAULT, "gtk_file_chooser_get_current_folder"));
        selectFile = reinterpret_cast<int (*)(void*, const char*)>(dlsym(RTLD_DEFAULT, "gtk_file_chooser_select_filename"));
        selectedFile = reinterpret_cast<char* (*)(void*)>(dlsym(RTLD_DEFAULT, "gtk_file_chooser_get_filename"));
        respond = reinterpret_cast<void (*)(void*, int)>(dlsym(RTLD_DEFAULT, "gtk_dialog_response"));
        release = reinterpret_cast<void (*)(void*)>(dlsym(RTLD_DEFAULT, "g_free"));
    }
    // Has to be true before Folder, Choose or `respond` is used, since they call the pointers
    // without a check; the fixture asserts it in SetUp.
    bool IsOk() const { return currentFolder && selectFile && selectedFile && respond && release; }

    std::string Folder(wxFileDialog& d) const
    {
        // GTK returns a newly allocated string, or null when the dialog has no current local
        // folder. The text is copied into `out` before g_free releases it, and null becomes an
        // empty string.
        void* f = currentFolder(d.GetHandle());
        std::string out = f ? static_cast<char*>(f) : "";
        if (f)
            release(f);
        return out;
    }
    // Picks the file as a click on it does, then presses Open.
    bool Choose(wxFileDialog& d, const std::string& file) const
    {
        // The chooser takes up the selection only while the event loop runs, so this call alone
        // does not prove that the file is selected.
        selectFile(d.GetHandle(), file.c_str());
        bool selected = false;
        // Asks up to 60 times with 50 ms between, about 3 seconds in all, and stops as soon as the
        // dialog reports exactly the wanted path.
        for (int i = 0; i < 60 && !selected; ++i) {
            PumpFor(50);
            // Each query allocates a new string, so it is released in every round, after the
            // comparison.
            char* now = selectedFile(d.GetHandle());
            selected = now && file == now;
            if (now)
                release(now);
        }
        // If the file never became selected the dialog is cancelled, not left open: its modal loop
        // has to end before the press that opened it can return. The caller learns of the failure
        // from the result.
        respond(d.GetHandle(), selected ? kAccept : kCancel);
        return selected;
    }
};

// Every dialog running modally, the desktop's file dialogs among them.
class ModalFileDialogs : public wxModalDialogHook {
public:
    // The dialog opened last is the innermost one, the one that can be used now. Null while no
    // file dialog is open.
    wxFileDialog* Open() const { return m_open.empty() ? nullptr : m_open.back(); }

protected:
    int Enter(wxDialog* dialog) override
    {
        // Other dialogs pass through here as well, such as the burn and background dialogs; only
        // file dialogs are kept.
        if (auto* f = dynamic_cast<wxFileDialog*>(dialog))
            m_open.push_back(f);
        // wxID_NONE lets the dialog be shown as usual. Any other value would be taken as its
        // result and it would never appear.
        return wxID_NONE;
    }
    // Called for every dialog that ends; one that was never stored matches nothing and leaves the
    // list as it is.
    void Exit(wxDialog* dialog) override { std::erase(m_open, dialog); }

private:
    // Not owned. A pointer is held only between Enter and Exit of its dialog.
    std::vector<wxFileDialog*> m_open;
};

class DialogFoldersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareJobWindows();
        // The hook has to be in place before a test opens a file dialog, since WithFileDialog
        // finds the dialog only through it.
        m_hook.Register();
        // A fatal failure in SetUp makes gtest skip the test body, so no test calls a missing GTK
        // function; TearDown still runs.
        ASSERT_TRUE(m_gtk.IsOk());
    }
    void TearDown() override
    {
        m_hook.Unregister();
        // Null in a test that makes no main window, or that failed before it did.
        if (m_main)
            m_main->Destroy();
        // Destroy only marks a top-level window for deletion, which happens in the event loop; the
        // loop therefore runs before the job windows' surroundings are taken down.
        PumpFor(50);
        EndJobWindows();
    }

    // Runs `press`, which opens a modal dialog that `find` finds; `inside` gets the dialog
    // while it is open (a timer looks for it, as the dialog runs its loop inside the press).
    template <class T>
    bool WithDialog(const std::function<T*()>& find, const std::function<void()>& press,
                    const std::function<void(T&)>& inside)
    {
        return WithWatchedModal<T>(find, press, inside);
    }
    // The file dialog is created inside the program's own code, so the test has no pointer to it;
    // the hook supplies one once the dialog goes modal.
    bool WithFileDialog(const std::function<void()>& press, const std::function<void(wxFileDialog&)>& inside)
    {
        return WithDialog<wxFileDialog>([this] { return m_hook.Open(); }, press, inside);
    }

    TestEnv m_env;
    ModalFileDialogs m_hook;
    GtkChooser m_gtk;
    // A wxWidgets window, ended with Destroy in TearDown and not with delete.
    CMainDlg* m_main = nullptr;
};

// Add, a job to the temporary folder (which leaves the process in its work folders), then Add
// again: the dialog opens where the user chose the movie, as a user finds it.
TEST_F(DialogFoldersTest, AddStartsWhereTheUserChoseBeforeAlsoAfterAFolderJob)
{
    const std::string videos = m_env.Home() + "/Videos";
    fs::create_directories(videos);
    const std::string movie = videos + "/harbour.mpg";
    // The movie is copied into the user's folder because the folder it is chosen from is what the
    // second Add has to come back to.
    fs::copy_file(TestMovies().dvdMpeg, movie);

    m_main = new CMainDlg;
    ASSERT_TRUE(m_main->IsOk());
    m_main->Show();
    PumpFor(150);

    std::string firstStart;
    ASSERT_TRUE(WithFileDialog([&] { RealClick(m_main->FindWindow(IDC_ADD)); },
                               [&](wxFileDialog& d) {
                                   // Read before Choose, since selecting the file moves the dialog
                                   // to that file's folder.
                                   firstStart = m_gtk.Folder(d);
                                   EXPECT_TRUE(m_gtk.Choose(d, movie));
                               }));
    EXPECT_EQ(firstStart, m_env.Home()) << "nothing chosen before: the home folder";
    // The movie may reach the list some time after the dialog has closed, so the list is polled
    // for up to 100 rounds of 100 ms, about 10 seconds.
    for (int i = 0; i < 100 && m_main->m_list->GetItemCount() == 0; ++i)
        PumpFor(100);
    ASSERT_EQ(m_main->m_list->GetItemCount(), 1);

    // The whole job to the temporary folder, from the burn dialog.
    bool done = false;
    // The result of WithDialog is not needed: if the burn dialog never appears, or the drive
    // cannot be chosen, `done` stays false and the assertion below fails.
    WithDialog<CBurnDlg>([] { return FindTopLevel<CBurnDlg>(); }, [&] { RealClick(m_main->FindWindow(IDC_BURN)); },
                         [&](CBurnDlg& burn) {
                            ASSERT_TRUE(RealChooseFromList(burn.m_comboDrives, 1, (int)burn.m_comboDrives->GetCount()));
                            auto finished = [&burn] {
                                // Only the last line of the log counts. An empty log has to be
                                // ruled out first, as the index would be -1.
                                const int lines = burn.m_log->GetCount();
                                return lines > 0 && burn.m_log->GetText(lines - 1).Contains("Successfully complete");
                            };
                            RealClick(burn.m_btnStart);
                            // The real job runs here, so it is given up to 90 seconds; PumpUntil
                            // keeps the event loop going, which the dialog needs to log its
                            // progress.
                            done = PumpUntil(finished, 90000);
                            // Ends the dialog whether or not the job succeeded, so that the click
                            // on Burn returns and the main window can be used again.
                            burn.EndModal(wxID_CANCEL);
                        });
    ASSERT_TRUE(done) << "the folder job did not succeed";
    char cwd[4096] = "";
    // The current directory is only printed, to help explain a failure; the test judges the folder
    // the dialog shows.
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    std::cout << "After the job the process is in " << cwd << "\n";

    std::string secondStart;
    ASSERT_TRUE(WithFileDialog([&] { RealClick(m_main->FindWindow(IDC_ADD)); },
                               [&](wxFileDialog& d) {
                                   secondStart = m_gtk.Folder(d);
                                   // This time only the start folder matters, so the dialog is
                                   // cancelled and no second movie is added.
                                   m_gtk.respond(d.GetHandle(), GtkChooser::kCancel);
                               }));
    EXPECT_EQ(secondStart, videos);
    // Checked against the temporary folder in the program's settings, the one the job has just
    // worked in.
    EXPECT_FALSE(IsProgramWorkFolder(secondStart, g_settings.temppath));
}

// The background picture's Browse, pressed inside the modal background dialog: at home first,
// then where the last picture was chosen, even with the process in the tool folder.
TEST_F(DialogFoldersTest, BackgroundBrowseStartsWhereTheLastPictureWasChosen)
{
    const std::string pictures = m_env.Home() + "/Pictures";
    fs::create_directories(pictures);
    const std::string picture = pictures + "/sky.png";
    // Makes a one-frame picture of 160 x 120 pixels in a plain colour; the test therefore needs
    // ffmpeg to be on the path.
    ASSERT_EQ(RunShell("ffmpeg -v error -y -f lavfi -i color=c=0x3080E0:s=160x120 -frames:v 1 " +
                       ShellQuoteForTest(picture)),
              0);
    CDVDMenuBuilder builder;
    g_builder = &builder;
    const std::string tools = GetToolDir();
    fs::create_directories(tools);
    // Puts the whole process into the tool folder, so a Browse that fell back on the current
    // directory would show up as a wrong entry in `starts`.
    ASSERT_EQ(chdir(tools.c_str()), 0);

    std::vector<std::string> starts;
    // The first round chooses the picture, the second only looks and cancels. `starts` thus
    // collects the home folder and then the picture's folder.
    for (bool choose : {true, false}) {
        // Set from inside the outer dialog, so it also stays false when that dialog never opened.
        bool shown = false;
        WithDialog<CMenuBackgroundDlg>([] { return FindTopLevel<CMenuBackgroundDlg>(); },
                                       [] {
                                           CMenuBackgroundDlg dlg;
                                           dlg.ShowModal();
                                       },
                                       [&](CMenuBackgroundDlg& bk) {
                                          // Two modal loops are nested here: the click on Browse
                                          // returns only when the file dialog has closed, while
                                          // the background dialog stays open around it.
                                          shown = WithFileDialog([&] { RealClick(bk.FindWindow(IDC_BROWSE_PICTURE)); },
                                                                 [&](wxFileDialog& d) {
                                                                     starts.push_back(m_gtk.Folder(d));
                                                                     if (choose)
                                                                         EXPECT_TRUE(m_gtk.Choose(d, picture));
                                                                     else
                                                                         m_gtk.respond(d.GetHandle(), GtkChooser::kCancel);
                                                                 });
                                          if (choose) {
                                              // By now Browse has returned, so the chosen path has
                                              // to be in the dialog's field although the dialog
                                              // itself has not been confirmed.
                                              EXPECT_EQ(bk.m_strPicture.utf8_string(), picture);
                                          }
                                          // The background dialog is cancelled in both rounds, yet
                                          // the second round expects the picture's folder: the
                                          // folder is remembered when the file is chosen, not when
                                          // this dialog is confirmed.
                                          bk.EndModal(wxID_CANCEL);
                                      });
        EXPECT_TRUE(shown);
    }
    // `builder` is a local, so the global pointer is cleared before it goes out of scope.
    g_builder = nullptr;
    EXPECT_EQ(starts, (std::vector<std::string>{m_env.Home(), pictures}));
}

} // namespace
