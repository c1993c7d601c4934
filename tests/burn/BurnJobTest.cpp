// The build-and-burn job on small generated movies with the real DVD tools and the real
// burning kit: a kept folder, an ISO image, a burn into a stdio pseudo-drive, and the ways a
// job fails or is cancelled. The window is a recording stand-in whose worker reports wait for
// the user-interface thread, as the burn dialog's do.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

#include <wx/app.h>
#include <wx/thread.h>

#include "burn/BurnJob.h"
#include "burn/BurningKit.h"
#include "burn/ImageJobRecord.h"
#include "engine/authoring/JobFolders.h"
#include "burn/JobToolFolder.h"
#include "burn/ToolFiles.h"
#include "engine/settings/AppSettings.h"
#include "engine/authoring/CopyTargets.h"
#include "engine/menu/DVDMenuBuilder.h"
#include "engine/conversion/DiscVideoRate.h"
#include "engine/MessageBox.h"
#include "engine/movies/MovieInfo.h"
#include "engine/movies/MovieListView.h"
#include "engine/processes/ProgramEnding.h"
#include "engine/processes/ShellQuote.h"
#include "engine/movies/Thumbnails.h"
#include "engine/TraceLogHold.h"
#include "engine/Utilities.h"
#include "support/DiscReading.h"
#include "support/HeldProgram.h"
#include "support/LoopFileSystem.h"
#include "support/GuiTestApp.h"
#include "support/InterfaceThread.h"
#include "support/MachineLoad.h"
#include "support/MovieFixtures.h"
#include "support/MovieRows.h"
#include "support/MovieCache.h"
#include "support/NoPermissionOverride.h"
#include "support/ProbeMovies.h"
#include "support/SmallDisk.h"
#include "support/TestEnv.h"
#include "support/ThisTestProgram.h"
#include "DiscNavigation.h"
#include "DvdAttributes.h"
#include "IsoLayout.h"

namespace fs = std::filesystem;

namespace {

struct Line {
    std::string text;
    int percent, mode, colour;
};

// Records what the job does to its window, in order.
class RecordingView : public CBurnJobView {
public:
    void Report(const std::string& text, int percent, int mode, int colour) override
    {
        OnInterfaceThread([&](bool) { reports.push_back({text, percent, mode, colour}); });
    }
    void EnableControls(bool enable) override
    {
        controls = start = erase = enable;
        events.push_back(enable ? "controls on" : "controls off");
    }
    void EnableStart(bool enable) override { start = enable; }
    void EnableErase(bool enable) override
    {
        erase = enable;
        events.push_back(enable ? "erase on" : "erase off");
    }
    void SetStartText(const std::string& text) override { startText = text; }
    void StartElapsedTimer() override
    {
        timerRunning = true;
        events.push_back("timer start");
    }
    void StopElapsedTimer() override
    {
        timerRunning = false;
        events.push_back("timer stop");
    }
    void ShowElapsed(const std::string& text) override { elapsed = text; }
    void MessageBox(const std::string& text, bool information) override { messages.push_back(text); }
    bool AskYesNo(const std::string& text, const std::string& caption) override
    {
        questions.push_back(text);
        return answerYes;
    }
    bool ChooseImageFile(std::string& path) override
    {
        ++fileDialogs;
        if (imagePath.empty())
            return false;
        path = imagePath;
        return true;
    }

    // The red log lines, in order.
    std::vector<std::string> RedLines() const
    {
        std::vector<std::string> lines;
        for (const Line& l : reports)
            if (l.colour == 3 && l.mode == 1)
                lines.push_back(l.text);
        return lines;
    }
    bool HasReport(const std::string& text) const
    {
        for (const Line& l : reports)
            if (l.text == text)
                return true;
        return false;
    }
    std::string Dump() const
    {
        std::string out;
        for (const Line& l : reports)
            out += "{" + l.text + ", " + std::to_string(l.percent) + ", " + std::to_string(l.mode) + ", " +
                   std::to_string(l.colour) + "}\n";
        for (const std::string& m : messages)
            out += "box: " + m + "\n";
        return out;
    }

    std::vector<Line> reports;
    std::vector<std::string> events, messages, questions;
    bool controls = true, start = true, erase = true, timerRunning = false, answerYes = true;
    std::string startText = "Start", elapsed = "unchanged", imagePath;
    int fileDialogs = 0;
};

// The job tool folders in the cache, by name.
std::vector<std::string> ToolFolders()
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(GetToolDir(), ec))
        names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

int CountTitles(const std::string& dvd)
{
    const std::string out = Capture("lsdvd " + ShellQuote(dvd) + " 2>/dev/null");
    const std::regex title(R"re(Title: \d+, Length: )re");
    return (int)std::distance(std::sregex_iterator(out.begin(), out.end(), title), std::sregex_iterator());
}

DriveEntry Entry(int device, const std::string& text)
{
    DriveEntry e;
    e.nImage = device >= 0 ? 0 : 1;
    e.strText = wxString::FromUTF8(text);
    e.nDevice = device;
    return e;
}

// The kit's burn-done notification handed to the user-interface thread, as the dialog does.
struct BurnDone {
    std::mutex mutex;
    bool arrived = false;
    std::string error;
    static void Callback(const char* error, void* user)
    {
        auto* self = static_cast<BurnDone*>(user);
        std::string text = error ? error : "";
        wxTheApp->CallAfter([self, text] {
            self->error = text;
            self->arrived = true;
        });
    }
    bool WaitFor(int seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!arrived && std::chrono::steady_clock::now() < end)
            PumpFor(50);
        return arrived;
    }
};

class BurnJobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        movies = &TestMovies();
        temp = g_settings.temppath;
        builder = std::make_unique<CDVDMenuBuilder>();
        g_builder = builder.get();
        g_movieList = &rows;
        g_thumbnails = &thumbnails;
        g_burnDlg = &view;
        g_burnedOnce = 0;
        oldPath = getenv("PATH") ? getenv("PATH") : "";
        SetMessageBoxHandler([this](const std::string& text) { view.messages.push_back(text); });
        BurningKit::SetScanRealDrives(false);
        ASSERT_EQ(BurningKit::Initialize(true), 0);
        BurningKit::SetBurnDoneCallback(&BurnDone::Callback, &burnDone);
        job = std::make_unique<CBurnJob>(view);
        // Where the program runs from: every job gives the current directory back.
        startedIn = env.Root() + "/started here";
        fs::create_directories(startedIn);
        ASSERT_EQ(chdir(startedIn.c_str()), 0);
    }
    void TearDown() override
    {
        EXPECT_EQ(fs::current_path(), startedIn) << "the job left the current directory elsewhere";
        BurningKit::DeInitialize();
        BurningKit::AddPseudoDrive("");
        setenv("PATH", oldPath.c_str(), 1);
        g_burnedOnce = 0;
        g_burnDlg = nullptr;
        g_builder = nullptr;
        g_movieList = nullptr;
        g_thumbnails = nullptr;
        SetMessageBoxHandler(nullptr);
    }

    CMovieInfo& AddMovie(const std::string& path, const std::string& title)
    {
        return rows.Add(path, title, thumbnails, (std::uint8_t)(60 + 50 * rows.rows.size()));
    }

    // Two DVD-ready movies (two files) in the list, and a job for a disc that holds their
    // files' bytes alone and, for an image, half the room of its file system: the disc's
    // size, which their VIDEO_TS, and their image, overfill.
    double TwoReadyMoviesOnASmallDisc(bool image)
    {
        const std::string second = env.Root() + "/second ready.mpg";
        fs::copy_file(movies->dvdMpeg, second);
        AddMovie(movies->dvdMpeg, "First");
        AddMovie(second, "Second");
        const double disc = 2.0 * (double)fs::file_size(movies->dvdMpeg) + (image ? kImageFileSystemBytes / 2.0 : 0.0);
        job = std::make_unique<CBurnJob>(view, disc);
        return disc;
    }

    // No job's tool folder is left in the cache.
    void ExpectNoToolFiles() { EXPECT_EQ(ToolFolders(), std::vector<std::string>{}); }

    // Leftovers of an earlier job that the new one must not keep.
    void PlantLeftovers()
    {
        fs::create_directories(temp + "/VIDEO_TS");
        fs::create_directories(temp + "/TEMP");
        WriteWholeFile(temp + "/VIDEO_TS/VTS_09_1.VOB", "old");
        WriteWholeFile(temp + "/TEMP/stale.xml", "old");
    }

    // The only row: a movie at path, added as the AVI of the fixtures and then replaced by
    // bytes, as a user's other program might do while the list waits.
    void ReplaceAfterAdd(const std::string& path, const std::string& bytes)
    {
        fs::copy_file(movies->avi, path, fs::copy_options::overwrite_existing);
        rows.rows.clear();
        AddMovie(path, "Changed").m_dDuration = movies->aviSeconds;
        WriteWholeFile(path, bytes);
    }

    // Every DVD program but one on PATH.
    void HideProgram(const std::string& missing)
    {
        const std::string bin = env.Root() + "/bin";
        fs::create_directories(bin);
        for (const char* p : {"dvdauthor", "jpeg2yuv", "mpeg2enc", "mpgtx", "spumux", "mplex"})
            if (p != missing)
                fs::create_symlink(CToolFiles::FindInstalledProgram(p), bin + "/" + p);
        setenv("PATH", bin.c_str(), 1);
    }

    // Puts a stand-in for program first on PATH that waits, once started, until the file
    // dir/go exists and then runs the real one; it writes dir/held when it starts waiting.
    void HoldProgram(const std::string& program, const std::string& dir)
    {
        const std::string bin = env.Root() + "/hold";
        WriteHeldProgram(bin, program, CToolFiles::FindInstalledProgram(program), dir);
        setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    }

    // The part of a test run by the second program of a two-program test: a folder job with
    // a red menu on the temporary folder and in the cache folder the first program names,
    // waiting at the menu encoder for dir/go when asked to. What its window showed goes to
    // dir/result.
    void RunJobForAnotherProgram(const std::string& dir)
    {
        setenv("XDG_CACHE_HOME", getenv("OMBREL_JOB_CACHE"), 1);
        if (const char* state = getenv("OMBREL_JOB_STATE")) {
            setenv("XDG_STATE_HOME", state, 1);
            HoldTraceLog(); // as the program does when it starts
        }
        g_settings.temppath = getenv("OMBREL_JOB_TEMP");
        if (getenv("OMBREL_JOB_HOLD"))
            HoldProgram("mpeg2enc", dir);
        AddMovie(getenv("OMBREL_JOB_MOVIE"), "Second program");
        builder->m_crBackground = RGB(200, 0, 0);
        const DriveEntry entry = Entry(DriveEntry::kTempFolder, g_settings.temppath);
        job->OnStart(&entry);
        setenv("PATH", oldPath.c_str(), 1);
        WriteWholeFile(dir + "/result.part", view.Dump());
        fs::rename(dir + "/result.part", dir + "/result");
    }

    // A job of the fixtures' AVI alone, to a folder; the path of the copy it converted and
    // keeps in the temporary folder, empty when there is none.
    std::string ConvertTheAvi(const DriveEntry& entry)
    {
        AddMovie(movies->avi, "Converted");
        job->OnStart(&entry);
        const std::string copy = temp + "/(OmbrelFixedDVD)clip.mpg";
        return view.reports.back().text == "Successfully complete" && fs::exists(copy) ? copy : std::string();
    }

    // The next job, of the DVD-ready movie alone.
    void RunWithTheReadyMovieAlone(const DriveEntry& entry)
    {
        rows.rows.clear();
        view.reports.clear();
        AddMovie(movies->dvdMpeg, "Ready");
        job->OnStart(&entry);
    }

    // True in the second program of a two-program test, once its job has run.
    bool RanAsTheOtherProgram()
    {
        const char* dir = getenv("OMBREL_JOB_DIR");
        if (dir)
            RunJobForAnotherProgram(dir);
        return dir != nullptr;
    }

    // Starts the test `test` again as a second program that runs RunJobForAnotherProgram with
    // the movie on the temporary folder other, sharing this program's cache folder.
    // sameTraceLog: it writes this program's trace log, as a second window of the same user.
    pid_t StartAnotherProgram(const std::string& test, const std::string& dir, const std::string& other,
                              const std::string& movie, bool hold, bool sameTraceLog = false)
    {
        fs::create_directories(dir);
        std::vector<std::string> vars = {"OMBREL_JOB_DIR=" + dir, "OMBREL_JOB_TEMP=" + other,
                                         "OMBREL_JOB_CACHE=" + env.Home() + "/.cache", "OMBREL_JOB_MOVIE=" + movie};
        if (hold)
            vars.push_back("OMBREL_JOB_HOLD=1");
        if (sameTraceLog)
            vars.push_back("OMBREL_JOB_STATE=" + std::string(getenv("XDG_STATE_HOME")));
        return StartThisTest(test, vars, dir + "/output.txt");
    }

    // Starts the second program with a held job on other and waits until it holds; -1, with a
    // failure that shows what it printed, when it never gets there.
    pid_t StartHeldProgram(const std::string& test, const std::string& dir, const std::string& other,
                           const std::string& movie = std::string(), bool sameTraceLog = false)
    {
        const pid_t pid = StartAnotherProgram(test, dir, other, movie.empty() ? movies->avi : movie, true, sameTraceLog);
        int status = 0;
        bool ended = false;
        if (pid > 0 && WaitForFileOf(pid, dir + "/held", 240, &status, &ended))
            return pid;
        if (pid > 0 && !ended)
            WaitForEnd(pid, 0, &status);
        ADD_FAILURE() << "the second program's job never held: " << ReadWholeFile(dir + "/output.txt");
        return -1;
    }

    // Lets the held program go on; what its window showed once it has ended.
    std::string LetHeldProgramFinish(pid_t pid, const std::string& dir)
    {
        WriteWholeFile(dir + "/go", "");
        int status = 0;
        if (!WaitForEnd(pid, 240, &status) || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            ADD_FAILURE() << "the second program failed: " << ReadWholeFile(dir + "/output.txt");
        return ReadWholeFile(dir + "/result");
    }

    TestEnv env;
    const MovieFixtures* movies = nullptr;
    std::string temp, oldPath, startedIn;
    std::unique_ptr<CDVDMenuBuilder> builder;
    MovieRows rows;
    CThumbnailList thumbnails;
    RecordingView view;
    BurnDone burnDone;
    std::unique_ptr<CBurnJob> job;
};

