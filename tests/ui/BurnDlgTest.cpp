// The burn dialog: its template and drive list, the progress sink and its event log, a whole
// job to a kept folder run from Start with screenshots, and the main window's Burn command.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/gauge.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include "burn/BurningKit.h"
#include "burn/ToolFiles.h"
#include "controls/ColorLabel.h"
#include "controls/IconComboBox.h"
#include "controls/LogListBox.h"
#include "engine/settings/AppSettings.h"
#include "engine/menu/DVDMenuBuilder.h"
#include "engine/movies/MovieInfo.h"
#include "engine/movies/MovieListView.h"
#include "engine/processes/ShellQuote.h"
#include "engine/movies/Thumbnails.h"
#include "engine/Utilities.h"
#include "support/DiscReading.h"
#include "support/GuiTestApp.h"
#include "support/HeldProgram.h"
#include "support/MovieFixtures.h"
#include "support/MovieRows.h"
#include "support/NoPermissionOverride.h"
#include "support/TestChild.h"
#include "support/TestEnv.h"
#include "support/TraceLog.h"
#include "tests/ui/ModalRun.h"
#include "tests/ui/RealInput.h"
#include "tests/ui/UiTestUtil.h"
#include "tests/ui/WindowManager.h"
#include "ui/BurnDlg.h"
#include "ui/EraseDiscDlg.h"
#include "ui/IconResources.h"
#include "ui/MainApp.h"
#include "ui/MainDlg.h"
#include "ui/MenuDesign.h"
#include "ui/Resource.h"
#include "ui/SkinEngine.h"

namespace fs = std::filesystem;

namespace {

const char* const kNoDrives =
    "There are no compatible CD/DVD-RW drives reported.\nSome older CDR drives are not currently supported.\n";

// Shows the real save dialog and answers it as the user does: the path typed over
// "default.iso" and Enter, or Escape for an empty path.
int ShowAnswering(wxFileDialog& dialog, const std::string& path)
{
    wxTimer typing;
    typing.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        wxUIActionSimulator keys;
        if (path.empty()) {
            keys.Char(WXK_ESCAPE);
            return;
        }
        keys.Char('a', wxMOD_CONTROL);
        keys.Text(path.c_str());
        PumpFor(200);
        keys.Char(WXK_RETURN);
    });
    typing.StartOnce(700);
    return dialog.ShowModal();
}

class BurnDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareUiTest();
        InstallIconResources();
        BurningKit::SetScanRealDrives(false);
        CBurnDlg::SetMessageHook([this](const wxString& text, const wxString&, long) {
            messages.push_back(text.utf8_string());
            return answer;
        });
    }
    void TearDown() override
    {
        m_dlg.reset();
        PumpFor(30);
        CBurnDlg::SetMessageHook(nullptr);
        CBurnDlg::SetFileDialogHook(nullptr);
        CBurnDlg::SetMediumReader(nullptr);
        BurningKit::AddPseudoDrive("");
        g_builder = nullptr;
        g_movieList = nullptr;
        g_thumbnails = nullptr;
    }

    CBurnDlg& Open()
    {
        m_dlg = std::make_unique<CBurnDlg>(nullptr);
        EXPECT_TRUE(m_dlg->IsOk());
        m_dlg->Show();
        PumpFor(100);
        return *m_dlg;
    }

    std::vector<std::string> LogTexts() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < m_dlg->m_log->GetCount(); ++i) {
            const std::string line = m_dlg->m_log->GetText(i).utf8_string();
            out.push_back(line.size() > 10 ? line.substr(10) : line); // without the time
        }
        return out;
    }

    // Runs the dialog modally, as the Burn command does, with `inside` working in it.
    static void RunModal(const std::function<void(CBurnDlg&)>& inside)
    {
        bool returned = false;
        EXPECT_TRUE(WithModal<CBurnDlg>(
            [&] {
                CBurnDlg dlg(nullptr);
                ASSERT_TRUE(dlg.IsOk());
                dlg.ShowModal();
                returned = true;
            },
            inside));
        EXPECT_TRUE(returned);
    }

    // Gives the drive list the keyboard and opens it with Alt+Down.
    static void OpenListByKeys(CIconComboBox* list)
    {
        list->SetFocus();
        PumpFor(100);
        wxUIActionSimulator keys;
        const wxRect r = list->GetScreenRect();
        keys.MouseMove(r.x + 4, r.y + 4);
        PumpFor(80);
        keys.Char(WXK_DOWN, wxMOD_ALT);
        PumpFor(300);
    }

    // A second window of the same user in a process of its own (this test program again): a
    // folder job from its own burn dialog on this window's temporary folder, held at the menu
    // encoder until dir/go exists. Started once this test's job input is published; waits until
    // the job holds (null, with a failure, when it never gets there).
    // Its job is on temp, of movie, when they are given.
    std::unique_ptr<TestChild> StartOtherWindow(const std::string& dir, const std::string& temp = std::string(),
                                                const std::string& movie = std::string())
    {
        fs::create_directories(dir);
        WriteWholeFile(dir + "/movie", movie);
        std::string folders;
        for (const char* var : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            folders += std::string(var) + "=" + getenv(var) + "\n";
        WriteWholeFile(dir + "/user folders", folders);
        WriteWholeFile(dir + "/temp", temp.empty() ? g_settings.temppath : temp);
        auto other = std::make_unique<TestChild>("OMBREL_OTHER_WINDOW", dir, dir + "/output.txt");
        if (!other->WaitForFile(dir + "/held", 240)) {
            ADD_FAILURE() << "the other window's job never held: " << ReadWholeFile(dir + "/output.txt");
            return nullptr;
        }
        return other;
    }

    // Lets the other window's job go on; its event log once it has ended.
    std::string FinishOtherWindow(TestChild& other, const std::string& dir)
    {
        WriteWholeFile(dir + "/go", "");
        if (!other.Exited(240) || !WIFEXITED(other.Status()) || WEXITSTATUS(other.Status()) != 0)
            ADD_FAILURE() << "the other window failed: " << ReadWholeFile(dir + "/output.txt");
        return ReadWholeFile(dir + "/result");
    }

    // Opens the dialog and runs a job to the temporary folder from Start, to its end.
    CBurnDlg& RunFolderJob()
    {
        CBurnDlg& dlg = Open();
        dlg.m_comboDrives->SetSelection(1);
        dlg.OnSelchangeComboDrives();
        wxCommandEvent click(wxEVT_BUTTON, IDC_BURN_START);
        click.SetEventObject(dlg.m_btnStart);
        dlg.GetEventHandler()->ProcessEvent(click);
        return dlg;
    }

    // True in the other window's process, once its job has run.
    bool RanAsTheOtherWindow()
    {
        const char* at = getenv("OMBREL_OTHER_WINDOW");
        if (!at)
            return false;
        const std::string dir = at;
        std::istringstream folders(ReadWholeFile(dir + "/user folders"));
        std::string line;
        while (std::getline(folders, line))
            setenv(line.substr(0, line.find('=')).c_str(), line.substr(line.find('=') + 1).c_str(), 1);
        g_settings.temppath = ReadWholeFile(dir + "/temp");
        WriteHeldProgram(dir + "/bin", "mpeg2enc", CToolFiles::FindInstalledProgram("mpeg2enc"), dir);
        const std::string oldPath = getenv("PATH");
        setenv("PATH", (dir + "/bin:" + oldPath).c_str(), 1);
        {
            PublishedJobInput input;
            const std::string movie = ReadWholeFile(dir + "/movie");
            input.Add(movie.empty() ? TestMovies().dvdMpeg : movie, "Other window", 200);
            RunFolderJob();
            std::string shown;
            for (const std::string& text : LogTexts())
                shown += text + "\n";
            WriteWholeFile(dir + "/result.part", shown);
            fs::rename(dir + "/result.part", dir + "/result");
            m_dlg.reset();
        }
        setenv("PATH", oldPath.c_str(), 1);
        return true;
    }

    TestEnv env;
    std::vector<std::string> messages;
    int answer = wxOK;
    std::unique_ptr<CBurnDlg> m_dlg;
};

