// The authoring run against stand-in tools that record how they were called: the reports,
// the command lines, the failures of each step, the tools' PATH; navigation-pack detection,
// folder sizes and the progress worker.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/conversion/MovieConversion.h"
#include "engine/authoring/AuthoringWorkers.h"
#include "engine/authoring/JobFolders.h"
#include "engine/menu/DVDMenuBuilder.h"
#include "engine/MessageBox.h"
#include "engine/movies/MovieInfo.h"
#include "engine/movies/MovieListView.h"
#include "engine/ProgressSink.h"
#include "engine/Utilities.h"
#include "support/AuthoringJobRun.h"
#include "support/GuardedRun.h"
#include "support/MovieCache.h"
#include "support/MovieFixtures.h"
#include "support/RecordingSink.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

class FakeMovieList : public CMovieListView {
public:
    std::vector<CMovieInfo*> rows;
    int GetItemCount() const override { return (int)rows.size(); }
    CMovieInfo* GetMovie(int row) const override
    {
        return row >= 0 && row < (int)rows.size() ? rows[row] : nullptr;
    }
};

// Stand-ins for the five tools. Each appends "name|arg|arg..." to $TOOL_LOG, fails with 3 when
// its name is in $FAIL_TOOLS, and writes what the next step reads. ddas also logs its PATH.
const char kFakeTool[] = R"(#!/bin/sh
name=$(basename "$0")
line=$name; for a in "$@"; do line="$line|$a"; done
printf '%s\n' "$line" >> "$TOOL_LOG" # one write: j2v and encmpeg log side by side
out=; prev=
for a in "$@"; do [ "$prev" = -o ] && out=$a; prev=$a; done
case " $FAIL_TOOLS " in *" $name "*)
  # A failing tool leaves half its output and says why, as a tool on a full disk does.
  case "$name" in
    encmpeg|mpx) printf 'half' > "$out" ;;
    smx) printf 'half' ;;
    ddas) mkdir -p "$out/VIDEO_TS" && printf 'half' > "$out/VIDEO_TS/VTS_01_1.VOB" ;;
  esac
  echo "INFO: $name starts" >&2
  echo "ERR:  $name: Error 28 -- No space left on device" >&2
  echo "INFO: $name gives up" >&2
  exit 3;;
esac
case "$name" in
  j2v) printf 'yuv frames' ;;
  encmpeg) cat > /dev/null; printf 'm2v' > "$out" ;;
  mpx) printf 'mpg' > "$out" ;;
  smx) printf 'spu+'; cat ;;
  ddas) printf 'PATH=%s\n' "$PATH" >> "$TOOL_LOG"
        mkdir -p "$out/VIDEO_TS" && printf 'ifo' > "$out/VIDEO_TS/VIDEO_TS.IFO" ;;
esac
exit 0
)";

std::vector<std::string> Split(const std::string& line, char sep)
{
    std::vector<std::string> out;
    std::stringstream s(line);
    std::string part;
    while (std::getline(s, part, sep))
        out.push_back(part);
    return out;
}

class AuthoringRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_oldPath = getenv("PATH") ? getenv("PATH") : "";
        sink = std::make_unique<RecordingSink>(std::this_thread::get_id());
        SetMessageBoxHandler([this](const std::string& text) { messages.push_back(text); });
        g_burnDlg = sink.get();
        g_movieList = &list;
        UseTempPath(env.TempPath());
        toolLog = env.Root() + "/tools.log";
        setenv("TOOL_LOG", toolLog.c_str(), 1);
        unsetenv("FAIL_TOOLS");
        const std::string tools = ToolFolder();
        fs::create_directories(tools);
        for (const char* name : {"j2v", "encmpeg", "mpx", "smx", "ddas"}) {
            WriteWholeFile(tools + "/" + name, kFakeTool);
            chmod((tools + "/" + name).c_str(), 0755);
        }
        ASSERT_EQ(chdir(tools.c_str()), 0); // as the job leaves it
    }
    void TearDown() override
    {
        g_burnDlg = nullptr;
        g_movieList = nullptr;
        g_builder = nullptr;
        SetMessageBoxHandler(nullptr);
        unsetenv("TOOL_LOG");
        unsetenv("FAIL_TOOLS");
        for (CMovieInfo* m : list.rows)
            delete m;
    }

    void UseTempPath(const std::string& path)
    {
        temp = path;
        fs::create_directories(path + "/TEMP");
    }

    // Where the stand-in tools lie.
    std::string ToolFolder() const { return env.CacheDir() + "TEMP"; }

    // The authoring job as the burn job runs it, in the test's temporary folder, with the
    // stand-in tools unless files names another tool folder.
    bool RunJob(AuthoringJobFiles files = {})
    {
        if (files.toolFolder.empty())
            files.toolFolder = ToolFolder();
        return RunAuthoringJob(*builder, temp, *sink, &list, files);
    }

    // A DVD-ready title (navigation packs, streams that match the title set), added to the
    // builder and the list.
    std::string AddReadyTitle(const std::string& name)
    {
        const std::string path = env.Root() + "/" + name;
        fs::copy_file(TestMovies().dvdMpeg, path);
        AddTitle(path);
        return path;
    }

    void AddTitle(const std::string& path)
    {
        if (!builder) {
            builder = std::make_unique<CDVDMenuBuilder>();
            g_builder = builder.get();
            builder->LoadLayout(0);
        }
        auto* movie = new CMovieInfo;
        movie->m_strPath = path;
        movie->m_strTitle = GetFileNamePart(path);
        list.rows.push_back(movie);
        builder->AddTitle(*movie, (int)list.rows.size() - 1);
        builder->ApplyLayout(0);
    }

    std::vector<std::vector<std::string>> ToolCalls() const
    {
        std::vector<std::vector<std::string>> calls;
        for (const std::string& line : Split(ReadWholeFile(toolLog), '\n'))
            if (!line.empty() && line.rfind("PATH=", 0) != 0)
                calls.push_back(Split(line, '|'));
        return calls;
    }

    TestEnv env;
    std::string temp; // the job's temporary folder
    std::unique_ptr<RecordingSink> sink;
    FakeMovieList list;
    std::unique_ptr<CDVDMenuBuilder> builder;
    std::vector<std::string> messages;
    std::string toolLog;
    std::string m_oldPath;
};

TEST_F(AuthoringRunTest, OnePageRunReportsEveryStepAndRunsTheToolsInOrder)
{
    AddReadyTitle("ready.mpg");
    ASSERT_TRUE(RunJob());

    const std::vector<Report> expected = {
        {"Generate Menu...", 0, 1, 1, true},
        {"Generate Menu...", 33, 2, 1, true},
        {"Generate Menu...", 66, 2, 1, true},
        {"Generate Menu...", 100, 2, 1, true},
        {"Fix MPEG files...", 0, 1, 1, true},
        {"Create DVD structure...", 0, 1, 1, true},
        {"Create DVD structure...", 0, 2, 1, false},
    };
    EXPECT_EQ(sink->Reports(), expected);
    EXPECT_TRUE(messages.empty());

    const std::string w = JobWorkDir(temp);
    const std::string t = temp;
    const std::vector<std::vector<std::string>> calls = {
        {"j2v", "-n", "1", "-I", "t", "-L", "1", "-f", "25", "-j", w + "menu_background01.jpg"},
        {"encmpeg", "-f", "8", "-a", "2", "-o", w + "menu_background01.m2v"},
        {"mpx", "-f", "8", "-o", w + "menu_background01.mpg", w + "menu_background01.m2v",
         env.AppDir() + "silence.mp2"},
        {"smx", w + "menu_mpg_spumux01.xml"},
        {"ddas", "-o", t, "-x", w + "dvd.xml"},
    };
    // j2v and encmpeg run side by side in the pipe: their order in the log is not fixed.
    std::vector<std::vector<std::string>> got = ToolCalls();
    ASSERT_EQ(got.size(), calls.size());
    if (got[0][0] == "encmpeg")
        std::swap(got[0], got[1]);
    EXPECT_EQ(got, calls);
    // The subpicture tool reads the multiplexed menu and writes the finished one.
    EXPECT_EQ(ReadWholeFile(w + "menu01.mpg"), "spu+mpg");
    EXPECT_TRUE(FileExists(w + "menu_mpg_spumux01.xml"));
    EXPECT_TRUE(FileExists(w + "dvd.xml"));
    EXPECT_TRUE(FileExists(t + "/VIDEO_TS/VIDEO_TS.IFO"));
}

TEST_F(AuthoringRunTest, TwoPagesCountSixSteps)
{
    for (int i = 0; i < 7; ++i)
        AddReadyTitle("ready" + std::to_string(i) + ".mpg");
    ASSERT_EQ(builder->m_pages.size(), 2u);
    ASSERT_TRUE(RunJob());
    std::vector<int> percents;
    for (const Report& r : sink->Reports())
        if (r.text == "Generate Menu..." && r.mode == 2)
            percents.push_back(r.percent);
    EXPECT_EQ(percents, (std::vector<int>{16, 33, 50, 66, 83, 100}));
}