TEST_F(BurnJobTest, FolderJobKeepsTheAuthoredDiscAndClearsTheRest)
{
    g_settings.deletetemp = 1; // a kept folder stays whatever the setting says
    PlantLeftovers();
    AddMovie(movies->dvdMpeg, "First");
    AddMovie(movies->plainMpeg, "Second");
    const DriveEntry entry = Entry(DriveEntry::kTempFolder, temp);
    job->OnStart(&entry);

    ASSERT_FALSE(view.reports.empty());
    EXPECT_EQ(view.reports.back().text, "Successfully complete") << view.Dump();
    EXPECT_EQ(view.reports.back().mode, 1);
    EXPECT_EQ(view.reports.back().colour, 1);
    EXPECT_TRUE(view.messages.empty()) << view.Dump();
    // Leftovers that no job of this program wrote down as its own went after a question.
    EXPECT_EQ(view.questions.size(), 1u);
    // The builder was filled from the list, in row order.
    ASSERT_EQ(builder->m_titles.size(), 2u);
    EXPECT_EQ(builder->m_titles.front()->m_strTitle, "First");
    EXPECT_EQ(builder->m_titles.back()->m_strTitle, "Second");

    EXPECT_EQ(CountTitles(temp), 2);
    EXPECT_FALSE(FileExists(temp + "/VIDEO_TS/VTS_09_1.VOB"));
    EXPECT_FALSE(fs::exists(temp + "/TEMP"));
    ExpectNoToolFiles();

    EXPECT_EQ(view.events.front(), "controls off");
    EXPECT_EQ(view.events.at(1), "timer start");
    EXPECT_EQ(std::vector<std::string>(view.events.end() - 3, view.events.end()),
              (std::vector<std::string>{"controls on", "erase off", "timer stop"}));
    EXPECT_FALSE(view.erase);
    EXPECT_TRUE(view.start);
    EXPECT_EQ(view.elapsed, "");
    EXPECT_EQ(job->GetElapsed(), 0);
    EXPECT_EQ(view.fileDialogs, 0);
}