TEST_F(BurnDlgTest, OpensFromItsTemplateAsTheProgressSinkWithTheTwoFurtherEntries)
{
    WriteWholeFile(TraceLogPath(), " 1:00:00  a line of an earlier session\n");
    ASSERT_EQ(g_burnDlg.load(), nullptr);
    CBurnDlg& dlg = Open();

    EXPECT_EQ(g_burnDlg.load(), static_cast<CProgressSink*>(&dlg));
    const std::string trace = ReadWholeFile(TraceLogPath());
    EXPECT_EQ(trace.find("earlier session"), std::string::npos) << trace;
    ASSERT_FALSE(TraceLogTexts().empty());
    EXPECT_EQ(TraceLogTexts().front().substr(0, 22), "CBurnDlg::OnInitDialog") << trace;

    EXPECT_EQ(dlg.GetTitle(), "Burn disc");
    EXPECT_EQ(dlg.m_stcStatus->GetLabel(), "Create DVD Progress...");
    EXPECT_EQ(dlg.m_lblMediaType->GetLabel(), "DVD+RW");
    EXPECT_EQ(dlg.m_lblCapacity->GetLabel(), "NULL");
    EXPECT_FALSE(dlg.m_lblMovieSize->IsShown());
    EXPECT_EQ(dlg.m_progress->GetRange(), 100);
    EXPECT_EQ(dlg.m_progress->GetValue(), 0);
    EXPECT_FALSE(dlg.m_btnStart->IsEnabled());
    EXPECT_EQ(dlg.m_btnStart->GetLabel(), "Start");

    // No writer: only the image file and the kept folder, and the user hears why.
    ASSERT_EQ(dlg.m_comboDrives->GetCount(), 2u);
    const DriveEntry* image = dlg.GetEntry(0);
    const DriveEntry* folder = dlg.GetEntry(1);
    ASSERT_TRUE(image && folder);
    EXPECT_EQ(image->strText, "Image Recorder");
    EXPECT_EQ(image->nImage, 1);
    EXPECT_EQ(image->nDevice, -1);
    EXPECT_EQ(folder->strText.utf8_string(), g_settings.temppath);
    EXPECT_EQ(folder->nImage, 1);
    EXPECT_EQ(folder->nDevice, -2);
    EXPECT_EQ(dlg.GetEntry(2), nullptr);
    EXPECT_EQ(messages, std::vector<std::string>{kNoDrives});
    EXPECT_EQ(dlg.m_comboDrives->GetSelection(), wxNOT_FOUND);

    // Picking an output offers Start and never Erase.
    for (int item : {0, 1}) {
        dlg.m_btnErase->Enable();
        dlg.m_comboDrives->SetSelection(item);
        dlg.OnSelchangeComboDrives();
        EXPECT_EQ(dlg.m_nCurDrive, item);
        EXPECT_TRUE(dlg.m_btnStart->IsEnabled());
        EXPECT_FALSE(dlg.m_btnErase->IsEnabled());
    }
    EXPECT_EQ(LogTexts().back(), "Select driver [" + g_settings.temppath + "]");

    m_dlg.reset();
    EXPECT_EQ(g_burnDlg.load(), nullptr);
}

// Another window's job writes the trace log while this window opens its burn dialog: the log
// is not emptied, the other's lines stay and this dialog's follow them, and the other's job goes
// on writing after them. Once the other program has ended, the next opening starts it afresh.
TEST_F(BurnDlgTest, OpeningBesideAnotherWindowsRunningJobKeepsItsTraceLines)
{
    if (RanAsTheOtherWindow())
        return;
    const std::string dir = env.Root() + "/other window";
    const std::unique_ptr<TestChild> other = StartOtherWindow(dir);
    ASSERT_TRUE(other);
    const std::string otherLine = "[" + std::to_string(other->Pid()) + "] ";
    const std::string before = ReadWholeFile(TraceLogPath());
    ASSERT_NE(before.find(otherLine + "CBurnDlg::OnInitDialog"), std::string::npos) << before;

    Open();
    const std::string during = ReadWholeFile(TraceLogPath());
    EXPECT_EQ(during.substr(0, before.size()), before);
    const std::string ownLine = "[" + std::to_string(getpid()) + "] ";
    EXPECT_NE(during.find(ownLine + "CBurnDlg::OnInitDialog", before.size()), std::string::npos) << during;

    const std::string result = FinishOtherWindow(*other, dir);
    EXPECT_NE(result.find("Successfully complete\n"), std::string::npos) << result;
    const std::string after = ReadWholeFile(TraceLogPath());
    EXPECT_EQ(after.substr(0, during.size()), during);
    EXPECT_NE(after.find(otherLine, during.size()), std::string::npos) << after;

    // Alone now: the log starts afresh.
    m_dlg.reset();
    Open();
    const std::vector<std::string> texts = TraceLogTexts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), "CBurnDlg::OnInitDialog");
    EXPECT_EQ(ReadWholeFile(TraceLogPath()).find(otherLine), std::string::npos);
}