TEST_F(AuthoringRunTest, EachFailingToolEndsTheRunWithItsCauseAndTextAndLeavesNoPartialOutput)
{
    const std::string w = JobWorkDir(temp);
    const std::string videoTs = temp + "/VIDEO_TS";
    struct Case {
        const char* tool;
        const char* text;
        std::size_t toolsRun; // calls in the log, the failing one included
        std::string partial;  // the failing step's output
    } cases[] = {
        {"encmpeg", "Fail to Create menu.", 2, w + "menu_background01.m2v"},
        {"mpx", "Fail to Create menu", 3, w + "menu_background01.mpg"},
        {"smx", "Fail to Create menu.", 4, w + "menu01.mpg"},
        {"ddas", "Fail to Fix file.", 5, videoTs + "/VTS_01_1.VOB"},
    };
    AddReadyTitle("ready.mpg");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        fs::remove(toolLog);
        fs::remove_all(videoTs);
        fs::create_directories(videoTs);
        // Not the failing run's: it stays.
        WriteWholeFile(videoTs + "/VIDEO_TS.IFO", "before");
        sink = std::make_unique<RecordingSink>(std::this_thread::get_id());
        g_burnDlg = sink.get();
        setenv("FAIL_TOOLS", c.tool, 1);
        EXPECT_FALSE(RunJob());
        const std::vector<Report> reports = sink->Reports();
        ASSERT_GE(reports.size(), 2u);
        EXPECT_EQ(reports[reports.size() - 2],
                  (Report{std::string("ERR:  ") + c.tool + ": Error 28 -- No space left on device", 0, 1, 3, true}));
        EXPECT_EQ(reports.back(), (Report{c.text, 0, 1, 3, true}));
        EXPECT_EQ(ToolCalls().size(), c.toolsRun);
        EXPECT_FALSE(FileExists(c.partial));
        EXPECT_EQ(ReadWholeFile(videoTs + "/VIDEO_TS.IFO"), "before");
        // The tools' lines are in the trace log.
        EXPECT_NE(ReadWholeFile(TraceLogPath()).find(std::string("INFO: ") + c.tool + " gives up"), std::string::npos);
    }
}

// The tools run by their full paths in the job's tool folder, whose name may hold ":" (a HOME
// or cache folder with one): nothing goes through PATH, which stays as it was.
TEST_F(AuthoringRunTest, ToolsRunFromTheToolFolderByTheirFullPaths)
{
    const std::string tools = env.Root() + "/home:with:colons/.cache/OmbrelDVD/TEMP/job-1";
    fs::create_directories(tools);
    for (const char* name : {"j2v", "encmpeg", "mpx", "smx", "ddas"})
        fs::copy_file(env.CacheDir() + "TEMP/" + name, tools + "/" + name);
    ASSERT_EQ(chdir(env.Root().c_str()), 0); // not in the tool folder
    AddReadyTitle("ready.mpg");
    const std::string before = getenv("PATH");
    AuthoringJobFiles files;
    files.toolFolder = tools;
    ASSERT_TRUE(RunJob(files)) << ::testing::PrintToString(sink->Reports());
    EXPECT_EQ(std::string(getenv("PATH")), before);
    const std::string log = ReadWholeFile(toolLog);
    EXPECT_NE(log.find("PATH=" + before + "\n"), std::string::npos) << log;
    EXPECT_EQ(ToolCalls().size(), 5u);

    // A tool file gone from the tool folder is named as the cause.
    fs::remove(tools + "/mpx");
    EXPECT_FALSE(RunJob(files));
    const std::vector<Report> reports = sink->Reports();
    ASSERT_GE(reports.size(), 2u);
    EXPECT_EQ(reports[reports.size() - 2],
              (Report{"The tool mpx is missing from the tool folder " + tools + ": No such file or directory", 0, 1,
                      3, true}));
    EXPECT_EQ(reports.back(), (Report{"Fail to Create menu", 0, 1, 3, true}));
}