TEST_F(BurnJobTest, ImageJobWritesAnIsoThatADvdReaderPlays)
{
    g_settings.deletetemp = 1;
    AddMovie(movies->dvdMpeg, "First");
    AddMovie(movies->avi, "Second");
    view.imagePath = env.Root() + "/out dir/my disc.iso";
    fs::create_directories(env.Root() + "/out dir");
    const mode_t oldMask = umask(027);
    const DriveEntry entry = Entry(DriveEntry::kImageRecorder, "Image Recorder");
    job->OnStart(&entry);
    umask(oldMask);

    EXPECT_EQ(view.fileDialogs, 1);
    ASSERT_FALSE(view.reports.empty());
    EXPECT_EQ(view.reports.back().text, "Successfully complete!") << view.Dump();
    EXPECT_EQ(view.reports.back().colour, 1);
    // The log says where the image is.
    EXPECT_TRUE(view.HasReport("ISO image written to " + view.imagePath)) << view.Dump();
    EXPECT_TRUE(view.messages.empty()) << view.Dump();
    ASSERT_TRUE(FileExists(view.imagePath));
    // The mode of any file the user makes: 0666 less the umask.
    struct stat st {};
    ASSERT_EQ(stat(view.imagePath.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // A DVD reader opens the image file itself and finds both titles; the names stay Joliet,
    // the files lie in the order of a DVD-Video disc, and the volume is named after the image.
    EXPECT_EQ(CountTitles(view.imagePath), 2) << Capture("lsdvd " + ShellQuote(view.imagePath) + " 2>&1");
    const DiscAttributes disc = ReadDiscAttributes(view.imagePath);
    EXPECT_TRUE(disc.opened);
    EXPECT_EQ(disc.titleSets.size(), 1u);
    const std::string volume = Capture("isoinfo -d -i " + ShellQuote(view.imagePath));
    EXPECT_NE(volume.find("Joliet with UCS level 3 found"), std::string::npos) << volume;
    EXPECT_NE(volume.find("Volume id: MY_DISC\n"), std::string::npos) << volume;
    EXPECT_EQ(VideoTsLayoutFaults(view.imagePath), "") << Capture("isoinfo -l -i " + ShellQuote(view.imagePath));
    EXPECT_GE(ReadIsoFolder(view.imagePath, "/VIDEO_TS/").size(), 5u); // the manager's three, a set's IFO and BUP
    // Nothing but the image beside it, and no scratch left.
    std::vector<std::string> beside;
    for (const auto& e : fs::directory_iterator(env.Root() + "/out dir"))
        beside.push_back(e.path().filename().string());
    EXPECT_EQ(beside, std::vector<std::string>{"my disc.iso"});
    EXPECT_TRUE(!fs::exists(CImageJobRecord::Folder()) || fs::is_empty(CImageJobRecord::Folder()));
    const std::string listing = Capture("isoinfo -J -l -i " + ShellQuote(view.imagePath) + " 2>&1");
    EXPECT_NE(listing.find("/VIDEO_TS"), std::string::npos) << listing;
    EXPECT_NE(listing.find("/AUDIO_TS"), std::string::npos) << listing;
    EXPECT_NE(listing.find("VIDEO_TS.IFO"), std::string::npos) << listing;
    EXPECT_NE(listing.find("VTS_01_1.VOB"), std::string::npos) << listing;

    // deletetemp: the authored folders go once the image is built; tools and work folder too.
    EXPECT_FALSE(fs::exists(temp + "/VIDEO_TS"));
    EXPECT_FALSE(fs::exists(temp + "/AUDIO_TS"));
    EXPECT_FALSE(fs::exists(temp + "/TEMP"));
    ExpectNoToolFiles();
    EXPECT_EQ(view.elapsed, "");
    EXPECT_FALSE(view.erase);
    EXPECT_FALSE(view.timerRunning);
}

// The red lines of a job whose DVD-ready movies one disc cannot hold: before anything is
// converted, and at the end with the size of what was made, which is kept.
struct TooLargeJob {
    std::vector<std::string> redLines;
    bool toldBeforeConverting = false;
    std::string toldCapacity; // "1.37" of "... MB of 1.37 MB": what the disc holds for VIDEO_TS
};

// Megabytes with two decimals, cut as the job's lines cut them.
std::string MegabytesText(double bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", std::floor(bytes / 1048576.0 * 100) / 100);
    return text;
}

TooLargeJob ReadTooLargeJob(const RecordingView& view)
{
    TooLargeJob job;
    job.redLines = view.RedLines();
    int told = -1, loading = -1;
    for (int i = 0; i < (int)view.reports.size(); ++i) {
        const Line& l = view.reports[i];
        if (told < 0 && l.colour == 3 && l.text.rfind("The movies do not fit one DVD", 0) == 0) {
            told = i;
            const std::size_t of = l.text.rfind(" MB of ");
            if (of != std::string::npos && l.text.size() > of + 10)
                job.toldCapacity = l.text.substr(of + 7, l.text.size() - of - 10);
        }
        if (loading < 0 && l.text.rfind("Loading ", 0) == 0)
            loading = i;
    }
    job.toldBeforeConverting = told >= 0 && (loading < 0 || told < loading);
    return job;
}

// A folder job whose VIDEO_TS is larger than the disc (here one made small, so that two short
// DVD-ready movies overfill it) keeps the folder and ends with a red line that gives its
// size, never with "Successfully complete".
TEST_F(BurnJobTest, FolderThatOneDiscCannotHoldEndsRedWithItsSize)
{
    const double disc = TwoReadyMoviesOnASmallDisc(false);
    const DriveEntry entry = Entry(DriveEntry::kTempFolder, temp);
    job->OnStart(&entry);

    ASSERT_FALSE(view.reports.empty());
    const std::string videoTs = temp + "/VIDEO_TS";
    const double bytes = CBurnJob::FolderBytes(videoTs);
    EXPECT_GT(bytes, disc);
    const TooLargeJob told = ReadTooLargeJob(view);
    EXPECT_TRUE(told.toldBeforeConverting) << view.Dump();
    EXPECT_EQ(told.toldCapacity, MegabytesText(disc)) << view.Dump();
    ASSERT_FALSE(told.redLines.empty());
    EXPECT_EQ(told.redLines.back(), ResultTooLargeText("VIDEO_TS", bytes, disc, "the folder is kept: " + videoTs));
    EXPECT_EQ(view.reports.back().text, told.redLines.back()) << view.Dump();
    EXPECT_FALSE(view.HasReport("Successfully complete")) << view.Dump();
    // The verdict first, then the size to the byte: "VIDEO_TS takes 1,234,944 bytes".
    EXPECT_EQ(told.redLines.back().rfind("Too large for one single-layer DVD: VIDEO_TS takes ", 0), 0u);
    EXPECT_EQ(CountTitles(temp), 2);
    EXPECT_EQ(std::vector<std::string>(view.events.end() - 3, view.events.end()),
              (std::vector<std::string>{"controls on", "erase off", "timer stop"}));

    // On a whole disc the same list ends as it always did.
    view.reports.clear();
    job = std::make_unique<CBurnJob>(view);
    job->OnStart(&entry);
    ASSERT_FALSE(view.reports.empty());
    EXPECT_EQ(view.reports.back().text, "Successfully complete") << view.Dump();
    EXPECT_TRUE(view.RedLines().empty()) << view.Dump();
}

// The same for an image: the image is written and kept, its size is said in red; and the part
// of the disc kept for the image's file system holds what genisoimage writes besides the files.
TEST_F(BurnJobTest, ImageThatOneDiscCannotHoldEndsRedWithItsSize)
{
    g_settings.deletetemp = 0;
    const double disc = TwoReadyMoviesOnASmallDisc(true);
    view.imagePath = env.Root() + "/too large.iso";
    const DriveEntry entry = Entry(DriveEntry::kImageRecorder, "Image Recorder");
    job->OnStart(&entry);

    ASSERT_TRUE(FileExists(view.imagePath)) << view.Dump();
    const double image = (double)fs::file_size(view.imagePath);
    const TooLargeJob told = ReadTooLargeJob(view);
    EXPECT_TRUE(told.toldBeforeConverting) << view.Dump();
    // The image's file system takes its part of the disc.
    EXPECT_EQ(told.toldCapacity, MegabytesText(disc - (double)kImageFileSystemBytes)) << view.Dump();
    ASSERT_FALSE(told.redLines.empty()) << view.Dump();
    EXPECT_EQ(told.redLines.back(),
              ResultTooLargeText("the ISO image", image, disc, "the image is kept: " + view.imagePath));
    EXPECT_EQ(view.reports.back().text, told.redLines.back()) << view.Dump();
    EXPECT_TRUE(view.HasReport("ISO image written to " + view.imagePath)) << view.Dump();
    EXPECT_FALSE(view.HasReport("Successfully complete!")) << view.Dump();
    EXPECT_EQ(CountTitles(view.imagePath), 2);

    // What the image takes besides VIDEO_TS's files, and what a DVD-Video image of them would.
    const double videoTs = CBurnJob::FolderBytes(temp + "/VIDEO_TS");
    EXPECT_GT(image - videoTs, 0.8e6);
    EXPECT_LE(image - videoTs, (double)kImageFileSystemBytes);
    const std::string sectors = Capture("genisoimage -quiet -dvd-video -udf -print-size " + ShellQuote(temp) + " 2>/dev/null");
    ASSERT_FALSE(sectors.empty());
    EXPECT_LE(std::stod(sectors) * 2048 - videoTs, (double)kImageFileSystemBytes);
}

TEST_F(BurnJobTest, ImageThatCannotBeWrittenIsReportedAndTheFoldersStillGo)
{
    g_settings.deletetemp = 1;
    AddMovie(movies->dvdMpeg, "Only");
    view.imagePath = env.Root() + "/no such folder/disc.iso";
    const DriveEntry entry = Entry(DriveEntry::kImageRecorder, "Image Recorder");
    job->OnStart(&entry);

    EXPECT_EQ(view.messages, std::vector<std::string>{"Build ISO error."}) << view.Dump();
    EXPECT_EQ(view.RedLines(),
              std::vector<std::string>{"Can not write the ISO image " + view.imagePath + ": No such file or directory"});
    EXPECT_FALSE(view.HasReport("Successfully complete!"));
    EXPECT_FALSE(fs::exists(view.imagePath));
    EXPECT_FALSE(fs::exists(temp + "/VIDEO_TS"));
    EXPECT_FALSE(fs::exists(temp + "/AUDIO_TS"));
    EXPECT_TRUE(view.controls);
    EXPECT_FALSE(view.erase);
    EXPECT_EQ(view.elapsed, "");
}

// An image that cannot be made names why in a red line before the "Build ISO error." box,
// and in the trace log: a disk that fills up while the image is written, genisoimage not
// installed. Nothing half-written is left beside where the image was to be.
TEST_F(BurnJobTest, ImageFailuresNameTheirCauseBeforeBuildIsoError)
{
    SmallDisk disk(256 << 10);
    if (disk.RanElsewhere())
        return;
    if (!disk.Ready())
        GTEST_SKIP() << disk.Why();
    const std::string fullDisk = disk.Folder();
    struct Case {
        const char* name;
        std::string image;
        std::string cause;
        std::function<void()> arrange;
    } cases[] = {
        {"full disk", fullDisk + "/disc.iso", "Can not write the ISO image " + fullDisk + "/disc.iso: the disk is full",
         [] {}},
        // PATH holds the DVD tools alone.
        {"genisoimage missing", env.Root() + "/disc.iso", "genisoimage is not installed: install the package genisoimage",
         [&] { HideProgram("genisoimage"); }},
    };
    AddMovie(movies->dvdMpeg, "Only");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        view.reports.clear();
        view.messages.clear();
        view.imagePath = c.image;
        const DriveEntry entry = Entry(DriveEntry::kImageRecorder, "Image Recorder");
        job->OnStart(&entry);

        EXPECT_EQ(view.RedLines(), std::vector<std::string>{c.cause}) << view.Dump();
        EXPECT_EQ(view.messages, std::vector<std::string>{"Build ISO error."}) << view.Dump();
        EXPECT_FALSE(view.HasReport("Successfully complete!"));
        EXPECT_NE(ReadWholeFile(TraceLogPath()).find(c.cause), std::string::npos);
        const std::string folder = fs::path(c.image).parent_path();
        for (const auto& e : fs::directory_iterator(folder))
            EXPECT_NE(e.path().filename().string().rfind(".disc.iso", 0), 0u) << e.path();
        EXPECT_FALSE(fs::exists(c.image));
        EXPECT_TRUE(view.controls);
    }
}

TEST_F(BurnJobTest, CancelledFileDialogBuildsNothing)
{
    PlantLeftovers();
    AddMovie(movies->dvdMpeg, "Only");
    const DriveEntry entry = Entry(DriveEntry::kImageRecorder, "Image Recorder");
    job->OnStart(&entry); // imagePath empty: the dialog is cancelled

    EXPECT_EQ(view.fileDialogs, 1);
    EXPECT_TRUE(view.reports.empty()) << view.Dump();
    EXPECT_EQ(view.events, (std::vector<std::string>{"controls on", "erase off"}));
    EXPECT_TRUE(FileExists(temp + "/VIDEO_TS/VTS_09_1.VOB"));
    EXPECT_TRUE(FileExists(temp + "/TEMP/stale.xml"));
    EXPECT_TRUE(builder->m_titles.empty());
}

TEST_F(BurnJobTest, MissingToolFailsTheJobAndStillRemovesTheTools)
{
    // mplex is the last launcher written: the others are on disk when the job stops.
    HideProgram("mplex");
    AddMovie(movies->dvdMpeg, "Only");
    view.elapsed = "00:00:07";
    const DriveEntry entry = Entry(DriveEntry::kTempFolder, temp);
    job->OnStart(&entry);
    setenv("PATH", oldPath.c_str(), 1);

    EXPECT_FALSE(view.HasReport("Successfully complete")) << view.Dump();
    ASSERT_FALSE(view.reports.empty());
    EXPECT_EQ(view.reports.back().colour, 3) << view.Dump();
    ExpectNoToolFiles();
    EXPECT_FALSE(fs::exists(temp + "/TEMP"));
    // The controls come back; the elapsed text is left as it stood.
    EXPECT_TRUE(view.controls);
    EXPECT_FALSE(view.erase);
    EXPECT_FALSE(view.timerRunning);
    EXPECT_EQ(view.elapsed, "00:00:07");
}

TEST_F(BurnJobTest, DriveJobWithAFailingAuthoringRunKeepsTheWorkFolder)
{
    HideProgram("jpeg2yuv");
    AddMovie(movies->dvdMpeg, "Only");
    const DriveEntry entry = Entry(0, "stdio:" + env.Root() + "/disc.iso");
    job->OnStart(&entry);
    setenv("PATH", oldPath.c_str(), 1);

    EXPECT_FALSE(view.HasReport("Adding files...")) << view.Dump();
    EXPECT_TRUE(fs::exists(temp + "/TEMP"));
    ExpectNoToolFiles();
    EXPECT_TRUE(view.controls);
    EXPECT_TRUE(view.erase); // for a drive Erase comes back too
    EXPECT_FALSE(job->IsBurning());
}

TEST_F(BurnJobTest, BurnIntoAPseudoDriveWritesAPlayableDiscOnce)
{
    g_settings.deletetemp = 1;
    const std::string disc = env.Root() + "/burned.iso";
    ASSERT_EQ(BurningKit::AddPseudoDrive(disc.c_str()), 0);
    ASSERT_EQ(BurningKit::SetDevice(("stdio:" + disc).c_str()), 0);
    AddMovie(movies->dvdMpeg, "Only");
    const DriveEntry entry = Entry(0, "stdio:" + disc);
    job->OnStart(&entry);

    ASSERT_TRUE(job->IsBurning()) << view.Dump();
    EXPECT_EQ(view.reports.back().text, "Write disc...");
    EXPECT_EQ(view.startText, "Cancel Burn");
    EXPECT_TRUE(view.start);
    EXPECT_FALSE(view.controls);
    EXPECT_TRUE(view.timerRunning);

    ASSERT_TRUE(burnDone.WaitFor(120));
    job->OnBurnDone(burnDone.error);
    EXPECT_EQ(burnDone.error, "");
    EXPECT_EQ(view.reports.back().text, "Writing is complete successfully!") << view.Dump();
    EXPECT_EQ(g_burnedOnce, 1);
    EXPECT_EQ(view.startText, "Start");
    EXPECT_TRUE(view.controls);
    EXPECT_FALSE(view.timerRunning);
    EXPECT_FALSE(job->IsBurning());
    EXPECT_EQ(CountTitles(disc), 1);
    EXPECT_FALSE(fs::exists(temp + "/VIDEO_TS"));
    EXPECT_FALSE(fs::exists(temp + "/AUDIO_TS"));

    // A second job of any kind is refused until the program starts again.
    const std::size_t reports = view.reports.size();
    for (const DriveEntry& again : {entry, Entry(DriveEntry::kImageRecorder, "Image Recorder"),
                                    Entry(DriveEntry::kTempFolder, temp)}) {
        view.messages.clear();
        view.events.clear();
        job->OnStart(&again);
        ASSERT_EQ(view.messages.size(), 1u);
        EXPECT_NE(view.messages[0].find("burning engine must be restarted"), std::string::npos);
        EXPECT_TRUE(view.events.empty());
    }
    EXPECT_EQ(view.reports.size(), reports);
}

// A drive job asks before it burns a VIDEO_TS that fits the disc only without the file
// system the disc gets beside it.
TEST_F(BurnJobTest, DriveJobAsksWhenTheDiscHoldsVideoTsButNotItsFileSystemToo)
{
    AddMovie(movies->dvdMpeg, "Only");
    const DriveEntry folder = Entry(DriveEntry::kTempFolder, temp);
    job->OnStart(&folder);
    ASSERT_EQ(view.reports.back().text, "Successfully complete") << view.Dump();
    const double videoTs = CBurnJob::FolderBytes(temp + "/VIDEO_TS");
    fs::remove_all(temp + "/VIDEO_TS"); // the kept disc is the user's: the next job would ask
    fs::remove_all(temp + "/AUDIO_TS");

    const std::string disc = env.Root() + "/burned.iso";
    ASSERT_EQ(BurningKit::AddPseudoDrive(disc.c_str()), 0);
    ASSERT_EQ(BurningKit::SetDevice(("stdio:" + disc).c_str()), 0);
    job = std::make_unique<CBurnJob>(view, videoTs + kImageFileSystemBytes / 2.0);
    view.answerYes = false;
    view.questions.clear();
    const DriveEntry drive = Entry(0, "stdio:" + disc);
    job->OnStart(&drive);
    EXPECT_FALSE(job->IsBurning());
    ASSERT_FALSE(view.questions.empty()) << view.Dump();
    EXPECT_EQ(view.questions.back().rfind("The file size in 'VIDEO_TS' is ", 0), 0u) << view.questions.back();
    EXPECT_EQ(view.reports.back().text, "Cancel by user, files exceed the disc capacity") << view.Dump();
    EXPECT_FALSE(FileExists(disc) && fs::file_size(disc) > 0);
}

TEST_F(BurnJobTest, CancelBurnAsksFirstAndStopsTheBurn)
{
    const std::string disc = env.Root() + "/cancelled.iso";
    ASSERT_EQ(BurningKit::AddPseudoDrive(disc.c_str()), 0);
    ASSERT_EQ(BurningKit::SetDevice(("stdio:" + disc).c_str()), 0);
    AddMovie(movies->dvdMpeg, "Only");
    const DriveEntry entry = Entry(0, "stdio:" + disc);
    job->OnStart(&entry);
    ASSERT_TRUE(job->IsBurning()) << view.Dump();

    view.answerYes = false;
    job->OnStart(&entry);
    EXPECT_EQ(view.questions.size(), 1u);
    EXPECT_TRUE(job->IsBurning());
    EXPECT_EQ(view.startText, "Cancel Burn");

    view.answerYes = true;
    job->OnStart(&entry);
    EXPECT_EQ(view.questions.size(), 2u);
    EXPECT_FALSE(job->IsBurning());
    EXPECT_EQ(view.startText, "Start");
    EXPECT_TRUE(view.controls);
    EXPECT_FALSE(view.timerRunning);
    EXPECT_EQ(view.reports.back().text, "Writing disc cancelled!");
    EXPECT_EQ(view.reports.back().mode, 2);
    // The kit still tells how the burn ended.
    EXPECT_TRUE(burnDone.WaitFor(60));
}

TEST_F(BurnJobTest, BurnThatCannotStartIsReportedTwice)
{
    // No drive selected: the kit refuses to start.
    AddMovie(movies->dvdMpeg, "Only");
    const DriveEntry entry = Entry(0, "stdio:/nonexistent");
    job->OnStart(&entry);
    EXPECT_FALSE(job->IsBurning());
    ASSERT_FALSE(view.messages.empty()) << view.Dump();
    EXPECT_EQ(view.messages.back(), "Disc Write could not be started!");
    EXPECT_EQ(view.reports.back().text, "Disc Write could not be started!");
    EXPECT_EQ(view.reports.back().colour, 1);
    EXPECT_TRUE(view.controls);
    EXPECT_FALSE(view.timerRunning);
    EXPECT_EQ(view.elapsed, "");
}

TEST_F(BurnJobTest, UserFilesInTheTemporaryFolderGoOnlyAfterTheQuestion)
{
    // The temporary folder is a folder of the user's, with folders of the job's names in it.
    fs::create_directories(temp + "/TEMP");
    fs::create_directories(temp + "/VIDEO_TS");
    WriteWholeFile(temp + "/TEMP/thesis.txt", "my thesis");
    WriteWholeFile(temp + "/VIDEO_TS/VTS_01_1.VOB", "my holiday");
    AddMovie(movies->dvdMpeg, "Only");
    const DriveEntry entry = Entry(DriveEntry::kTempFolder, temp);

    view.answerYes = false;
    job->OnStart(&entry);
    ASSERT_EQ(view.questions.size(), 1u);
    EXPECT_NE(view.questions[0].find(temp + "/TEMP  (files not made by OmbrelDVD)"), std::string::npos)
        << view.questions[0];
    EXPECT_NE(view.questions[0].find(temp + "/VIDEO_TS  (files not made by OmbrelDVD)"), std::string::npos)
        << view.questions[0];
    EXPECT_EQ(ReadWholeFile(temp + "/TEMP/thesis.txt"), "my thesis");
    EXPECT_EQ(ReadWholeFile(temp + "/VIDEO_TS/VTS_01_1.VOB"), "my holiday");
    // No ends the job with a log line, before any tool was written or run.
    ASSERT_EQ(view.reports.size(), 1u) << view.Dump();
    EXPECT_EQ(view.reports[0].text, "Cancel by user, nothing deleted in " + temp);
    EXPECT_EQ(view.reports[0].mode, 1);
    EXPECT_EQ(view.reports[0].colour, 2);
    ExpectNoToolFiles();
    EXPECT_TRUE(view.controls);
    EXPECT_FALSE(view.erase);
    EXPECT_FALSE(view.timerRunning);

    // Yes: the job goes on and makes the disc.
    view.answerYes = true;
    view.reports.clear();
    view.questions.clear();
    job->OnStart(&entry);
    EXPECT_EQ(view.questions.size(), 1u);
    EXPECT_EQ(view.reports.back().text, "Successfully complete") << view.Dump();
    EXPECT_FALSE(fs::exists(temp + "/TEMP"));
    EXPECT_EQ(CountTitles(temp), 1);

    // The kept disc is the user's now: the next job asks before it goes, and No keeps it.
    const std::string kept = ReadWholeFile(temp + "/VIDEO_TS/VTS_01_1.VOB");
    view.answerYes = false;
    view.reports.clear();
    view.questions.clear();
    job->OnStart(&entry);
    ASSERT_EQ(view.questions.size(), 1u);
    EXPECT_NE(view.questions[0].find(temp + "/VIDEO_TS  (a DVD kept by an earlier job)"), std::string::npos)
        << view.questions[0];
    EXPECT_EQ(view.questions[0].find("/TEMP"), std::string::npos) << view.questions[0];
    EXPECT_EQ(view.reports.back().text, "Cancel by user, nothing deleted in " + temp);
    EXPECT_EQ(ReadWholeFile(temp + "/VIDEO_TS/VTS_01_1.VOB"), kept);
}

TEST_F(BurnJobTest, WhatTheProgramMadeForItsWorkGoesWithoutAQuestion)
{
    // A drive job whose authoring fails keeps its work folder, full of the job's files.
    const std::string gone = env.Root() + "/gone.mpg";
    fs::copy_file(movies->dvdMpeg, gone);
    AddMovie(gone, "Gone");
    fs::remove(gone);
    const DriveEntry drive = Entry(0, "stdio:" + env.Root() + "/disc.iso");
    job->OnStart(&drive);
    ASSERT_TRUE(fs::exists(temp + "/TEMP/dvd.xml")) << view.Dump();
    ASSERT_TRUE(fs::exists(temp + "/TEMP/menu01.mpg")) << view.Dump();

    // The next jobs clear it, and an earlier image job's VIDEO_TS, without asking.
    rows.rows.clear();
    AddMovie(movies->dvdMpeg, "Only");
    g_settings.deletetemp = 0;
    view.imagePath = env.Root() + "/disc.iso";
    const DriveEntry image = Entry(DriveEntry::kImageRecorder, "Image Recorder");
    for (int run = 0; run < 2; ++run) {
        view.reports.clear();
        job->OnStart(&image);
        EXPECT_EQ(view.reports.back().text, "Successfully complete!") << view.Dump();
    }
    EXPECT_TRUE(view.questions.empty()) << view.questions[0];
    EXPECT_TRUE(FileExists(temp + "/VIDEO_TS/VIDEO_TS.IFO"));
}

TEST_F(BurnJobTest, FailuresNameTheirCauseBeforeTheirText)
{
    const std::string toolFolder = GetToolDir();
    const std::string gone = env.Root() + "/deleted after Add.mpg";
    const std::string cut = env.Root() + "/cut short.avi";
    const std::string picture = env.Root() + "/holiday picture.avi";
    const std::string lyrics = env.Root() + "/song.avi";
    const std::string jpeg = env.Root() + "/holiday.jpg";
    ASSERT_EQ(RunShell("ffmpeg -nostdin -v error -f lavfi -i testsrc=size=320x240 -frames:v 1 -update 1 " +
                       ShellQuote(jpeg)),
              0);
    // A folder that cannot be written to (NoPermissionOverride makes it one for root too).
    auto readOnly = [](const std::string& folder) {
        return [folder] {
            fs::create_directories(folder);
            chmod(folder.c_str(), 0555);
        };
    };
    // A file where the folder goes.
    auto fileInPlace = [](const std::string& folder) {
        return [folder] {
            fs::remove_all(folder);
            WriteWholeFile(folder, "a file");
        };
    };
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::vector<std::string> red; // a line ending in "*" stands for its beginning
        std::string box;
        bool noOverride = false;
    } cases[] = {
        {"missing tool", [&] { HideProgram("spumux"); },
         {"The tool spumux is not installed: please install the package dvdauthor", "Fail to Create menu."}},
        {"read-only temporary folder", readOnly(temp),
         {"Can not write to the temporary folder " + temp + ": Permission denied", "Fail to Create menu."}, "", true},
        {"file in the temporary folder's place", fileInPlace(temp),
         {"Can not create the temporary folder " + temp + ": Not a directory", "Fail to Create menu."}},
        {"file in the tool folder's place", fileInPlace(toolFolder),
         {"Can not make the tool folder " + toolFolder + ": Not a directory", "Fail to Create menu."}},
        {"read-only tool folder", readOnly(toolFolder),
         {"Can not write to the tool folder " + toolFolder + ": Permission denied", "Fail to Create menu."}, "", true},
        {"movie deleted after Add",
         [&] {
             fs::copy_file(movies->dvdMpeg, gone);
             rows.rows.clear();
             AddMovie(gone, "Gone");
             fs::remove(gone);
         },
         {"Can not open the movie " + gone + ": No such file or directory", "ERR:*", "Fail to Fix file."},
         "Can not open file " + gone + ": No such file or directory"},
        // Movies changed after Add into what no title can be made of.
        {"movie cut short after Add", [&] { ReplaceAfterAdd(cut, ReadWholeFile(movies->avi).substr(0, 100000)); },
         {"The movie " + cut + " has changed since it was added: add it again (it lasts *", "Fail to fix file:\n\r" + cut}},
        {"picture in a movie's place", [&] { ReplaceAfterAdd(picture, ReadWholeFile(jpeg)); },
         {"Can not use the movie " + picture + ": it is a picture (JPEG), not a movie", "Fail to fix file:\n\r" + picture}},
        {"lyrics in a movie's place",
         [&] { ReplaceAfterAdd(lyrics, "[ti:Song]\n[00:01.00]Oh my darling\n[00:05.00]Clementine\n"); },
         {"The movie " + lyrics + " has changed since it was added: add it again (it holds no video picture now)",
          "Fail to fix file:\n\r" + lyrics}},
        {"movie in a folder the job empties",
         [&] {
             fs::create_directories(temp + "/VIDEO_TS");
             fs::copy_file(movies->dvdMpeg, temp + "/VIDEO_TS/VTS_01_1.VOB");
             rows.rows.clear();
             AddMovie(temp + "/VIDEO_TS/VTS_01_1.VOB", "Kept");
         },
         {temp + "/VIDEO_TS/VTS_01_1.VOB is a movie of the list, and the job empties " + temp +
              "/VIDEO_TS: move the movie out of the temporary folder and add it again",
          "Fail to Create menu."},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rows.rows.clear();
        AddMovie(movies->dvdMpeg, "Only");
        view.reports.clear();
        view.messages.clear();
        c.arrange();
        const DriveEntry entry = Entry(DriveEntry::kTempFolder, temp);
        {
            std::optional<NoPermissionOverride> asAnyUser;
            if (c.noOverride)
                asAnyUser.emplace();
            job->OnStart(&entry);
        }
        setenv("PATH", oldPath.c_str(), 1);
        const std::vector<std::string> red = view.RedLines();
        ASSERT_EQ(red.size(), c.red.size()) << view.Dump();
        for (std::size_t i = 0; i < red.size(); ++i) {
            const std::string& want = c.red[i];
            if (want.back() == '*')
                EXPECT_EQ(red[i].rfind(want.substr(0, want.size() - 1), 0), 0u) << red[i];
            else
                EXPECT_EQ(red[i], want);
        }
        EXPECT_EQ(view.reports.back().text, c.red.back()); // the Part's text ends the job
        EXPECT_EQ(view.messages, c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box});
        EXPECT_TRUE(view.controls);
        EXPECT_FALSE(view.timerRunning);
        // What the case broke is mended for the next.
        std::error_code ec;
        chmod(temp.c_str(), 0755);
        chmod(toolFolder.c_str(), 0755);
        if (!fs::is_directory(temp))
            fs::remove(temp, ec);
        if (!fs::is_directory(toolFolder))
            fs::remove(toolFolder, ec);
    }
    // The movie in the folder the job would have emptied is as it was.
    EXPECT_EQ(ReadWholeFile(temp + "/VIDEO_TS/VTS_01_1.VOB"), ReadWholeFile(movies->dvdMpeg));
}