// A job started beside another window's job on the same temporary folder is refused. Its cause
// and advice are longer than the status line and the log's width: the box says them whole, the
// log wraps the line to its width, the status line shows what fits with the whole text as its
// tooltip, and the trace log keeps it.
TEST_F(BurnDlgTest, ARefusedSecondJobShowsItsWholeCauseAndAdvice)
{
    if (RanAsTheOtherWindow())
        return;
    const std::string dir = env.Root() + "/other window";
    const std::unique_ptr<TestChild> other = StartOtherWindow(dir);
    ASSERT_TRUE(other);
    PublishedJobInput input;
    input.Add(TestMovies().avi, "This window", 90);
    CBurnDlg& dlg = Open();
    dlg.m_comboDrives->SetSelection(1);
    dlg.OnSelchangeComboDrives();
    ASSERT_TRUE(dlg.m_btnStart->IsEnabled());
    messages.clear();
    RealClick(dlg.m_btnStart);
    for (int i = 0; i < 100 && messages.empty(); ++i)
        PumpFor(50);

    const std::string cause = "Another OmbrelDVD window is making a disc in the temporary folder " +
                              g_settings.TempFolder() +
                              ": wait until it has finished, or choose another temporary folder in Setting";
    EXPECT_EQ(messages, std::vector<std::string>{cause});
    ASSERT_FALSE(LogTexts().empty());
    EXPECT_EQ(LogTexts().back(), cause);
    const int last = dlg.m_log->GetCount() - 1;
    EXPECT_EQ(dlg.m_log->GetLineColor(last), RGB(255, 0, 0));
    const std::vector<wxString> rows = dlg.m_log->WrappedRows(last);
    EXPECT_GT(rows.size(), 1u);
    wxString all;
    for (const wxString& row : rows) {
        EXPECT_LE(dlg.m_log->GetTextExtent(row).x, dlg.m_log->GetClientSize().x) << row;
        all += row;
    }
    wxString whole = dlg.m_log->GetText(last);
    whole.Replace(" ", "");
    all.Replace(" ", "");
    EXPECT_EQ(all, whole);

    const wxString status = dlg.m_stcStatus->GetLabel();
    EXPECT_TRUE(status.EndsWith(wxString::FromUTF8("\u2026")) || status.EndsWith("...")) << status;
    EXPECT_LE(dlg.m_stcStatus->GetTextExtent(status).x, dlg.m_stcStatus->GetSize().x) << status;
    EXPECT_EQ(dlg.m_stcStatus->GetToolTipText().utf8_string(), cause);
    const std::vector<std::string> trace = TraceLogTexts();
    EXPECT_NE(std::find(trace.begin(), trace.end(), cause), trace.end());
    EXPECT_TRUE(SaveWindowScreenshot(&dlg, TestOutputDir("burn-dialog") + "/refused-beside-another-job.png"));

    // A short text that fits shows as it is, without a tooltip.
    dlg.Report("Generate Menu...", 10, 1, 1);
    EXPECT_EQ(dlg.m_stcStatus->GetLabel(), "Generate Menu...");
    EXPECT_EQ(dlg.m_stcStatus->GetToolTipText(), "");

    const std::string result = FinishOtherWindow(*other, dir);
    EXPECT_NE(result.find("Successfully complete\n"), std::string::npos) << result;
}

// This window converted a movie; another window of the user has that copy in its list. This
// window's next job, without the movie, keeps the copy, and its log says why in one blue line;
// the other window's disc is made from the copy.
TEST_F(BurnDlgTest, OldCopiesKeptForAnotherWindowAreSaidInBlue)
{
    if (RanAsTheOtherWindow())
        return;
    PublishedJobInput input;
    input.Add(TestMovies().avi, "Converted", 90);
    CBurnDlg& dlg = RunFolderJob();
    ASSERT_EQ(LogTexts().back(), "Successfully complete");
    const std::string copy = g_settings.TempFolder() + "/(OmbrelFixedDVD)clip.mpg";
    ASSERT_TRUE(fs::exists(copy));

    const std::string dir = env.Root() + "/other window", otherTemp = env.Root() + "/other temp";
    const std::unique_ptr<TestChild> other = StartOtherWindow(dir, otherTemp, copy);
    ASSERT_TRUE(other);
    input.rows.rows.clear();
    input.Add(TestMovies().dvdMpeg, "Ready", 150);
    answer = wxYES; // the disc the first job kept may go
    const int before = dlg.m_log->GetCount();
    // The other window's dialog opened at the same place, over this one.
    dlg.Raise();
    PumpFor(200);
    RealClick(dlg.m_btnStart);
    for (int i = 0; i < 2400 && !(dlg.m_btnClose->IsEnabled() && dlg.m_log->GetCount() > before); ++i)
        PumpFor(50);
    ASSERT_GT(dlg.m_log->GetCount(), before) << "the click started no job";
    const std::vector<std::string> log = LogTexts();
    ASSERT_EQ(log.back(), "Successfully complete");
    const std::string kept = "Old converted copies kept: another OmbrelDVD window is open";
    const auto line = std::find(log.begin() + before, log.end(), kept);
    ASSERT_NE(line, log.end());
    EXPECT_EQ(std::count(log.begin(), log.end(), kept), 1);
    EXPECT_EQ(dlg.m_log->GetLineColor((int)(line - log.begin())), RGB(0, 0, 255));
    EXPECT_EQ(dlg.m_log->WrappedRows((int)(line - log.begin())).size(), 1u); // said in one row
    EXPECT_TRUE(fs::exists(copy));
    EXPECT_TRUE(SaveWindowScreenshot(&dlg, TestOutputDir("burn-dialog") + "/copies-kept.png"));

    const std::string result = FinishOtherWindow(*other, dir);
    EXPECT_NE(result.find("Successfully complete\n"), std::string::npos) << result;
}

TEST_F(BurnDlgTest, APseudoDriveIsListedFirstButOffersNoStart)
{
    const std::string disc = env.Root() + "/disc.iso";
    ASSERT_EQ(BurningKit::AddPseudoDrive(disc.c_str()), 0);
    CBurnDlg& dlg = Open();
    ASSERT_EQ(dlg.m_comboDrives->GetCount(), 3u);
    const DriveEntry* drive = dlg.GetEntry(0);
    ASSERT_TRUE(drive);
    EXPECT_EQ(drive->nDevice, 0);
    EXPECT_EQ(drive->nImage, 0);
    EXPECT_EQ(drive->strText.utf8_string().rfind("stdio:" + disc, 0), 0u);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(dlg.m_comboDrives->GetSelection(), 0);

    // A file stands in for a blank disc whose type is not a DVD: Start stays off.
    EXPECT_EQ(dlg.m_lblMediaType->GetLabel(), "stdio file");
    EXPECT_EQ(dlg.m_nMediumKind, 1);
    EXPECT_FALSE(dlg.m_btnStart->IsEnabled());
    const std::vector<std::string> log = LogTexts();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0], "Find driver [" + drive->strText.utf8_string() + "]");
    EXPECT_EQ(log[1], "Select driver [" + drive->strText.utf8_string() + "]");
    EXPECT_EQ(log.back(), "Failing prepare to burn disc - Does not support CD-R");
    EXPECT_EQ(dlg.m_log->GetLineColor(0), RGB(0, 130, 0));
    EXPECT_EQ(dlg.m_log->GetLineColor(dlg.m_log->GetCount() - 1), RGB(255, 0, 0));
    const std::string capacity = dlg.m_lblCapacity->GetLabel().utf8_string();
    EXPECT_TRUE(std::regex_match(capacity, std::regex(R"(\d+\.\d\d MB )"))) << capacity;
}