// A converted copy's partial file is made and handed to the job before the conversion writes
// it; the conversion's trace goes into the tool folder, not the current directory.
TEST_F(AuthoringRunTest, PartialCopiesAreHandedToTheJobAndTheTraceGoesToTheToolFolder)
{
    const std::string avi = env.Root() + "/clip.avi";
    fs::copy_file(TestMovies().avi, avi);
    AddTitle(avi);
    const std::string part = temp + "/(OmbrelFixedDVD)clip.mpg.part";
    std::vector<std::string> handed;
    bool existed = false;
    AuthoringJobFiles files;
    files.toolFolder = env.CacheDir() + "TEMP";
    files.ownPartFile = [&](const std::string& path) {
        handed.push_back(path);
        existed = fs::is_regular_file(fs::symlink_status(path));
    };
    ASSERT_EQ(chdir(env.Root().c_str()), 0);
    ASSERT_TRUE(RunJob(files));
    EXPECT_EQ(handed, std::vector<std::string>{part});
    EXPECT_TRUE(existed);
    EXPECT_FALSE(fs::exists(part));
    EXPECT_TRUE(CDVDMenuBuilder::HasNavPacks(temp + "/(OmbrelFixedDVD)clip.mpg"));
    EXPECT_NE(ReadWholeFile(files.toolFolder + "/mcltrace.txt").find(avi), std::string::npos);
    EXPECT_FALSE(fs::exists(env.Root() + "/mcltrace.txt"));
}

// Folder and file names that would run commands, or break the command apart, if the paths
// went into the command lines inside double quotes or were searched for placeholders again.
TEST_F(AuthoringRunTest, PathsNeverRunCommands)
{
    const std::string nasty = env.Root() + "/a \"b\" $(touch pwned) `touch pwned` 'q' \\ $FILE_OUT $DIR; touch pwned";
    UseTempPath(nasty);
    AddReadyTitle("ready.mpg");
    ASSERT_TRUE(RunJob());
    for (const auto& e : fs::recursive_directory_iterator(env.Root()))
        EXPECT_NE(e.path().filename(), "pwned") << e.path();
    const std::string w = nasty + "/TEMP/";
    std::vector<std::vector<std::string>> got = ToolCalls();
    ASSERT_EQ(got.size(), 5u);
    if (got[0][0] == "encmpeg")
        std::swap(got[0], got[1]);
    EXPECT_EQ(got[0].back(), w + "menu_background01.jpg");
    EXPECT_EQ(got[1].back(), w + "menu_background01.m2v");
    EXPECT_EQ(got[4], (std::vector<std::string>{"ddas", "-o", nasty, "-x", w + "dvd.xml"}));
    EXPECT_EQ(ReadWholeFile(w + "menu01.mpg"), "spu+mpg");
}

TEST_F(AuthoringRunTest, MissingSilentAudioFailsTheMultiplexStep)
{
    AddReadyTitle("ready.mpg");
    // The real multiplexer refuses a missing audio file; the stand-in is told to fail alike.
    fs::remove(env.AppDir() + "silence.mp2");
    WriteWholeFile(env.CacheDir() + "TEMP/mpx", "#!/bin/sh\nfor a; do last=$a; done\ntest -f \"$last\"\n");
    chmod((env.CacheDir() + "TEMP/mpx").c_str(), 0755);
    EXPECT_FALSE(RunJob());
    EXPECT_EQ(sink->Reports().back(), (Report{"Fail to Create menu", 0, 1, 3, true}));
}

TEST_F(AuthoringRunTest, UnreadableMpegIsShownAndLeftToTheAuthoringTool)
{
    const std::string missing = env.Root() + "/gone.mpg";
    AddTitle(missing);
    ASSERT_TRUE(RunJob());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Can not open file " + missing + ": No such file or directory");
    // Not converted: dvd.xml names the file itself.
    EXPECT_NE(ReadWholeFile(JobWorkDir(temp) + "dvd.xml").find(missing), std::string::npos);
    for (const Report& r : sink->Reports())
        EXPECT_NE(r.text.rfind("Loading ", 0), 0u) << r;

    // When the authoring tool then fails, the log says which movie is gone, before the text.
    sink = std::make_unique<RecordingSink>(std::this_thread::get_id());
    g_burnDlg = sink.get();
    setenv("FAIL_TOOLS", "ddas", 1);
    EXPECT_FALSE(RunJob());
    const std::vector<Report> reports = sink->Reports();
    ASSERT_GE(reports.size(), 3u);
    EXPECT_EQ(reports[reports.size() - 3],
              (Report{"Can not open the movie " + missing + ": No such file or directory", 0, 1, 3, true}));
    EXPECT_EQ(reports.back(), (Report{"Fail to Fix file.", 0, 1, 3, true}));
}

TEST_F(AuthoringRunTest, FailedConversionEndsTheRunAndLeavesNoCopy)
{
    const std::string broken = env.Root() + "/broken.avi";
    WriteCorruptAvi(broken);
    AddTitle(broken);
    // What an earlier job or a cut-off conversion left at the copy's place.
    const std::string copy = temp + "/(OmbrelFixedDVD)broken.mpg";
    WriteWholeFile(copy, "partial");
    EXPECT_FALSE(RunJob());
    const std::vector<Report> reports = sink->Reports();
    ASSERT_GE(reports.size(), 2u);
    EXPECT_EQ(reports.back(), (Report{"Fail to fix file:\n\r" + broken, 0, 1, 3, true}));
    bool loading = false;
    for (const Report& r : reports)
        if (r == Report{"Loading " + broken, 0, 2, 1, false})
            loading = true;
    EXPECT_TRUE(loading);
    EXPECT_FALSE(FileExists(copy));
    EXPECT_TRUE(FileExists(broken));
}