// A movie replaced after Add by a pipe or by a link to a device would keep every reader
// waiting or reading for ever: the job ends with the cause before anything reads it, without
// a message box to answer, and the controls come back (the limit only tells a hang from an
// end, it measures no speed).
TEST_F(BurnJobTest, MovieReplacedByAPipeOrADeviceEndsTheJobWithItsCause)
{
    const std::string movie = env.Root() + "/holiday.mpg";
    struct Case {
        const char* name;
        std::function<void()> replace;
        std::string cause;
    } cases[] = {
        {"pipe", [&] { ASSERT_EQ(mkfifo(movie.c_str(), 0600), 0); }, "it is a pipe, not a file"},
        {"link to /dev/zero", [&] { fs::create_symlink("/dev/zero", movie); }, "it is a device, not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.reports.clear();
        view.messages.clear();
        rows.rows.clear();
        fs::copy_file(movies->dvdMpeg, movie, fs::copy_options::overwrite_existing);
        AddMovie(movies->dvdMpeg, "Ready");
        AddMovie(movie, "Replaced");
        fs::remove(movie);
        c.replace();
        const auto started = std::chrono::steady_clock::now();
        const DriveEntry entry = Entry(DriveEntry::kTempFolder, temp);
        job->OnStart(&entry);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(120));
        EXPECT_EQ(view.RedLines(), (std::vector<std::string>{"Can not open the movie " + movie + ": " + c.cause,
                                                            "Fail to fix file:\n\r" + movie}))
            << view.Dump();
        EXPECT_TRUE(view.messages.empty()) << view.Dump();
        EXPECT_TRUE(view.controls);
        EXPECT_FALSE(view.timerRunning);
        ExpectNoToolFiles();
        fs::remove(movie);
    }
}