TEST_F(BurnDlgTest, MediumOfADriveDecidesStartEraseAndTheTexts)
{
    struct Case {
        const char* name;
        int result;
        const char* type;
        double freeBytes;
        const char* mediaText;
        const char* capacity;
        bool start, erase;
        const char* lastLine; // the red line, or "" for none
    };
    const Case cases[] = {
        {"DVD+RW", 0, "DVD+RW", 4.0e9, "DVD+RW", "4482.63 MB", true, true, ""},
        // Not rewritable: Erase keeps the state it had (enabled, as the dialog opens).
        {"DVD-R", 0, "DVD-R sequential recording", 4.0e9, "DVD-R sequential recording", "4482.63 MB", true, true, ""},
        {"CD-RW", 0, "CD-RW", 734003200.0, "CD-RW", "700.00 MB ", false, true,
         "Failing prepare to burn disc - Does not support CD-R"},
        {"no medium", 23, "", 0, "No media loaded", "NULL", false, false, "Failing prepare to burn disc - no media loaded"},
    };
    const std::string disc = env.Root() + "/disc.iso";
    ASSERT_EQ(BurningKit::AddPseudoDrive(disc.c_str()), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CBurnDlg::SetMediumReader([&c](BurningKit::MediumInformation* info) {
            if (c.result == 0) {
                std::snprintf(info->szTypeName, sizeof info->szTypeName, "%s", c.type);
                info->nDiscStatus = 0;
                info->dFreeSpace = c.freeBytes;
            }
            return c.result;
        });
        CBurnDlg& dlg = Open();
        ASSERT_EQ(dlg.m_comboDrives->GetSelection(), 0);
        EXPECT_EQ(dlg.m_lblMediaType->GetLabel(), c.mediaText);
        EXPECT_EQ(dlg.m_lblCapacity->GetLabel(), c.capacity);
        EXPECT_EQ(dlg.m_btnStart->IsEnabled(), c.start);
        EXPECT_EQ(dlg.m_btnErase->IsEnabled(), c.erase);
        const std::string last = LogTexts().back();
        if (*c.lastLine) {
            EXPECT_EQ(last, c.lastLine);
            EXPECT_EQ(dlg.m_log->GetLineColor(dlg.m_log->GetCount() - 1), RGB(255, 0, 0));
        } else {
            EXPECT_EQ(last.rfind("Select driver [", 0), 0u) << last;
        }
        // The two further entries offer Start, never Erase, whatever the medium.
        dlg.m_comboDrives->SetSelection(1);
        dlg.OnSelchangeComboDrives();
        EXPECT_TRUE(dlg.m_btnStart->IsEnabled());
        EXPECT_FALSE(dlg.m_btnErase->IsEnabled());
        m_dlg.reset();
    }
    CBurnDlg::SetMediumReader(nullptr);
}

TEST_F(BurnDlgTest, ReportModesReachTheirControls)
{
    CBurnDlg& dlg = Open();
    struct Case {
        int mode;
        bool logs, status, bar;
    };
    const Case cases[] = {
        {1, true, true, true}, {2, false, true, true}, {3, true, true, false}, {4, true, true, false}, {7, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        dlg.m_stcStatus->SetLabel("before");
        dlg.m_progress->SetValue(5);
        const int lines = dlg.m_log->GetCount();
        dlg.Report("Step 50% done", 42, c.mode, 2);
        EXPECT_EQ(dlg.m_log->GetCount(), lines + (c.logs ? 1 : 0));
        EXPECT_EQ(dlg.m_stcStatus->GetLabel(), c.status ? "Step 50% done" : "before");
        EXPECT_EQ(dlg.m_progress->GetValue(), c.bar ? 42 : 5);
        if (c.logs) {
            EXPECT_EQ(LogTexts().back(), "Step 50% done");
            EXPECT_EQ(dlg.m_log->GetLineColor(dlg.m_log->GetCount() - 1), RGB(0, 0, 255));
        }
    }
    // Colours by number; a percentage past the end shows a full bar.
    const std::pair<int, COLORREF> colours[] = {{1, RGB(0, 130, 0)}, {2, RGB(0, 0, 255)}, {3, RGB(255, 0, 0)}, {0, 0}, {9, 0}};
    for (auto [colour, rgb] : colours) {
        dlg.Report("c", 150, 1, colour);
        EXPECT_EQ(dlg.m_log->GetLineColor(dlg.m_log->GetCount() - 1), rgb) << colour;
    }
    EXPECT_EQ(dlg.m_progress->GetValue(), 100);
    // " H:MM:SS  " before the text, the newest line current.
    const std::string line = dlg.m_log->GetText(dlg.m_log->GetCount() - 1).utf8_string();
    EXPECT_TRUE(std::regex_match(line, std::regex(R"([ 12]\d:[0-5]\d:[0-5]\d  c)"))) << line;
    EXPECT_EQ(dlg.m_log->GetCurSel(), dlg.m_log->GetCount() - 1);
}

TEST_F(BurnDlgTest, EventLogKeepsTheNewest256Lines)
{
    CBurnDlg& dlg = Open();
    dlg.m_log->ResetContent();
    for (int i = 0; i < 300; ++i)
        dlg.AddLog(1, "line %d", i);
    ASSERT_EQ(dlg.m_log->GetCount(), 256);
    EXPECT_EQ(LogTexts().front(), "line 44");
    EXPECT_EQ(LogTexts().back(), "line 299");
}

TEST_F(BurnDlgTest, AWorkersReportWaitsUntilTheInterfaceThreadHasShownIt)
{
    CBurnDlg& dlg = Open();
    const int lines = dlg.m_log->GetCount();
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        g_burnDlg.load()->Report("from the worker", 10, 1, 1);
        returned = true;
    });
    // The interface thread does not dispatch: the worker must still be waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(returned.load());
    EXPECT_EQ(dlg.m_log->GetCount(), lines);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!returned && std::chrono::steady_clock::now() < end)
        PumpFor(20);
    worker.join();
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(LogTexts().back(), "from the worker");
    EXPECT_EQ(dlg.m_progress->GetValue(), 10);
}