TEST_F(AuthoringRunTest, CopyOfAnEarlierJobIsNeverTakenForThisOnes)
{
    // An AVI file cut short, whose header tells of more than it holds: the conversion fails
    // and writes no copy.
    const std::string empty = env.Root() + "/empty.avi";
    WriteWholeFile(empty, ReadWholeFile(TestMovies().avi).substr(0, 100000));
    AddTitle(empty);
    const std::string copy = temp + "/(OmbrelFixedDVD)empty.mpg";
    WriteWholeFile(copy, "an earlier job's copy of another movie");
    RunJob();
    // What an earlier job left at the copy's place is gone, so it cannot go on this disc.
    EXPECT_FALSE(FileExists(copy));
}

TEST_F(AuthoringRunTest, TitlesThatAreNotDvdReadyGetCopiesOfTheirOwn)
{
    const MovieFixtures& movies = TestMovies();
    const std::string t = temp;
    // A DVD-ready movie the user keeps in the temporary folder under a copy's name.
    const std::string usersOwn = t + "/(OmbrelFixedDVD)clip.mpg";
    fs::copy_file(movies.dvdMpeg, usersOwn);
    const std::string usersBytes = ReadWholeFile(usersOwn);
    fs::create_directories(env.Root() + "/a");
    fs::create_directories(env.Root() + "/b");
    fs::create_directories(env.Root() + "/c");
    fs::copy_file(movies.avi, env.Root() + "/a/clip.avi");
    fs::copy_file(movies.avi, env.Root() + "/b/clip.AVI");
    fs::copy_file(movies.plainMpeg, env.Root() + "/c/clip.mpg");
    fs::copy_file(movies.dvdMpeg, env.Root() + "/ready.mpg");
    AddTitle(usersOwn);
    AddTitle(env.Root() + "/a/clip.avi");
    AddTitle(env.Root() + "/b/clip.AVI");
    AddTitle(env.Root() + "/c/clip.mpg");
    AddTitle(env.Root() + "/ready.mpg");
    ASSERT_TRUE(RunJob());

    const std::vector<std::string> vobs = {
        usersOwn,
        t + "/(OmbrelFixedDVD)clip (2).mpg",
        t + "/(OmbrelFixedDVD)clip (3).mpg",
        t + "/(OmbrelFixedDVD)clip (4).mpg",
        env.Root() + "/ready.mpg",
    };
    for (std::size_t i = 0; i < vobs.size(); ++i) {
        EXPECT_EQ(builder->m_titles[i]->GetVobFile(), vobs[i]) << i;
        EXPECT_TRUE(CDVDMenuBuilder::HasNavPacks(vobs[i])) << vobs[i];
    }
    EXPECT_EQ(ReadWholeFile(usersOwn), usersBytes);
    const std::string xml = ReadWholeFile(JobWorkDir(temp) + "dvd.xml");
    std::size_t at = 0;
    for (const std::string& vob : vobs) {
        at = xml.find("<vob file=\"" + vob + "\"", at);
        EXPECT_NE(at, std::string::npos) << vob;
    }
    std::vector<std::string> loading;
    for (const Report& r : sink->Reports())
        if (r.text.rfind("Loading ", 0) == 0)
            loading.push_back(r.text.substr(8));
    EXPECT_EQ(loading, (std::vector<std::string>{env.Root() + "/a/clip.avi", env.Root() + "/b/clip.AVI",
                                                 env.Root() + "/c/clip.mpg"}));
}

struct NavCase {
    const char* name;
    std::string bytes;
    bool ready;
};

TEST(HasNavPacksTest, BothPacketsWithinTheFirst16KiB)
{
    TestEnv env;
    const std::string pci("\x00\x00\x01\xBF\x03\xD4", 6), dsi("\x00\x00\x01\xBF\x03\xFA", 6);
    const NavCase cases[] = {
        {"both", pci + dsi, true},
        {"both, other order, apart", std::string(7, 'a') + dsi + std::string(5000, 'b') + pci, true},
        {"both at the very end", std::string(16384 - 12, 'c') + pci + dsi, true},
        {"second one past 16384 bytes", pci + std::string(16384 - 6 - 3, 'd') + dsi, false},
        {"only the first", pci + std::string(100, 'e') + pci, false},
        {"only the second", dsi, false},
        {"eleven bytes", std::string(11, '\0'), false},
        {"empty", "", false},
    };
    for (const NavCase& c : cases) {
        const std::string path = env.Root() + "/movie.mpg";
        WriteWholeFile(path, c.bytes);
        EXPECT_EQ(CDVDMenuBuilder::HasNavPacks(path), c.ready) << c.name;
    }
}