// The temporary folder on a disk that fills up: while a movie is converted, and while the
// authoring tool writes the title (which then says "Error 0 -- Success"). The red line names
// the full disk before the step's text, and nothing half written stays.
TEST_F(BurnJobTest, FullDiskIsNamedBeforeTheStepsText)
{
    SmallDisk disk(1 << 20);
    if (disk.RanElsewhere())
        return;
    if (!disk.Ready())
        GTEST_SKIP() << disk.Why();
    struct Case {
        const char* name;
        std::string movie;
        std::size_t room; // what the disk leaves free: the menus fit, the step's file does not
        std::vector<std::string> red;
    };
    const std::string dvd = disk.Folder() + "/dvd";
    const Case cases[] = {
        {"converting", movies->avi, 400 << 10,
         {"Can not write " + dvd + "/(OmbrelFixedDVD)clip.mpg: the disk is full", "Fail to fix file:\n\r" + movies->avi}},
        {"authoring", movies->dvdMpeg, 512 << 10,
         {"Can not write the DVD structure into " + dvd + "/VIDEO_TS: the disk is full", "Fail to Fix file."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        fs::remove_all(dvd, ec);
        fs::remove(disk.Folder() + "/filler", ec);
        WriteWholeFile(disk.Folder() + "/filler", std::string((1 << 20) - c.room, 'x'));
        g_settings.temppath = dvd;
        view.reports.clear();
        rows.rows.clear();
        AddMovie(c.movie, "Movie");
        const DriveEntry entry = Entry(DriveEntry::kTempFolder, dvd);
        job->OnStart(&entry);
        EXPECT_EQ(view.RedLines(), c.red) << view.Dump();
        EXPECT_TRUE(view.controls);
        EXPECT_FALSE(FileExists(dvd + "/(OmbrelFixedDVD)clip.mpg"));
        EXPECT_FALSE(FileExists(dvd + "/(OmbrelFixedDVD)clip.mpg.part"));
        EXPECT_FALSE(FileExists(dvd + "/VIDEO_TS/VTS_01_1.VOB"));
    }
}

// A movie changed after Add into what Add would not have taken as that movie: an MPEG cut
// short (a title of a few frames), or a file of sound alone put in its place. The job ends
// before anything is converted or authored, naming the cause and the movie; a movie whose
// length is still about the one Add saw beside it changes nothing.
TEST_F(BurnJobTest, MovieChangedSinceAddEndsTheJobBeforeAnythingIsConverted)
{
    const std::string movie = env.Root() + "/holiday.mpg";
    const std::string whole = ReadWholeFile(movies->dvdMpeg);
    struct Case {
        const char* name;
        std::string bytes;
        std::string what; // the change, as the cause says it
    } cases[] = {
        {"cut to 4,000 bytes", whole.substr(0, 4000), "it lasts * s now, "},
        {"sound alone in its place", ReadWholeFile(TestProbeMovies().soundOnly), "it holds no video picture now)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.reports.clear();
        rows.rows.clear();
        std::error_code ec;
        fs::remove_all(temp, ec);
        WriteWholeFile(movie, whole);
        AddMovie(movies->avi, "Converted").m_dDuration = movies->aviSeconds;
        AddMovie(movie, "Changed").m_dDuration = movies->dvdSeconds;
        WriteWholeFile(movie, c.bytes);
        const DriveEntry entry = Entry(DriveEntry::kTempFolder, temp);
        job->OnStart(&entry);
        const std::vector<std::string> red = view.RedLines();
        ASSERT_EQ(red.size(), 2u) << view.Dump();
        const std::string begins = "The movie " + movie + " has changed since it was added: add it again (";
        EXPECT_EQ(red[0].rfind(begins, 0), 0u) << red[0];
        const std::string what = red[0].substr(std::min(red[0].size(), begins.size()));
        const std::string want = c.what.substr(0, c.what.find('*'));
        EXPECT_EQ(what.rfind(want, 0), 0u) << red[0];
        if (c.what.find('*') != std::string::npos) {
            double now = -1, added = -1;
            ASSERT_EQ(std::sscanf(what.c_str(), "it lasts %lf s now, %lf s when it was added)", &now, &added), 2) << red[0];
            EXPECT_LT(now, 1.0);
            EXPECT_NEAR(added, movies->dvdSeconds, 0.01);
        }
        EXPECT_EQ(red[1], "Fail to fix file:\n\r" + movie);
        EXPECT_EQ(view.reports.back().text, red[1]);
        // Nothing converted, nothing authored.
        for (const Line& l : view.reports)
            EXPECT_NE(l.text.rfind("Converting ", 0), 0u) << l.text;
        for (const auto& e : fs::directory_iterator(temp))
            EXPECT_EQ(e.path().filename().string().find(CCopyTargets::kPrefix), std::string::npos) << e.path();
        EXPECT_FALSE(fs::exists(temp + "/VIDEO_TS/VIDEO_TS.IFO"));
        EXPECT_TRUE(view.controls);
        ExpectNoToolFiles();
    }

    // Within the 2 s and the tenth a length may differ by: authored as it is.
    view.reports.clear();
    rows.rows.clear();
    WriteWholeFile(movie, whole);
    AddMovie(movie, "Whole").m_dDuration = movies->dvdSeconds * 1.05;
    const DriveEntry entry = Entry(DriveEntry::kTempFolder, temp);
    job->OnStart(&entry);
    EXPECT_EQ(view.reports.back().text, "Successfully complete") << view.Dump();
    EXPECT_EQ(CountTitles(temp), 1);
}

// A real program (this test program, started again) is killed while its job authors the
// disc: no tool of the job may outlive it.
TEST_F(BurnJobTest, ToolsEndWithAKilledProgram)
{
    if (const char* dir = getenv("OMBREL_KILLED_JOB_DIR")) {
        WriteWholeFile(std::string(dir) + "/root", env.Root());
        const std::string bin = env.Root() + "/bin";
        const std::string real = CToolFiles::FindInstalledProgram("dvdauthor");
        HideProgram("dvdauthor");
        // The real dvdauthor, waiting for an authoring description that never comes, beside
        // a sleeping process of the same session.
        WriteWholeFile(bin + "/dvdauthor", "#!/bin/sh\n"
                                           "hold=\"$OMBREL_KILLED_JOB_DIR/hold.xml\"\n"
                                           "/usr/bin/mkfifo \"$hold\"\n"
                                           "/bin/sleep 600 &\n"
                                           "echo \"$$ $!\" > \"$OMBREL_KILLED_JOB_DIR/pids.part\"\n"
                                           "/bin/mv \"$OMBREL_KILLED_JOB_DIR/pids.part\" \"$OMBREL_KILLED_JOB_DIR/pids\"\n"
                                           "exec " + ShellQuote(real) + " -o \"$2\" -x \"$hold\"\n");
        chmod((bin + "/dvdauthor").c_str(), 0755);
        AddMovie(movies->dvdMpeg, "Only");
        const DriveEntry entry = Entry(DriveEntry::kTempFolder, temp);
        job->OnStart(&entry);
        WriteWholeFile(std::string(dir) + "/ended", view.Dump()); // never reached: killed first
        return;
    }
    auto sessionOf = [](pid_t pid) -> long {
        const std::string stat = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z')
            return -1; // gone, or a corpse nobody has buried yet
        std::istringstream rest(stat.substr(close + 2));
        std::string state;
        long ppid, pgrp, session;
        rest >> state >> ppid >> pgrp >> session;
        return session;
    };
    for (int sig : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(strsignal(sig));
        const std::string dir = env.Root() + "/killed " + std::to_string(sig);
        fs::create_directories(dir);
        const pid_t program = StartThisTest("BurnJobTest.ToolsEndWithAKilledProgram",
                                            {"OMBREL_KILLED_JOB_DIR=" + dir}, dir + "/output.txt");
        ASSERT_GT(program, 0);

        // The job is authoring once the stand-in has written down its processes.
        int status = 0;
        bool ended = false;
        if (!WaitForFileOf(program, dir + "/pids", 240, &status, &ended) && !ended)
            kill(program, SIGKILL);
        ASSERT_TRUE(FileExists(dir + "/pids")) << ReadWholeFile(dir + "/output.txt");
        std::istringstream pidText(ReadWholeFile(dir + "/pids"));
        pid_t author = 0, sleeper = 0;
        pidText >> author >> sleeper;
        const long session = sessionOf(author);
        ASSERT_GT(session, 0);
        EXPECT_NE(session, (long)getsid(0));
        // The stand-in becomes the real dvdauthor.
        const std::string real = fs::canonical(CToolFiles::FindInstalledProgram("dvdauthor"));
        const std::string exe = "/proc/" + std::to_string(author) + "/exe";
        std::error_code ec;
        for (int i = 0; i < 200 && fs::read_symlink(exe, ec) != real; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(fs::read_symlink(exe, ec), real);

        ASSERT_EQ(kill(program, sig), 0);
        ASSERT_EQ(waitpid(program, &status, 0), program);
        // (The picture library catches SIGTERM and ends the program itself.)
        if (sig == SIGKILL)
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig);

        // Every process of the tools' session ends at once.
        auto sessionAlive = [&] {
            for (const auto& e : fs::directory_iterator("/proc")) {
                const std::string name = e.path().filename();
                if (std::all_of(name.begin(), name.end(), ::isdigit) && sessionOf(std::stoi(name)) == session)
                    return true;
            }
            return false;
        };
        const auto gone = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (sessionAlive() && std::chrono::steady_clock::now() < gone)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(sessionAlive());
        for (pid_t pid : {author, sleeper})
            EXPECT_EQ(sessionOf(pid), -1) << pid;

        // Its temporary folder is free again, and the next start removes its tool folder.
        const std::string root = ReadWholeFile(dir + "/root");
        std::string cause;
        EXPECT_TRUE(CJobFolders(root + "/home/ombrel_dvd").MakeUsable(cause)) << cause;
        const std::string cache = getenv("XDG_CACHE_HOME");
        setenv("XDG_CACHE_HOME", (root + "/home/.cache").c_str(), 1);
        {
            CJobToolFolder next;
            EXPECT_TRUE(next.Make(cause)) << cause;
            EXPECT_EQ(ToolFolders(), std::vector<std::string>{fs::path(next.Path()).filename()});
        }
        setenv("XDG_CACHE_HOME", cache.c_str(), 1);
        fs::remove_all(root, ec);
    }
}

// The program ended by a signal while three titles of its job convert at once (the window's
// reports waiting for the user-interface thread, as the burn dialog's do), at any moment of
// their work and on a busy machine: every end comes within seconds, by that signal, and leaves
// no partial copy in the temporary folder.
TEST_F(BurnJobTest, ASignalWhileThreeTitlesConvertEndsTheProgramSoonWithoutPartialCopies)
{
    if (const char* dir = getenv("OMBREL_ENDING_JOB_DIR")) {
        InstallEndingSignals();
        for (int i = 0; i < 3; ++i) {
            const std::string movie = env.Root() + "/title " + std::to_string(i) + ".avi";
            fs::create_symlink(getenv("OMBREL_ENDING_MOVIE"), movie);
            AddMovie(movie, "Title " + std::to_string(i));
        }
        WriteWholeFile(std::string(dir) + "/temp.part", temp);
        fs::rename(std::string(dir) + "/temp.part", std::string(dir) + "/temp");
        const DriveEntry entry = Entry(DriveEntry::kTempFolder, temp);
        job->OnStart(&entry);
        WriteWholeFile(std::string(dir) + "/ended", view.Dump()); // the job ended before the signal
        return;
    }
    const std::string movie = LongTestAvi();
    ASSERT_FALSE(movie.empty());
    auto partialCopies = [](const std::string& temp) {
        std::vector<std::string> found;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(temp, ec))
            if (e.path().extension() == ".part")
                found.push_back(e.path().filename());
        return found;
    };
    MachineLoad load((int)std::max(2u, std::thread::hardware_concurrency()));
    std::srand((unsigned)time(nullptr));
    int longestMs = 0;
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGTERM, SIGINT, SIGHUP}) {
        const std::string dir = env.Root() + "/ending " + std::to_string(rand());
        fs::create_directories(dir);
        const int delayMs = std::rand() % 2000;
        SCOPED_TRACE(std::string("SIG") + sigabbrev_np(sig) + " " + std::to_string(delayMs) + " ms into " + dir);
        const pid_t program = StartThisTest("BurnJobTest.ASignalWhileThreeTitlesConvertEndsTheProgramSoonWithoutPartialCopies",
                                            {"OMBREL_ENDING_JOB_DIR=" + dir, "OMBREL_ENDING_MOVIE=" + movie},
                                            dir + "/output.txt");
        ASSERT_GT(program, 0);
        int status = 0;
        bool ended = false;
        const bool started = WaitForFileOf(program, dir + "/temp", 120, &status, &ended);
        const std::string temp = started ? ReadWholeFile(dir + "/temp") : std::string();
        // All three convert once each has its partial copy.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (started && partialCopies(temp).size() < 3 && std::chrono::steady_clock::now() < until &&
               !FileExists(dir + "/ended"))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const bool converting = started && partialCopies(temp).size() == 3;
        if (converting)
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        const bool convertedFirst = FileExists(dir + "/ended");
        kill(program, converting ? sig : SIGKILL);
        const auto sent = std::chrono::steady_clock::now();
        pid_t done = 0;
        while ((done = waitpid(program, &status, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() - sent < std::chrono::seconds(10))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (done != program) {
            kill(program, SIGKILL);
            waitpid(program, &status, 0);
        }
        ASSERT_TRUE(converting) << ReadWholeFile(dir + "/output.txt");
        ASSERT_FALSE(convertedFirst) << "the movies convert too fast for this test";
        const std::string log = ReadWholeFile(TraceLogPath());
        // A hang, not a speed: the end takes a fraction of a second when nothing waits.
        ASSERT_EQ(done, program) << log;
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << ReadWholeFile(dir + "/output.txt");
        EXPECT_EQ(partialCopies(temp), std::vector<std::string>{});
        EXPECT_EQ(log.find("did not finish in time"), std::string::npos) << "the ending waited on something\n" << log;
        longestMs = std::max(longestMs, (int)std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::steady_clock::now() - sent).count());
    }
    RecordProperty("longest-end-ms", longestMs);
}