TEST_F(BurnDlgTest, CloseWaitsWhileAJobHoldsTheControls)
{
    CBurnDlg& dlg = Open();
    dlg.EnableControls(false);
    for (wxWindow* w : std::initializer_list<wxWindow*>{dlg.m_comboDrives, dlg.m_btnStart, dlg.m_btnClose,
                                                        dlg.m_btnRefresh, dlg.m_btnErase})
        EXPECT_FALSE(w->IsEnabled());
    EXPECT_FALSE(dlg.Close());
    dlg.EnableControls(true);
    EXPECT_TRUE(dlg.m_btnErase->IsEnabled());
    EXPECT_TRUE(dlg.Close());
}

TEST_F(BurnDlgTest, ClosePressedAndEscapeEndTheModalDialogExceptWhileAJobHoldsTheControls)
{
    struct Case {
        const char* what;
        bool byEscape;
    } cases[] = {{"Close pressed", false}, {"Escape", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunModal([&](CBurnDlg& dlg) {
            auto press = [&] {
                if (c.byEscape)
                    RealKey(WXK_ESCAPE, &dlg);
                else
                    RealClick(dlg.m_btnClose);
            };
            // A job holds the controls: the dialog stays.
            dlg.EnableControls(false);
            press();
            EXPECT_TRUE(dlg.IsModal());
            dlg.EnableControls(true);
            press();
            EXPECT_FALSE(dlg.IsModal());
        });
        EXPECT_EQ(g_burnDlg.load(), nullptr);
    }
}

// The drive list opened from the keyboard: Escape closes only the list, the next one the dialog.
TEST_F(BurnDlgTest, EscapeClosesTheOpenDriveListFirstAndThenTheDialog)
{
    RunModal([&](CBurnDlg& dlg) {
        CIconComboBox* list = dlg.m_comboDrives;
        OpenListByKeys(list);
        ASSERT_TRUE(list->IsPopupShown()) << "Alt+Down did not open the list";
        RealKey(WXK_ESCAPE);
        PumpFor(100);
        EXPECT_FALSE(list->IsPopupShown());
        ASSERT_TRUE(dlg.IsModal()) << "Escape on the open list closed the dialog";
        RealKey(WXK_ESCAPE, list);
        EXPECT_FALSE(dlg.IsModal());
    });
}

// The image job done with the keyboard alone, on a desktop with a window manager: the drive
// list to "Image Recorder", Tab to Start, Return. The save dialog, cancelled, gives the keyboard
// back to Start; chosen, the job runs, and after it Escape still reaches the burn dialog and
// closes it.
TEST_F(BurnDlgTest, AfterTheImageFileDialogAndTheImageJobTheKeyboardIsTheDialogsAgain)
{
    WindowManagerForTest windowManager(env.Root());
    ASSERT_TRUE(windowManager.IsRunning()) << "openbox could not be started";
    PublishedJobInput input;
    input.Add(TestMovies().dvdMpeg, "Keys", 100);
    const std::string iso = env.Root() + "/by keys.iso";
    int shown = 0;
    std::vector<std::string> titles;
    CBurnDlg::SetFileDialogHook([&](wxFileDialog& dialog) {
        ++shown;
        titles.push_back(dialog.GetMessage().utf8_string());   // the dialog's window title
        return ShowAnswering(dialog, shown == 1 ? std::string() : iso);
    });
    RunModal([&](CBurnDlg& dlg) {
        OpenListByKeys(dlg.m_comboDrives);
        RealKey(WXK_DOWN);
        RealKey(WXK_RETURN);
        ASSERT_EQ(dlg.m_nCurDrive, 0) << "Image Recorder was not chosen";
        ASSERT_TRUE(dlg.m_btnStart->IsEnabled());
        RealKey(WXK_TAB, &dlg);
        ASSERT_EQ(wxWindow::FindFocus(), dlg.m_btnStart);

        RealKey(WXK_RETURN, &dlg);
        ASSERT_EQ(shown, 1);
        EXPECT_EQ(wxWindow::FindFocus(), dlg.m_btnStart) << "after the cancelled file dialog";
        RealKey(WXK_RETURN, &dlg);
        ASSERT_EQ(shown, 2);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (dlg.m_log->GetText(dlg.m_log->GetCount() - 1).Find("Successfully complete!") == wxNOT_FOUND &&
               std::chrono::steady_clock::now() < end)
            PumpFor(50);
        ASSERT_TRUE(FileExists(iso)) << ReadWholeFile(TraceLogPath());
        PumpFor(200);
        const wxWindow* focus = wxWindow::FindFocus();
        EXPECT_TRUE(focus == dlg.m_btnStart || focus == dlg.m_btnClose) << "after the job";
        RealKey(WXK_ESCAPE, &dlg);
        EXPECT_FALSE(dlg.IsModal()) << "Escape after the job";
    });
    // The save dialog says what it is for.
    EXPECT_EQ(titles, (std::vector<std::string>{"Save the ISO image", "Save the ISO image"}));
}

TEST_F(BurnDlgTest, ImageFileDialogStartsInTheHomeFolder)
{
    CBurnDlg& dlg = Open();
    wxString folder, name;
    CBurnDlg::SetFileDialogHook([&](wxFileDialog& fd) {
        folder = fd.GetDirectory();
        name = fd.GetFilename();
        return wxID_CANCEL;
    });
    std::string path;
    EXPECT_FALSE(dlg.ChooseImageFile(path));
    EXPECT_EQ(folder, wxGetHomeDir());
    EXPECT_EQ(name, "default.iso");
}

// Start pressed with the real pointer on a list of 100 movies: the user is told that a DVD
// holds 99, and nothing is made: no file dialog, no folder, no tool, no log line.
TEST_F(BurnDlgTest, StartWithMoreThan99MoviesSaysSoAndMakesNothing)
{
    PublishedJobInput input;
    for (int i = 0; i < 100; ++i)
        input.Add(TestMovies().dvdMpeg, "Movie " + std::to_string(i + 1), 100);
    int fileDialogs = 0;
    CBurnDlg::SetFileDialogHook([&](wxFileDialog&) {
        ++fileDialogs;
        return wxID_CANCEL;
    });
    CBurnDlg& dlg = Open();
    dlg.m_comboDrives->SetSelection(0); // Image Recorder
    dlg.OnSelchangeComboDrives();
    ASSERT_TRUE(dlg.m_btnStart->IsEnabled());
    messages.clear();
    const std::vector<std::string> logBefore = LogTexts();

    RealClick(dlg.m_btnStart);
    EXPECT_EQ(messages, std::vector<std::string>{"A DVD holds at most 99 movies; this list has 100"});
    EXPECT_EQ(fileDialogs, 0);
    EXPECT_EQ(LogTexts(), logBefore);
    EXPECT_TRUE(dlg.m_btnStart->IsEnabled());
    EXPECT_TRUE(dlg.m_btnClose->IsEnabled());
    EXPECT_FALSE(fs::exists(g_settings.temppath + "/TEMP"));
    EXPECT_TRUE(!fs::exists(GetToolDir()) || fs::is_empty(GetToolDir()));
}

// The image's save dialog as the user meets it (the real GTK dialog, the path typed, Enter):
// a folder the image cannot go into is refused with the reason, and the dialog comes back;
// cancelled then, no job starts.
TEST_F(BurnDlgTest, ImageFolderThatCannotBeWrittenIsRefusedInTheFileDialog)
{
    PublishedJobInput input;
    input.Add(TestMovies().dvdMpeg, "Only", 100);
    const std::string readOnly = env.Root() + "/read-only";
    fs::create_directories(readOnly);
    chmod(readOnly.c_str(), 0555);
    const struct {
        const char* name;
        std::string typed;
        std::string reason;
    } cases[] = {
        {"/proc", "/proc/x.iso", "The ISO image can not be written in /proc: Permission denied"},
        {"read-only folder", readOnly + "/x.iso", "The ISO image can not be written in " + readOnly + ": Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int shown = 0;
        CBurnDlg::SetFileDialogHook([&](wxFileDialog& dialog) {
            ++shown;
            wxTimer typing;
            typing.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
                wxUIActionSimulator keys;
                if (shown == 1) { // the path typed over "default.iso", then Enter
                    keys.Char('a', wxMOD_CONTROL);
                    keys.Text(c.typed.c_str());
                    PumpFor(200);
                    keys.Char(WXK_RETURN);
                } else {
                    keys.Char(WXK_ESCAPE);
                }
            });
            typing.StartOnce(700);
            return dialog.ShowModal();
        });
        CBurnDlg& dlg = Open();
        dlg.m_comboDrives->SetSelection(0);
        dlg.OnSelchangeComboDrives();
        messages.clear();
        const std::size_t logLines = LogTexts().size();
        {
            // Root writes into any folder; the check is made for a user who cannot.
            std::optional<NoPermissionOverride> asAnyUser;
            asAnyUser.emplace();
            RealClick(dlg.m_btnStart);
        }
        EXPECT_EQ(shown, 2);
        EXPECT_EQ(messages, std::vector<std::string>{c.reason});
        EXPECT_EQ(LogTexts().size(), logLines); // no job ran
        EXPECT_TRUE(dlg.m_btnStart->IsEnabled());
        EXPECT_FALSE(fs::exists(g_settings.temppath + "/TEMP"));
        EXPECT_NE(ReadWholeFile(TraceLogPath()).find(c.reason), std::string::npos);
        m_dlg.reset();
    }
    chmod(readOnly.c_str(), 0755);
}