// A title named by a pipe, a device or a folder is not read: the check answers at once, with
// the reason in its message.
TEST(HasNavPacksTest, WhatIsNoFileIsNamedAtOnce)
{
    TestEnv env;
    ::mkfifo((env.Root() + "/pipe.mpg").c_str(), 0600);
    fs::create_symlink("/dev/zero", env.Root() + "/zero.mpg");
    fs::create_directory(env.Root() + "/folder.mpg");
    const std::pair<const char*, const char*> cases[] = {
        {"pipe.mpg", "it is a pipe, not a file"},
        {"zero.mpg", "it is a device, not a file"},
        {"folder.mpg", "it is a folder, not a file"},
    };
    for (const auto& [name, reason] : cases) {
        SCOPED_TRACE(name);
        const std::string path = env.Root() + "/" + name;
        const GuardedRun run = RunGuarded(kHangLimitSeconds, [&] {
            std::string shown;
            SetMessageBoxHandler([&shown](const std::string& text) { shown = text; });
            const bool ready = CDVDMenuBuilder::HasNavPacks(path);
            return std::string(ready ? "ready: " : "not ready: ") + shown;
        });
        ASSERT_TRUE(run.finished && !run.crashed) << Describe(run);
        EXPECT_EQ(run.answer, std::string("ready: Can not open file ") + path + ": " + reason);
    }
}

TEST(SumFolderSizeTest, AddsEveryFileAtAnyDepth)
{
    TestEnv env;
    const std::string root = env.Root() + "/VIDEO_TS";
    fs::create_directories(root + "/a/b/c");
    WriteWholeFile(root + "/one", std::string(1000, 'x'));
    WriteWholeFile(root + "/a/two", std::string(20, 'x'));
    WriteWholeFile(root + "/a/b/c/three", std::string(3, 'x'));
    // Sizes past 4 GiB add up exactly (a sparse file takes no room).
    const std::string big = root + "/a/b/big";
    { std::ofstream(big).close(); }
    fs::resize_file(big, 5ull << 30);
    double total = 7;
    SumFolderSize(root, total);
    EXPECT_EQ(total, 7.0 + 1000 + 20 + 3 + double(5ull << 30));
    double none = 1;
    SumFolderSize(env.Root() + "/missing", none);
    EXPECT_EQ(none, 1.0);
}

// The progress worker measures VIDEO_TS every 3 s against the movies' size, until told to stop.
class AuthorProgressTest : public AuthoringRunTest {
protected:
    // Runs the worker, calling step(n) after n periods and a bit, then stops it.
    template <class Step>
    void RunWorker(int periods, Step step)
    {
        CAutoResetEvent event;
        std::thread worker([&] {
            AuthorProgress(event, CJobFolders::VideoTsFolderOf(temp), MovieListMegabytes(&list), *sink);
        });
        const auto start = std::chrono::steady_clock::now();
        for (int n = 1; n <= periods; ++n) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(3000 * n + 1000));
            step(n);
        }
        event.Set();
        worker.join();
    }
    std::vector<int> Percents()
    {
        std::vector<int> out;
        for (const Report& r : sink->Reports()) {
            EXPECT_EQ(r.text, "Create DVD structure...");
            EXPECT_FALSE(r.onMainThread);
            out.push_back(r.percent);
        }
        return out;
    }
    void Grow(double mib)
    {
        fs::create_directories(temp + "/VIDEO_TS/sub");
        const std::string f = temp + "/VIDEO_TS/sub/VTS_01_1.VOB";
        { std::ofstream(f, std::ios::app).close(); }
        fs::resize_file(f, (std::uintmax_t)(mib * 1048576));
    }
};