// A title set holds 99 titles: a longer list is refused at Start, for every target, before
// the image's file dialog and before any folder or tool is made; 99 movies start the job.
TEST_F(BurnJobTest, AListOfMoreThan99MoviesIsRefusedAtStart)
{
    for (int i = 0; i < 100; ++i)
        AddMovie(movies->dvdMpeg, "Movie " + std::to_string(i + 1));
    for (const DriveEntry& entry : {Entry(DriveEntry::kImageRecorder, "Image Recorder"),
                                    Entry(DriveEntry::kTempFolder, temp), Entry(0, "stdio:" + env.Root() + "/d.iso")}) {
        SCOPED_TRACE(entry.nDevice);
        view.messages.clear();
        job->OnStart(&entry);
        EXPECT_EQ(view.messages, std::vector<std::string>{"A DVD holds at most 99 movies; this list has 100"});
        EXPECT_TRUE(view.events.empty());
        EXPECT_TRUE(view.reports.empty()) << view.Dump();
        EXPECT_EQ(view.fileDialogs, 0);
        EXPECT_FALSE(fs::exists(temp + "/TEMP"));
        ExpectNoToolFiles();
    }
    EXPECT_TRUE(builder->m_titles.empty());

    rows.rows.pop_back();
    view.messages.clear();
    const DriveEntry image = Entry(DriveEntry::kImageRecorder, "Image Recorder");
    job->OnStart(&image); // the file dialog is cancelled
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(view.fileDialogs, 1);
}