TEST_F(BurnDlgTest, FolderJobFromStartShowsItsProgressAndTime)
{
    PublishedJobInput input;
    const MovieFixtures& movies = TestMovies();
    for (const std::string& path : {movies.dvdMpeg, movies.avi, movies.plainMpeg})
        input.Add(path, GetFileNamePart(path), (std::uint8_t)(90 + 70 * input.rows.rows.size()));

    const std::string shots = TestOutputDir("burn-dialog");
    CBurnDlg& dlg = Open();
    dlg.m_comboDrives->SetSelection(1);
    dlg.OnSelchangeComboDrives();
    ASSERT_TRUE(dlg.m_btnStart->IsEnabled());

    // Looks at the dialog while the job runs (the job dispatches events as it waits).
    std::string elapsedDuring;
    bool sawJobState = false, startDuring = true, shotTaken = false;
    wxTimer peek;
    peek.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (dlg.m_btnClose->IsEnabled())
            return;
        if (!sawJobState) {
            // Hold the job up for a little over a second, so the clock has ticked once
            // however fast the machine authors.
            sawJobState = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1100));
            return;
        }
        startDuring = startDuring && dlg.m_btnStart->IsEnabled();
        elapsedDuring = dlg.m_stcElapsed->GetLabel().utf8_string();
        if (!shotTaken && !elapsedDuring.empty())
            shotTaken = SaveWindowScreenshot(&dlg, shots + "/during-job.png");
    });
    peek.Start(100);

    wxCommandEvent click(wxEVT_BUTTON, IDC_BURN_START);
    click.SetEventObject(dlg.m_btnStart);
    dlg.GetEventHandler()->ProcessEvent(click);
    peek.Stop();

    const std::vector<std::string> log = LogTexts();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "Successfully complete");
    EXPECT_EQ(dlg.m_log->GetLineColor(dlg.m_log->GetCount() - 1), RGB(0, 130, 0));
    EXPECT_NE(std::find(log.begin(), log.end(), "Generate Menu..."), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "Fix MPEG files..."), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "Create DVD structure..."), log.end());
    EXPECT_EQ(dlg.m_stcStatus->GetLabel(), "Successfully complete");
    EXPECT_EQ(dlg.m_progress->GetValue(), 0);

    // The clock ran during the job and is cleared after it.
    EXPECT_TRUE(sawJobState);
    EXPECT_TRUE(std::regex_match(elapsedDuring, std::regex(R"(00:00:(0[1-9]|[1-5][0-9]))"))) << elapsedDuring;
    EXPECT_TRUE(shotTaken);
    EXPECT_FALSE(startDuring);
    EXPECT_EQ(dlg.m_stcElapsed->GetLabel(), "");
    EXPECT_EQ(dlg.GetJob().GetElapsed(), 0);
    EXPECT_TRUE(dlg.m_btnStart->IsEnabled());
    EXPECT_TRUE(dlg.m_btnClose->IsEnabled());
    EXPECT_FALSE(dlg.m_btnErase->IsEnabled());

    const std::string out = Capture("lsdvd " + ShellQuote(g_settings.temppath) + " 2>/dev/null");
    EXPECT_NE(out.find("Title: 03"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(g_settings.temppath + "/TEMP"));
    EXPECT_TRUE(SaveWindowScreenshot(&dlg, shots + "/after-job.png"));
}