TEST_F(AuthorProgressTest, ReportsGrowthUntilTheOutputPassesTheInput)
{
    for (int i = 0; i < 2; ++i) {
        const std::string path = env.Root() + "/m" + std::to_string(i) + ".mpg";
        WriteWholeFile(path, "");
        fs::resize_file(path, 1048576); // 2 MiB in all
        list.rows.push_back(new CMovieInfo);
        list.rows.back()->m_strPath = path;
    }
    list.rows.push_back(new CMovieInfo);
    list.rows.back()->m_strPath = env.Root() + "/not-there.mpg";
    Grow(1);
    RunWorker(3, [&](int n) {
        if (n == 1)
            Grow(5);
    });
    // 0 at the start, 1 of 2 MiB, 5 of 2 MiB, then no more measuring.
    EXPECT_EQ(Percents(), (std::vector<int>{0, 50, 250}));
}

TEST_F(AuthorProgressTest, WithoutInputSizeTheEstimateIsZero)
{
    Grow(1);
    RunWorker(2, [](int) {});
    EXPECT_EQ(Percents(), (std::vector<int>{0, 0}));
}

} // namespace

// Several titles converted at once on the job's encoders, against the same movies converted
// one at a time: the same copies, the reports of one title after the other, and a failure
// ends the job at the title where it stands in the list.
class SharedEncodersTest : public AuthoringRunTest {
protected:
    void SetUp() override
    {
        AuthoringRunTest::SetUp();
        m_hadEncoders = getenv("OMBREL_CONVERSION_ENCODERS") != nullptr;
        if (m_hadEncoders)
            m_oldEncoders = getenv("OMBREL_CONVERSION_ENCODERS");
        // Four encoders: three titles at once, whatever the machine's cores.
        setenv("OMBREL_CONVERSION_ENCODERS", "4", 1);
    }
    void TearDown() override
    {
        if (m_hadEncoders)
            setenv("OMBREL_CONVERSION_ENCODERS", m_oldEncoders.c_str(), 1);
        else
            unsetenv("OMBREL_CONVERSION_ENCODERS");
        AuthoringRunTest::TearDown();
    }

    // Busy movies of several stretches each, unlike one another.
    static std::string Movie(const std::string& name, int seconds, const char* pattern)
    {
        const std::string folder = SharedMovieFolder("shared-encoders");
        const std::string path = folder + "/" + name;
        fs::create_directories(folder);
        if (!fs::exists(path))
            EXPECT_TRUE(MakeMovie(std::string("-f lavfi -i ") + pattern + "=size=640x480:rate=25 -f lavfi -i "
                                  "sine=sample_rate=48000 -ac 2 -t " + std::to_string(seconds) +
                                  " -vf noise=alls=12:allf=t -c:v mpeg4 -q:v 3 -c:a mp2",
                                  path + ".tmp.avi") &&
                        rename((path + ".tmp.avi").c_str(), path.c_str()) == 0);
        return path;
    }

    // The reports that name one of the titles' files, as the title's place in names.
    std::vector<std::pair<std::size_t, Report>> TitleReports(const std::vector<std::string>& names)
    {
        std::vector<std::pair<std::size_t, Report>> found;
        for (const Report& r : sink->Reports())
            for (std::size_t i = 0; i < names.size(); ++i)
                if (r.text.find(names[i]) != std::string::npos)
                    found.emplace_back(i, r);
        return found;
    }

    // Each copy is the one the movie gets when it is converted alone.
    void ExpectTheCopiesOfTitlesConvertedAlone(const std::vector<std::string>& sources,
                                               const std::vector<std::string>& names)
    {
        DvdConversionOptions alone;
        alone.frame = builder->m_titleSet.wide ? DvdFrameShape::Wide : DvdFrameShape::Narrow;
        alone.traceFolder = env.Root();
        for (std::size_t i = 0; i < sources.size(); ++i) {
            SCOPED_TRACE(names[i]);
            std::string target = env.Root() + "/alone-" + names[i] + ".mpg";
            ASSERT_TRUE(ConvertToDvdMpeg(nullptr, sources[i], target, alone));
            const std::string copy = builder->m_titles[i]->GetVobFile();
            ASSERT_NE(copy, sources[i]);
            EXPECT_TRUE(ReadWholeFile(copy) == ReadWholeFile(target)) << copy;
            EXPECT_FALSE(fs::exists(copy + ".part"));
        }
    }

    bool m_hadEncoders = false;
    std::string m_oldEncoders;
};