TEST_F(BurnJobTest, AUsersFolderOfWorkFileNamesIsAskedAboutAndKeptOnNo)
{
    // The user's own TEMP in the folder chosen as the temporary folder, with files named as
    // the program's work files are.
    fs::create_directories(temp + "/TEMP");
    const std::vector<std::string> names = {"title01.mpg", "title02.mpg", "dvd.xml", "menu01.mpg"};
    for (const std::string& name : names)
        WriteWholeFile(temp + "/TEMP/" + name, "the user's " + name);
    AddMovie(movies->dvdMpeg, "Only");
    view.answerYes = false;
    const DriveEntry entry = Entry(DriveEntry::kTempFolder, temp);
    job->OnStart(&entry);

    ASSERT_EQ(view.questions.size(), 1u);
    EXPECT_NE(view.questions[0].find(temp + "/TEMP  (files not made by OmbrelDVD)"), std::string::npos)
        << view.questions[0];
    for (const std::string& name : names)
        EXPECT_EQ(ReadWholeFile(temp + "/TEMP/" + name), "the user's " + name);
    ASSERT_EQ(view.reports.size(), 1u) << view.Dump();
    EXPECT_EQ(view.reports[0].text, "Cancel by user, nothing deleted in " + temp);
    ExpectNoToolFiles();
}

// A movie of the user's lies in the temporary folder under the name of another movie's
// converted copy, and the temporary folder is named by another spelling than the movie.
TEST_F(BurnJobTest, AMovieAtACopysNameStaysAsItIsWhateverTheFoldersSpelling)
{
    const std::string real = env.Root() + "/real temp";
    fs::create_directories(real);
    fs::create_directory_symlink(real, env.Root() + "/linked temp");
    const std::string usersMovie = real + "/(OmbrelFixedDVD)clip.mpg";
    fs::copy_file(movies->dvdMpeg, usersMovie);
    const std::string bytes = ReadWholeFile(usersMovie);
    fs::create_directories(env.Root() + "/movies");
    fs::copy_file(movies->plainMpeg, env.Root() + "/movies/clip.mpg"); // converted
    for (const std::string& spelling : {env.Root() + "/linked temp", env.Root() + "//real temp"}) {
        SCOPED_TRACE(spelling);
        g_settings.temppath = spelling;
        rows.rows.clear();
        view.reports.clear();
        AddMovie(usersMovie, "The user's");
        AddMovie(env.Root() + "/movies/clip.mpg", "Converted");
        const DriveEntry entry = Entry(DriveEntry::kTempFolder, spelling);
        job->OnStart(&entry);
        EXPECT_EQ(view.reports.back().text, "Successfully complete") << view.Dump();
        EXPECT_TRUE(ReadWholeFile(usersMovie) == bytes) << "the user's movie was changed";
        EXPECT_TRUE(CDVDMenuBuilder::HasNavPacks(real + "/(OmbrelFixedDVD)clip (2).mpg"));
        EXPECT_EQ(CountTitles(real), 2);
    }
}

TEST_F(BurnJobTest, AHomeWithColonsAndALongMovieNameStillAuthor)
{
    const std::string longName = std::string(246, 'L') + ".avi"; // 250 bytes
    struct Case {
        const char* name;
        std::function<std::string()> arrange; // the movie
    } cases[] = {
        {"a HOME with \":\"",
         [&] {
             const std::string home = env.Root() + "/home:with:colons";
             fs::create_directories(home);
             setenv("HOME", home.c_str(), 1);
             setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
             setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
             g_settings.temppath = home + "/ombrel_dvd";
             return movies->avi;
         }},
        {"a movie name of 250 bytes",
         [&] {
             fs::create_directories(env.Root() + "/movies");
             fs::copy_file(movies->avi, env.Root() + "/movies/" + longName);
             g_settings.temppath = env.Root() + "/long";
             return env.Root() + "/movies/" + longName;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rows.rows.clear();
        view.reports.clear();
        AddMovie(c.arrange(), "Awkward");
        const DriveEntry entry = Entry(DriveEntry::kTempFolder, g_settings.temppath);
        job->OnStart(&entry);
        EXPECT_EQ(view.reports.back().text, "Successfully complete") << view.Dump();
        EXPECT_EQ(CountTitles(g_settings.temppath), 1);
        ExpectNoToolFiles();
    }
    // The long name's copy is cut to fit and still begins with the movie's name.
    std::vector<std::string> copies;
    for (const auto& e : fs::directory_iterator(env.Root() + "/long"))
        if (e.path().filename().string().rfind("(OmbrelFixedDVD)", 0) == 0)
            copies.push_back(e.path().filename());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_LE(copies[0].size(), 255u);
    EXPECT_EQ(copies[0].rfind("(OmbrelFixedDVD)" + longName.substr(0, 200), 0), 0u) << copies[0];
    EXPECT_EQ(copies[0].substr(copies[0].size() - 4), ".mpg");
}

// Two programs, one temporary folder: the second Start finds the first job there.
TEST_F(BurnJobTest, ASecondJobOnABusyTemporaryFolderStartsNothing)
{
    if (RanAsTheOtherProgram())
        return;
    const std::string dir = env.Root() + "/first program";
    const pid_t first = StartHeldProgram("BurnJobTest.ASecondJobOnABusyTemporaryFolderStartsNothing", dir, temp);
    ASSERT_GT(first, 0);

    // The first job is making its menus: its folders, record and tools are in place.
    auto snapshot = [](const std::string& root) {
        std::vector<std::string> entries;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); ++it) {
            struct stat st {};
            lstat(it->path().c_str(), &st);
            entries.push_back(it->path().string() + " " + std::to_string(st.st_size) + " " +
                              std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec));
        }
        std::sort(entries.begin(), entries.end());
        return entries;
    };
    const auto tempBefore = snapshot(temp);
    const auto toolsBefore = snapshot(GetToolDir());
    ASSERT_FALSE(toolsBefore.empty());
    AddMovie(movies->dvdMpeg, "Second window");
    builder->m_crBackground = RGB(0, 0, 200);
    const DriveEntry entry = Entry(DriveEntry::kTempFolder, temp);
    job->OnStart(&entry);

    ASSERT_EQ(view.reports.size(), 1u) << view.Dump();
    EXPECT_EQ(view.reports[0].text, "Another OmbrelDVD window is making a disc in the temporary folder " + temp +
                                        ": wait until it has finished, or choose another temporary folder in Setting");
    EXPECT_EQ(view.reports[0].mode, 1);
    EXPECT_EQ(view.reports[0].colour, 3);
    EXPECT_EQ(view.messages, std::vector<std::string>{view.reports[0].text});
    EXPECT_NE(ReadWholeFile(TraceLogPath()).find(view.reports[0].text), std::string::npos);
    EXPECT_TRUE(view.questions.empty());
    EXPECT_TRUE(view.controls);
    EXPECT_FALSE(view.timerRunning);
    EXPECT_EQ(snapshot(temp), tempBefore);
    EXPECT_EQ(snapshot(GetToolDir()), toolsBefore);

    const std::string result = LetHeldProgramFinish(first, dir);
    EXPECT_NE(result.find("{Successfully complete, 0, 1, 1}\n"), std::string::npos) << result;
    // Its own disc: its red menu, whose button plays its title.
    const std::array<int, 3> colour = MenuBackgroundColour(temp);
    EXPECT_GT(colour[0], 150) << colour[0] << " " << colour[1] << " " << colour[2];
    EXPECT_LT(colour[2], 60) << colour[0] << " " << colour[1] << " " << colour[2];
    EXPECT_EQ(TitleOfMenuButton(temp, 1), 1);
    EXPECT_EQ(CountTitles(temp), 1);
    ExpectNoToolFiles();
}

// Two programs, two temporary folders, at once: the first job's tools are its own.
TEST_F(BurnJobTest, JobsOnTwoTemporaryFoldersAtOnceBothComplete)
{
    if (RanAsTheOtherProgram())
        return;
    const std::string dir = env.Root() + "/first program";
    const std::string firstTemp = env.Root() + "/first temp";
    const pid_t first = StartHeldProgram("BurnJobTest.JobsOnTwoTemporaryFoldersAtOnceBothComplete", dir, firstTemp);
    ASSERT_GT(first, 0);
    const std::vector<std::string> firstTools = ToolFolders();
    ASSERT_EQ(firstTools.size(), 1u);

    // This job runs from start to end while the first one waits in its menus.
    AddMovie(movies->dvdMpeg, "Second window");
    const DriveEntry entry = Entry(DriveEntry::kTempFolder, temp);
    job->OnStart(&entry);
    EXPECT_EQ(view.reports.back().text, "Successfully complete") << view.Dump();
    EXPECT_EQ(view.Dump().find("not found"), std::string::npos) << view.Dump();
    EXPECT_EQ(ToolFolders(), firstTools);

    const std::string result = LetHeldProgramFinish(first, dir);
    EXPECT_NE(result.find("{Successfully complete, 0, 1, 1}\n"), std::string::npos) << result;
    EXPECT_EQ(result.find("not found"), std::string::npos) << result;
    EXPECT_EQ(CountTitles(firstTemp), 1);
    EXPECT_EQ(CountTitles(temp), 1);
    ExpectNoToolFiles();
}