// A movie cut short after Add: Start ends the job with the cause and the movie's name in red
// in the log, before any copy or disc is made, and gives the controls back.
TEST_F(BurnDlgTest, MovieChangedSinceAddIsNamedInRedAndNothingIsMade)
{
    PublishedJobInput input;
    const MovieFixtures& movies = TestMovies();
    const std::string movie = env.Root() + "/holiday.mpg";
    const std::string whole = ReadWholeFile(movies.dvdMpeg);
    WriteWholeFile(movie, whole);
    input.Add(movies.avi, "Clip", 90).m_dDuration = movies.aviSeconds;
    input.Add(movie, "Holiday", 160).m_dDuration = movies.dvdSeconds;
    WriteWholeFile(movie, whole.substr(0, 4000));

    // The temporary folder chosen and Start pressed with the pointer, as the user does.
    CBurnDlg& dlg = Open();
    ASSERT_TRUE(RealChooseFromList(dlg.m_comboDrives, 1, 2));
    ASSERT_TRUE(dlg.m_btnStart->IsEnabled());
    RealClick(dlg.m_btnStart);
    PumpFor(100);

    const std::vector<std::string> log = LogTexts();
    ASSERT_GE(log.size(), 2u);
    const std::string cause = log[log.size() - 2];
    EXPECT_EQ(cause.rfind("The movie " + movie + " has changed since it was added: add it again (it lasts ", 0), 0u)
        << cause;
    EXPECT_EQ(log.back(), "Fail to fix file:\n\r" + movie);
    for (int line : {dlg.m_log->GetCount() - 2, dlg.m_log->GetCount() - 1})
        EXPECT_EQ(dlg.m_log->GetLineColor(line), RGB(255, 0, 0));
    EXPECT_TRUE(dlg.m_btnStart->IsEnabled());
    EXPECT_TRUE(dlg.m_btnClose->IsEnabled());
    EXPECT_FALSE(fs::exists(g_settings.temppath + "/(OmbrelFixedDVD)clip.mpg"));
    EXPECT_FALSE(fs::exists(g_settings.temppath + "/VIDEO_TS/VIDEO_TS.IFO"));
    EXPECT_TRUE(SaveWindowScreenshot(&dlg, TestOutputDir("burn-dialog") + "/changed-movie.png"));
}

TEST_F(BurnDlgTest, BurnFromStartRunsInTheKitAndEndsWithItsNotification)
{
    PublishedJobInput input;
    input.Add(TestMovies().dvdMpeg, "Burned", 0);

    // The pseudo drive writes into a file; it is taken for a blank DVD+RW so Start is offered.
    const std::string disc = env.Root() + "/burned.iso";
    ASSERT_EQ(BurningKit::AddPseudoDrive(disc.c_str()), 0);
    CBurnDlg::SetMediumReader([](BurningKit::MediumInformation* info) {
        const int r = BurningKit::GetMediumInformation(info);
        std::snprintf(info->szTypeName, sizeof info->szTypeName, "%s", "DVD+RW");
        return r;
    });
    CBurnDlg& dlg = Open();
    ASSERT_EQ(dlg.m_comboDrives->GetSelection(), 0);
    ASSERT_TRUE(dlg.m_btnStart->IsEnabled());

    dlg.OnStart();
    ASSERT_EQ(dlg.m_btnStart->GetLabel(), "Cancel Burn") << LogTexts().back();
    EXPECT_TRUE(dlg.m_btnStart->IsEnabled());
    EXPECT_FALSE(dlg.m_btnClose->IsEnabled());
    EXPECT_EQ(LogTexts().back(), "Write disc...");

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (dlg.GetJob().IsBurning() && std::chrono::steady_clock::now() < end)
        PumpFor(50);
    EXPECT_FALSE(dlg.GetJob().IsBurning());
    EXPECT_EQ(LogTexts().back(), "Writing is complete successfully!");
    EXPECT_EQ(g_burnedOnce, 1);
    EXPECT_EQ(dlg.m_btnStart->GetLabel(), "Start");
    EXPECT_TRUE(dlg.m_btnClose->IsEnabled());
    EXPECT_EQ(dlg.m_stcElapsed->GetLabel(), "");
    EXPECT_GT(fs::file_size(disc), 1000000u);
    SaveWindowScreenshot(&dlg, TestOutputDir("burn-dialog") + "/after-burn.png");

    // One disc per program run.
    messages.clear();
    dlg.OnStart();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("Please close and restart the program."), std::string::npos);
    g_burnedOnce = 0;
}

TEST_F(BurnDlgTest, EraseAsksNothingOfABlankDiscAndOpensTheEraseDialogOtherwise)
{
    const std::string disc = env.Root() + "/blank.iso";
    ASSERT_EQ(BurningKit::AddPseudoDrive(disc.c_str()), 0);
    CBurnDlg& dlg = Open();
    ASSERT_EQ(dlg.m_comboDrives->GetCount(), 3u);
    bool eraseShown = false;
    wxTheApp->CallAfter([&] {
        eraseShown = dlg.GetEraseDialog()->IsModal();
        if (eraseShown)
            dlg.GetEraseDialog()->EndModal(wxID_CANCEL);
    });
    dlg.OnErase();
    EXPECT_EQ(messages, std::vector<std::string>{"Disc is empty."});
    PumpFor(50); // the look above finds no erase dialog open
    EXPECT_FALSE(eraseShown);

    // Without a drive behind the selection the medium cannot be read: the erase dialog is
    // offered all the same, and the drive list is read again after it.
    BurningKit::AddPseudoDrive("");
    messages.clear();
    dlg.OnRefresh();
    ASSERT_EQ(dlg.m_comboDrives->GetCount(), 2u);
    messages.clear();
    wxTheApp->CallAfter([&] {
        eraseShown = dlg.GetEraseDialog()->IsModal();
        if (eraseShown)
            dlg.GetEraseDialog()->EndModal(wxID_CANCEL);
    });
    dlg.OnErase();
    EXPECT_TRUE(eraseShown);
    EXPECT_EQ(messages, std::vector<std::string>{kNoDrives}); // the list was loaded again
}