TEST_F(SharedEncodersTest, TitlesConvertedAtOnceGiveTheCopiesAndReportsOfOneAfterTheOther)
{
    const std::vector<std::string> names = {"first.avi", "second.avi", "third.avi", "fourth.avi"};
    const std::vector<std::string> sources = {Movie(names[0], 5, "testsrc2"), Movie(names[1], 2, "testsrc"),
                                              Movie(names[2], 6, "smptebars"), Movie(names[3], 4, "rgbtestsrc")};
    for (const std::string& source : sources)
        AddTitle(source);
    AddReadyTitle("ready.mpg");
    ASSERT_TRUE(RunJob()) << ::testing::PrintToString(sink->Reports());

    ExpectTheCopiesOfTitlesConvertedAlone(sources, names);

    // The progress bar counts one title after the other: once a title has reported, none
    // before it does, and a title's count never goes back.
    const auto reports = TitleReports(names);
    std::vector<int> lastPercent(names.size(), 0);
    std::vector<bool> loading(names.size(), false);
    std::size_t at = 0;
    for (const auto& [title, report] : reports) {
        SCOPED_TRACE(report.text);
        EXPECT_GE(title, at);
        at = title;
        EXPECT_GE(report.percent, lastPercent[title]);
        lastPercent[title] = report.percent;
        loading[title] = loading[title] || report.text.rfind("Loading ", 0) == 0;
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_TRUE(loading[i]) << names[i];
        EXPECT_EQ(lastPercent[i], 100) << names[i];
    }
}

// Long titles converted at once, each decoded in parts, on six encoders: the titles after the
// first one keep room for the stretches they are encoding however many pictures their later
// parts have decoded, so the job ends, and every copy is the one a single decoder makes.
TEST_F(SharedEncodersTest, LongTitlesDecodedInPartsAtOnceGiveTheCopiesOfOneDecoder)
{
    setenv("OMBREL_CONVERSION_ENCODERS", "6", 1);
    setenv("OMBREL_CONVERSION_PARTS", "3", 1);
    const std::vector<std::string> names = {"long1.avi", "long2.avi", "long3.avi"};
    const std::vector<std::string> sources = {Movie(names[0], 20, "testsrc2"), Movie(names[1], 16, "smptebars"),
                                              Movie(names[2], 18, "testsrc")};
    for (const std::string& source : sources)
        AddTitle(source);
    const bool ran = RunJob();
    unsetenv("OMBREL_CONVERSION_PARTS");
    ASSERT_TRUE(ran) << ::testing::PrintToString(sink->Reports());
    EXPECT_NE(ReadWholeFile(ToolFolder() + "/mcltrace.txt").find("pictures decoded in"), std::string::npos);

    setenv("OMBREL_CONVERSION_PARTS", "1", 1);
    ExpectTheCopiesOfTitlesConvertedAlone(sources, names);
    unsetenv("OMBREL_CONVERSION_PARTS");
}

TEST_F(SharedEncodersTest, AFailedTitleEndsTheJobWhereItStandsInTheList)
{
    const std::string broken = env.Root() + "/broken.avi";
    WriteCorruptAvi(broken);
    const std::string longer = Movie("longer.avi", 8, "testsrc2");
    const std::string shorter = Movie("shorter.avi", 3, "testsrc");
    const std::string t = temp;
    struct Case {
        std::vector<std::string> titles;
        std::vector<std::string> copies; // left afterwards
        std::vector<std::string> none;   // neither a copy nor a partial one, nor a report
    };
    const Case cases[] = {
        // The broken title fails while the ones after it are converting: they stop and leave
        // nothing, and are never named.
        {{broken, longer, shorter}, {}, {"longer", "shorter"}},
        // The title before it is done first, as alone; the one after it stops.
        {{shorter, broken, longer}, {"shorter"}, {"longer"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.titles));
        builder.reset();
        sink = std::make_unique<RecordingSink>(std::this_thread::get_id());
        g_burnDlg = sink.get();
        for (const std::string& title : c.titles)
            AddTitle(title);
        EXPECT_FALSE(RunJob());
        const std::vector<Report> reports = sink->Reports();
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back(), (Report{"Fail to fix file:\n\r" + broken, 0, 1, 3, true}));
        for (const std::string& name : c.copies)
            EXPECT_TRUE(CDVDMenuBuilder::HasNavPacks(t + "/(OmbrelFixedDVD)" + name + ".mpg")) << name;
        for (const std::string& name : c.none) {
            EXPECT_FALSE(fs::exists(t + "/(OmbrelFixedDVD)" + name + ".mpg")) << name;
            EXPECT_FALSE(fs::exists(t + "/(OmbrelFixedDVD)" + name + ".mpg.part")) << name;
            for (const Report& r : reports)
                EXPECT_EQ(r.text.find(name), std::string::npos) << r.text;
        }
        EXPECT_FALSE(fs::exists(t + "/(OmbrelFixedDVD)broken.mpg"));
        for (const auto& e : fs::directory_iterator(t))
            if (e.path().filename().string().rfind("(OmbrelFixedDVD)", 0) == 0)
                fs::remove(e.path());
    }
}