// A program killed while it converts a movie leaves the copy's partial file; the next job in
// that temporary folder removes it, and nothing else of that kind.
TEST_F(BurnJobTest, PartialCopyOfAKilledJobGoesWithTheNextJob)
{
    if (RanAsTheOtherProgram())
        return;
    // Long enough that its conversion is still running when the test looks.
    const std::string movie = env.Root() + "/long.avi";
    ASSERT_TRUE(MakeMovie("-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=sample_rate=48000 -t 60 "
                          "-c:v mpeg4 -q:v 5 -c:a mp2 -f avi",
                          movie));
    fs::create_directories(temp);
    const std::string usersPart = temp + "/(OmbrelFixedDVD)mine.mpg.part";
    WriteWholeFile(usersPart, "the user's");
    const std::string dir = env.Root() + "/killed program";
    const pid_t killed = StartAnotherProgram("BurnJobTest.PartialCopyOfAKilledJobGoesWithTheNextJob", dir, temp,
                                             movie, false);
    ASSERT_GT(killed, 0);
    const std::string part = temp + "/(OmbrelFixedDVD)long.mpg.part";
    std::error_code ec;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    int status = 0;
    bool writing = false;
    while (!writing && std::chrono::steady_clock::now() < deadline && waitpid(killed, &status, WNOHANG) == 0) {
        writing = fs::file_size(part, ec) > 0 && !ec;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(killed, SIGKILL);
    waitpid(killed, &status, 0);
    ASSERT_TRUE(writing) << ReadWholeFile(dir + "/output.txt");
    ASSERT_TRUE(fs::exists(part));

    AddMovie(movies->dvdMpeg, "Next");
    const DriveEntry entry = Entry(DriveEntry::kTempFolder, temp);
    job->OnStart(&entry);
    EXPECT_EQ(view.reports.back().text, "Successfully complete") << view.Dump();
    EXPECT_TRUE(view.questions.empty()) << view.questions[0];
    EXPECT_FALSE(fs::exists(part));
    EXPECT_EQ(ReadWholeFile(usersPart), "the user's");
    ExpectNoToolFiles();
}

// Two folder jobs with different lists: the second removes the copies the first converted of
// movies it does not have, before it converts, and keeps the copy of the movie both have (it
// converts it anew); a file of the user's named like a copy stays.
TEST_F(BurnJobTest, ConvertedCopiesOfAnEarlierListGoWithTheNextJob)
{
    const std::string first = env.Root() + "/first list.avi", second = env.Root() + "/second list.avi";
    fs::copy_file(movies->avi, first);
    fs::copy_file(movies->avi, second);
    fs::create_directories(temp);
    const std::string usersFile = temp + "/(OmbrelFixedDVD)mine.mpg";
    WriteWholeFile(usersFile, "the user's");
    auto copies = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(temp))
            if (e.path().filename().string().rfind(CCopyTargets::kPrefix, 0) == 0)
                names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    };
    const DriveEntry entry = Entry(DriveEntry::kTempFolder, temp);
    AddMovie(movies->avi, "Both");
    AddMovie(first, "First");
    job->OnStart(&entry);
    ASSERT_EQ(view.reports.back().text, "Successfully complete") << view.Dump();
    EXPECT_EQ(copies(), (std::vector<std::string>{"(OmbrelFixedDVD)clip.mpg", "(OmbrelFixedDVD)first list.mpg",
                                                  "(OmbrelFixedDVD)mine.mpg"}));

    rows.rows.clear();
    view.reports.clear();
    AddMovie(movies->avi, "Both");
    AddMovie(second, "Second");
    job->OnStart(&entry); // the kept DVD of the first is asked about, and Yes said
    ASSERT_EQ(view.reports.back().text, "Successfully complete") << view.Dump();
    EXPECT_EQ(copies(), (std::vector<std::string>{"(OmbrelFixedDVD)clip.mpg", "(OmbrelFixedDVD)mine.mpg",
                                                  "(OmbrelFixedDVD)second list.mpg"}));
    EXPECT_EQ(ReadWholeFile(usersFile), "the user's");
    EXPECT_EQ(CountTitles(temp), 2);
    for (const std::string& movie : {first, second})
        EXPECT_EQ(fs::file_size(movie), fs::file_size(movies->avi));
}

// Another window of the user has this window's converted copy in its list: while it is open,
// this window's next job, whose list no longer has the copy's movie, keeps the copy and says
// why, in blue, and the other window's job authors its disc from it. Once no other window is
// open, the next job removes it.
TEST_F(BurnJobTest, ACopyStaysWhileAnotherWindowIsOpenAndGoesOnceItIsClosed)
{
    if (RanAsTheOtherProgram())
        return;
    const DriveEntry entry = Entry(DriveEntry::kTempFolder, temp);
    const std::string copy = ConvertTheAvi(entry);
    ASSERT_FALSE(copy.empty()) << view.Dump();
    const std::string kept = "Old converted copies kept: another OmbrelDVD window is open";
    auto keptLines = [&] {
        return std::count_if(view.reports.begin(), view.reports.end(), [&](const auto& r) { return r.text == kept; });
    };
    EXPECT_EQ(keptLines(), 0) << view.Dump();

    const std::string dir = env.Root() + "/other window", otherTemp = env.Root() + "/other temp";
    const pid_t other = StartHeldProgram("BurnJobTest.ACopyStaysWhileAnotherWindowIsOpenAndGoesOnceItIsClosed", dir,
                                         otherTemp, copy, true);
    ASSERT_GT(other, 0);
    RunWithTheReadyMovieAlone(entry);
    ASSERT_EQ(view.reports.back().text, "Successfully complete") << view.Dump();
    EXPECT_TRUE(fs::exists(copy));
    ASSERT_EQ(keptLines(), 1) << view.Dump();
    const auto line =
        std::find_if(view.reports.begin(), view.reports.end(), [&](const auto& r) { return r.text == kept; });
    EXPECT_EQ(line->mode, 4);
    EXPECT_EQ(line->colour, 2);

    const std::string result = LetHeldProgramFinish(other, dir);
    EXPECT_NE(result.find("{Successfully complete, 0, 1, 1}\n"), std::string::npos) << result;
    EXPECT_EQ(CountTitles(otherTemp), 1);

    // Alone now: the copy goes, without a word.
    view.reports.clear();
    job->OnStart(&entry);
    ASSERT_EQ(view.reports.back().text, "Successfully complete") << view.Dump();
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_EQ(keptLines(), 0) << view.Dump();
    for (const std::string& movie : {movies->avi, movies->dvdMpeg})
        EXPECT_TRUE(fs::exists(movie));
}

// Whether another window is open cannot be told when the trace log, which every window holds,
// cannot be held: the copy stays, and the log says why.
TEST_F(BurnJobTest, ACopyStaysWhenItCannotBeToldWhetherAnotherWindowIsOpen)
{
    const DriveEntry entry = Entry(DriveEntry::kTempFolder, temp);
    const std::string copy = ConvertTheAvi(entry);
    ASSERT_FALSE(copy.empty()) << view.Dump();

    fs::remove(TraceLogPath());
    fs::create_directories(TraceLogPath()); // no file to hold
    RunWithTheReadyMovieAlone(entry);
    ASSERT_EQ(view.reports.back().text, "Successfully complete") << view.Dump();
    EXPECT_TRUE(fs::exists(copy));
    const std::string kept = "Old converted copies kept: it cannot be told whether another OmbrelDVD window is open";
    EXPECT_EQ(std::count_if(view.reports.begin(), view.reports.end(),
                            [&](const auto& r) { return r.text == kept && r.mode == 4 && r.colour == 2; }),
              1)
        << view.Dump();

    fs::remove(TraceLogPath());
    view.reports.clear();
    job->OnStart(&entry);
    ASSERT_EQ(view.reports.back().text, "Successfully complete") << view.Dump();
    EXPECT_FALSE(fs::exists(copy));
}

// On a file system that keeps no birth times, the user's own file written in place of a copy
// the user deleted gets the copy's inode: the next job, whose list no longer has that movie,
// leaves it alone, and still removes the copy that stayed as it was written.
TEST_F(BurnJobTest, AUsersFileInADeletedCopysPlaceStaysOnAFileSystemWithoutBirthTimes)
{
    Ext2WithoutBirthTimes disk(env.Root(), 64);
    if (!disk.Ready())
        GTEST_SKIP() << disk.Why();
    const std::string t = disk.Folder() + "/ombrel_dvd";
    g_settings.temppath = t;
    const std::string first = env.Root() + "/first.avi", second = env.Root() + "/second.avi";
    fs::copy_file(movies->avi, first);
    fs::copy_file(movies->avi, second);
    const DriveEntry entry = Entry(DriveEntry::kTempFolder, t);
    AddMovie(first, "First");
    AddMovie(second, "Second");
    job->OnStart(&entry);
    ASSERT_EQ(view.reports.back().text, "Successfully complete") << view.Dump();
    const std::string firstCopy = t + "/(OmbrelFixedDVD)first.mpg", secondCopy = t + "/(OmbrelFixedDVD)second.mpg";
    struct stat copy {};
    ASSERT_EQ(lstat(secondCopy.c_str(), &copy), 0);
    // A new file gets the lowest free inode of its folder's group: the ones the job freed below
    // the copy's are taken first, by files removed again afterwards.
    std::vector<std::string> fillers;
    for (int i = 0; i < 3000; ++i) {
        const std::string filler = t + "/filler " + std::to_string(i);
        WriteWholeFile(filler, "");
        fillers.push_back(filler);
        struct stat st {};
        if (lstat(filler.c_str(), &st) != 0 || st.st_ino > copy.st_ino)
            break;
    }
    fs::remove(fillers.back());
    fs::remove(secondCopy);
    WriteWholeFile(secondCopy, "the user's own");
    struct stat users {};
    ASSERT_EQ(lstat(secondCopy.c_str(), &users), 0);
    EXPECT_EQ(users.st_ino, copy.st_ino) << "the file system gave the user's file another inode";
    for (const std::string& filler : fillers)
        fs::remove(filler);

    rows.rows.clear();
    view.reports.clear();
    AddMovie(movies->dvdMpeg, "Ready");
    job->OnStart(&entry); // the kept DVD of the first is asked about, and Yes said
    ASSERT_EQ(view.reports.back().text, "Successfully complete") << view.Dump();
    EXPECT_EQ(ReadWholeFile(secondCopy), "the user's own");
    EXPECT_FALSE(fs::exists(firstCopy));
    EXPECT_EQ(CountTitles(t), 1);
}

TEST_F(BurnJobTest, NoEntryStartsNoJob)
{
    job->OnStart(nullptr);
    EXPECT_TRUE(view.events.empty());
    EXPECT_TRUE(view.reports.empty());
}

TEST(BurnJobSizes, VideoTsSizeCountsOnlyTheFilesDirectlyInIt)
{
    TestEnv env;
    const std::string dir = env.Root() + "/VIDEO_TS";
    fs::create_directories(dir + "/sub");
    auto sparse = [](const std::string& path, off_t size) {
        int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, size), 0);
        close(fd);
    };
    sparse(dir + "/VTS_01_1.VOB", 4'700'000'000LL);
    sparse(dir + "/sub/ignored.VOB", 1'000'000'000LL);
    EXPECT_NEAR(CBurnJob::FolderBytes(dir) / 1048576.0, 4482.27, 0.005);
    EXPECT_EQ(CBurnJob::FolderBytes(dir), 4'700'000'000.0);
    sparse(dir + "/VTS_01_1.VOB", 4'701'000'000LL);
    EXPECT_NEAR(CBurnJob::FolderBytes(dir) / 1048576.0, 4483.22, 0.005);
    EXPECT_EQ(CBurnJob::FolderBytes(dir), 4'701'000'000.0);
    EXPECT_EQ(CBurnJob::FolderBytes(env.Root() + "/missing"), 0.0);
}

TEST(BurnJobTimer, ElapsedTextCountsWholeSeconds)
{
    struct NullView : RecordingView {} view;
    CBurnJob job(view);
    for (int i = 0; i < 3725; ++i)
        job.OnTimer();
    EXPECT_EQ(view.elapsed, "01:02:05");
    EXPECT_EQ(job.GetElapsedText(), "01:02:05");
}

} // namespace