TEST_F(BurnDlgTest, KitNotificationsFromWorkersAreCarriedOutOnTheInterfaceThread)
{
    CBurnDlg& dlg = Open();
    dlg.m_progress->SetValue(7);
    CBurnDlg::ProgressCallback(55.9f, 0, 0, 0, 0, &dlg); // no burn runs: the bar stays
    EXPECT_EQ(dlg.m_progress->GetValue(), 7);

    const int lines = dlg.m_log->GetCount();
    std::thread([&] {
        CBurnDlg::BurnDoneCallback("the disc is full", &dlg);
        CBurnDlg::EraseDoneCallback(nullptr, &dlg);
    }).join();
    EXPECT_EQ(dlg.m_log->GetCount(), lines); // nothing touched from the worker
    PumpFor(100);
    const std::vector<std::string> log = LogTexts();
    ASSERT_EQ((int)log.size(), lines + 2);
    EXPECT_EQ(log[lines], "Write disc error!");
    EXPECT_EQ(dlg.m_log->GetLineColor(lines), RGB(255, 0, 0));
    EXPECT_EQ(log[lines + 1], "Erase disc successfully complete!");
    EXPECT_EQ(g_burnedOnce, 0);
    EXPECT_EQ(dlg.m_btnStart->GetLabel(), "Start");
    EXPECT_TRUE(dlg.m_btnClose->IsEnabled());

    // A notification that arrives after the dialog has gone is dropped.
    std::thread([&] { CBurnDlg::BurnDoneCallback("late", &dlg); }).join();
    m_dlg.reset();
    PumpFor(50);
    EXPECT_EQ(g_burnDlg.load(), nullptr);
}

TEST_F(BurnDlgTest, ScreenshotsPlainAndSkinned)
{
    const std::string shots = TestOutputDir("burn-dialog");
    {
        CBurnDlg& dlg = Open();
        dlg.Report("Generate Menu...", 66, 1, 1);
        dlg.Report("Fail to Create menu.", 0, 4, 3);
        dlg.Report("Cancel by user, files exceed the disc capacity", 0, 4, 2);
        dlg.ShowElapsed("00:01:07");
        EXPECT_TRUE(SaveWindowScreenshot(&dlg, shots + "/plain.png"));
        m_dlg.reset();
    }
    CSkinEngine::Instance().Init();
    CMainApp::ApplySkinIndex(2);
    {
        CBurnDlg& dlg = Open();
        dlg.Report("Generate Menu...", 66, 1, 1);
        EXPECT_TRUE(SaveWindowScreenshot(&dlg, shots + "/skinned.png"));
        m_dlg.reset();
    }
    CMainApp::ApplySkinIndex(0);
    CSkinEngine::Instance().Exit();
    CMainApp::m_bSkinActive = false;
}

TEST_F(BurnDlgTest, MainWindowBurnCommandWithoutMoviesOnlyShowsTheMessage)
{
    CSkinEngine::Instance().Init();
    auto* main = new CMainDlg;
    ASSERT_TRUE(main->IsOk());
    main->Show();
    PumpFor(100);
    std::vector<std::string> infos;
    InfoMessageRunner old = SetInfoMessageRunner([&](const wxString& text) { infos.push_back(text.utf8_string()); });
    bool opened = false;
    wxTheApp->CallAfter([&] {
        if (CBurnDlg* dlg = FindTopLevel<CBurnDlg>()) {
            opened = true;
            dlg->EndModal(wxID_CANCEL);
        }
    });
    RealClick(main->FindWindow(IDC_BURN));
    PumpFor(100);
    SetInfoMessageRunner(old);
    EXPECT_FALSE(opened);
    EXPECT_EQ(infos, (std::vector<std::string>{"No video files, please click \"Add\" button to select video files first."}));
    main->Destroy();
    PumpFor(50);
    CSkinEngine::Instance().Exit();
}

TEST_F(BurnDlgTest, MainWindowBurnCommandRunsTheDialogModally)
{
    CSkinEngine::Instance().Init();
    auto* main = new CMainDlg;
    ASSERT_TRUE(main->IsOk());
    main->Show();
    auto* movie = new CMovieInfo;
    movie->m_strPath = env.Root() + "/a.mpg";
    main->AppendMovieRow(movie);
    PumpFor(100);
    bool sawDialog = false;
    // The burn dialog is modal: look at it and end it from inside its loop.
    wxTheApp->CallAfter([&] {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* dlg = dynamic_cast<CBurnDlg*>(w)) {
                sawDialog = dlg->IsModal() && g_burnDlg.load() == static_cast<CProgressSink*>(dlg);
                dlg->EndModal(wxID_CANCEL);
            }
    });
    wxCommandEvent click(wxEVT_BUTTON, IDC_BURN);
    click.SetEventObject(main->FindWindow(IDC_BURN));
    main->GetEventHandler()->ProcessEvent(click);
    EXPECT_TRUE(sawDialog);
    EXPECT_EQ(g_burnDlg.load(), nullptr);
    main->Destroy();
    PumpFor(50);
    CSkinEngine::Instance().Exit();
}

// Image Recorder from a real click on Start: the image lands where the save dialog said, the
// log says so, and a DVD reader opens the image file itself.
TEST_F(BurnDlgTest, ImageJobFromAClickOnStartLogsWhereTheImageIs)
{
    PublishedJobInput input;
    for (const std::string& path : {TestMovies().dvdMpeg, TestMovies().avi})
        input.Add(path, GetFileNamePart(path), 120);
    // The save dialog as the user meets it: the full path typed over "default.iso", Enter.
    const std::string iso = env.Root() + "/my disc.iso";
    std::string offered;
    CBurnDlg::SetFileDialogHook([&](wxFileDialog& dialog) {
        offered = dialog.GetFilename().utf8_string();
        return ShowAnswering(dialog, iso);
    });

    CBurnDlg& dlg = Open();
    dlg.m_comboDrives->SetSelection(0);
    dlg.OnSelchangeComboDrives();
    ASSERT_TRUE(dlg.m_btnStart->IsEnabled());
    wxUIActionSimulator sim;
    sim.MouseMove(dlg.m_btnStart->GetScreenRect().GetPosition() + dlg.m_btnStart->GetSize() / 2);
    PumpFor(100);
    sim.MouseClick();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    auto finished = [&] {
        const std::vector<std::string> log = LogTexts();
        return !log.empty() && log.back() == "Successfully complete!";
    };
    while (!finished() && std::chrono::steady_clock::now() < end)
        PumpFor(50);

    const std::vector<std::string> log = LogTexts();
    std::string shown;
    for (const std::string& line : log)
        shown += line + "\n";
    for (const std::string& box : messages)
        shown += "box: " + box + "\n";
    ASSERT_TRUE(finished()) << shown << ReadWholeFile(TraceLogPath());
    EXPECT_EQ(offered, "default.iso");
    EXPECT_NE(std::find(log.begin(), log.end(), "ISO image written to " + iso), log.end());
    SaveWindowScreenshot(&dlg, TestOutputDir("burn-dialog") + "/after-image-job.png");
    const std::string out = Capture("lsdvd " + ShellQuote(iso) + " 2>/dev/null");
    EXPECT_NE(out.find("Title: 02"), std::string::npos) << out;
}

} // namespace
