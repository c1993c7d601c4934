/*
 * Checks the helpers for folders, path and time texts and the trace log against real files and
 * real processes. Tests that write files first set up a TestEnv and take their paths from its root
 * and home, which is also where the trace log then lies. Several helpers change the current
 * directory of the whole process or deliberately leave it alone, so tests move to a known folder
 * before the call and compare afterwards. The log tests need a second writer: one forks, the other
 * starts this program again and steers it through marker files.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <thread>
#include <chrono>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/TraceLogHold.h"
#include "engine/Utilities.h"
#include "support/TestChild.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace {
// Gives an absolute path without a trailing slash and with links resolved, so expected paths must
// be written the same way.
std::string Cwd() { return fs::current_path().string(); }
}

TEST(Utilities, AppDirIsTheExecutablesFolderWithTrailingSlash)
{
    std::string dir = GetAppDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
    // Ties the test to the name of the test program: renaming the executable breaks this check.
    EXPECT_TRUE(fs::exists(dir + "engine_tests"));
}

TEST(Utilities, ProgramFolderIsBesideTheExecutableOrItsInstalledDataFolder)
{
    TestEnv env;
    const std::string build = env.Root() + "/build/program/";
    const std::string prefix = env.Root() + "/usr";
    for (const std::string& dir : {build, prefix + "/bin/", prefix + "/share/ombreldvd/", env.Root() + "/bare/"})
        fs::create_directories(dir);
    // An empty layout.ini is enough, because its presence alone marks a folder as holding the
    // program's data. The bin folder gets none, which sends the search on to share.
    WriteWholeFile(build + "layout.ini", "");
    WriteWholeFile(prefix + "/share/ombreldvd/layout.ini", "");
    EXPECT_EQ(ProgramFolderOf(build), build);
    EXPECT_EQ(ProgramFolderOf(prefix + "/bin/"), prefix + "/share/ombreldvd/");
    // Without data in either place the executable's own folder stands, as before.
    EXPECT_EQ(ProgramFolderOf(env.Root() + "/bare/"), env.Root() + "/bare/");
}

TEST(Utilities, PerUserFoldersFollowTheXdgVariables)
{
    TestEnv env;
    const std::string home = env.Home();
    struct Case {
        const char* value; // of the three variables; nullptr: unset
        std::string config, cache, state;
    } cases[] = {
        {nullptr, home + "/.config/OmbrelDVD/", home + "/.cache/OmbrelDVD/", home + "/.local/state/OmbrelDVD/"},
        {"", home + "/.config/OmbrelDVD/", home + "/.cache/OmbrelDVD/", home + "/.local/state/OmbrelDVD/"},
        // not absolute
        {"relative/dir", home + "/.config/OmbrelDVD/", home + "/.cache/OmbrelDVD/", home + "/.local/state/OmbrelDVD/"},
        {"/srv/user", "/srv/user/OmbrelDVD/", "/srv/user/OmbrelDVD/", "/srv/user/OmbrelDVD/"},
        {"/srv/user/", "/srv/user/OmbrelDVD/", "/srv/user/OmbrelDVD/", "/srv/user/OmbrelDVD/"},
    };
    for (const Case& c : cases) {
        // The value may be a null pointer, which can not be printed as text.
        SCOPED_TRACE(c.value ? c.value : "unset");
        // All three variables are set or removed in every round, since the values of the round
        // before are still in the environment.
        for (const char* var : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
            if (c.value)
                setenv(var, c.value, 1);
            else
                unsetenv(var);
        }
        EXPECT_EQ(GetConfigDir(), c.config);
        EXPECT_EQ(GetCacheDir(), c.cache);
        // Unlike the other folders, this one comes without a trailing slash.
        EXPECT_EQ(GetToolDir(), c.cache + "TEMP");
        EXPECT_EQ(GetStateDir(), c.state);
        EXPECT_EQ(TraceLogPath(), c.state + "ombrel_dvd_log.txt");
    }
}

TEST(Utilities, MakeUserFolderMakesParentsPrivateAndLeavesTheCurrentDirectory)
{
    TestEnv env;
    chdir(env.Root().c_str());
    const std::string target = env.Home() + "/.cache/OmbrelDVD/";
    EXPECT_TRUE(MakeUserFolder(target));
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_EQ(Cwd(), env.Root());
    // Looks at the parent made on the way, not at the target: it too must be open to its owner
    // only (0700).
    EXPECT_EQ(fs::status(env.Home() + "/.cache").permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_TRUE(MakeUserFolder(target)); // exists already
    WriteWholeFile(env.Root() + "/file", "x");
    // Something that exists at the path is good enough only if it is a folder; a plain file there,
    // or above it, is a failure.
    EXPECT_FALSE(MakeUserFolder(env.Root() + "/file"));
    EXPECT_FALSE(MakeUserFolder(env.Root() + "/file/below"));
}

TEST(Utilities, MakeDirPathCreatesParentsAndLeavesTheFolderCurrent)
{
    TestEnv env;
    const std::string target = env.Root() + "/a/b/c";
    EXPECT_EQ(MakeDirPath(target), 0);
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_EQ(Cwd(), target);
    // Moves away first, so that the directory check after the second call proves that this call
    // made the folder current again.
    chdir("/");
    // A result of -1 does not by itself mean that the folder can not be used; callers have to look
    // at the folder or the current directory to tell the cases apart.
    EXPECT_EQ(MakeDirPath(target + "/"), -1); // exists: -1, but current again
    EXPECT_EQ(Cwd(), target);
}

TEST(Utilities, MakeDirPathBelowAParentThatCannotBeMadeCreatesNothing)
{
    TestEnv env;
    chdir(env.Root().c_str());
    WriteWholeFile(env.Root() + "/file", "x");
    EXPECT_EQ(MakeDirPath(env.Root() + "/file/x/y"), -1);
    EXPECT_FALSE(fs::exists(env.Root() + "/file/x"));
    // The missing parent of a relative path is not made, and after either failure the current
    // directory is where it was.
    EXPECT_EQ(MakeDirPath("relative-leaf-without-parent/x"), -1);
    EXPECT_EQ(Cwd(), env.Root());
}

TEST(Utilities, DeleteFolderTreeRemovesEverything)
{
    TestEnv env;
    const std::string top = env.Root() + "/tree";
    fs::create_directories(top + "/x/y/z");
    WriteWholeFile(top + "/f1", "1");
    WriteWholeFile(top + "/x/y/f2", "2");
    fs::create_symlink(env.Home(), top + "/link-to-home"); // a link is removed, not followed
    // Stands outside the tree, because a tree that is the current directory is emptied but kept,
    // as the next test shows.
    chdir(env.Root().c_str());
    DeleteFolderTree(top);
    EXPECT_FALSE(fs::exists(top));
    EXPECT_TRUE(fs::is_directory(env.Home()));
}

TEST(Utilities, DeleteFolderTreeKeepsTheCurrentDirectoryEmptied)
{
    TestEnv env;
    const std::string top = env.Root() + "/cur";
    fs::create_directories(top + "/sub");
    WriteWholeFile(top + "/sub/f", "1");
    chdir(top.c_str());
    DeleteFolderTree(top);
    EXPECT_TRUE(fs::is_directory(top));
    EXPECT_TRUE(fs::is_empty(top));
}

TEST(Utilities, DeleteFolderTreeOfAMissingFolderCreatesItAndMakesItCurrent)
{
    TestEnv env;
    const std::string top = env.Root() + "/new/inner";
    // After the call the folder exists and is empty either way, so a caller can use this to get a
    // fresh working folder. Here even its parent was missing.
    DeleteFolderTree(top);
    EXPECT_TRUE(fs::is_directory(top));
    EXPECT_EQ(Cwd(), top);
}

TEST(Utilities, FormatHMS)
{
    // Fractions are cut off, not rounded: 3599.99 s stays at 00:59:59. 5025 s is 3600 + 23 * 60 +
    // 45, and the hours grow beyond two digits when needed.
    struct Case { float s; const char* text; } cases[] = {
        {0, "00:00:00"}, {59.9f, "00:00:59"}, {3599.99f, "00:59:59"},
        {3600, "01:00:00"}, {360000, "100:00:00"}, {5025, "01:23:45"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatHMS(c.s), c.text) << c.s;
}

// Each line: the time, this process's id, the text; the log's folder is made for the first.
TEST(Utilities, AppendLogWritesTimeStampedLinesOfThisProcess)
{
    TestEnv env;
    EXPECT_EQ(TraceLogPath(), env.StateDir() + "ombrel_dvd_log.txt");
    // Makes sure the log's folder is really missing, otherwise the first line would not show that
    // it gets made.
    ASSERT_FALSE(FileExists(env.Home() + "/.local"));
    AppendLog("Start");
    AppendLog(std::string(20000, 'x'));
    std::string log = ReadWholeFile(TraceLogPath());
    const std::string pid = std::to_string(getpid());
    std::smatch m;
    // The hour is padded with a space, not a zero, so the time always takes eight characters.
    ASSERT_TRUE(std::regex_search(log, m, std::regex("^[ 12][0-9]:[0-5][0-9]:[0-5][0-9]  \\[" + pid + "\\] Start\n")))
        << log.substr(0, 40);
    std::string second = log.substr(m.length());
    // A long line is cut to 10239 bytes, its line end included. With the process id 1234, 17
    // characters go before the text and 1 after it, which leaves 10221 of the 20000.
    EXPECT_EQ(second.size(), 10239u);
    EXPECT_EQ(second.back(), '\n');
    // Eight characters of time and two spaces put the bracket at position 10.
    EXPECT_EQ(second.find("[" + pid + "] xxx"), 10u);
    AppendLog("dropped", env.Root() + "/no/such/dir/log.txt"); // no crash, nothing written
    EXPECT_FALSE(FileExists(env.Root() + "/no"));
}

// Two processes writing at once: every line whole, each with the id of its writer.
TEST(Utilities, TraceLinesOfTwoProcessesAreToldApart)
{
    TestEnv env;
    constexpr int kLines = 2000;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (int i = 0; i < kLines; ++i)
            AppendLog("child line " + std::to_string(i) + std::string(200, 'c'));
        // Ends the child at once. Otherwise it would run on into the checks below and destroy its
        // copy of the environment, whose folder the parent still uses.
        _exit(0);
    }
    for (int i = 0; i < kLines; ++i)
        AppendLog("parent line " + std::to_string(i) + std::string(200, 'p'));
    int status = 0;
    // The log is read only after the child has ended, so all of its lines are in it.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::istringstream log(ReadWholeFile(TraceLogPath()));
    // The tail must be 200 of one letter up to the end of the line, so a line cut short or mixed
    // with another does not match.
    const std::regex line("[ 12][0-9]:[0-5][0-9]:[0-5][0-9]  \\[([0-9]+)\\] (child|parent) line ([0-9]+)(c{200}|p{200})");
    std::map<std::string, int> next; // writer -> number of its next line
    std::string text;
    int lines = 0;
    while (std::getline(log, text)) {
        ++lines;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(text, m, line)) << text;
        const std::string writer = m[2];
        EXPECT_EQ(m[1], std::to_string(writer == "child" ? child : getpid())) << text;
        EXPECT_EQ(m[4].str()[0], writer[0]) << text;
        // A new writer's counter starts at 0, so each writer's lines must come in order without a
        // gap; lines of the two may alternate freely.
        EXPECT_EQ(std::stoi(m[3]), next[writer]++) << text;
    }
    EXPECT_EQ(lines, 2 * kLines);
}

// The trace log is started afresh, and no other program is said to run, only while no other
// running program holds it. The other program is a process of its own (this test program
// again) that writes a line, holds the log until it is told to end, and ends.
TEST(Utilities, TraceLogStartsAfreshOnlyWhenNoOtherProgramHoldsIt)
{
    // Taken only in the second process. It has to come before the TestEnv, which would give that
    // process a log of its own instead of the shared one.
    if (const char* own = getenv("OMBREL_TRACE_HOLDER")) {
        AppendLog("the other program's line");
        // Written after the log line, so whoever sees this file knows that the log is already
        // held.
        WriteWholeFile(std::string(own) + "/holding", "");
        // Waits at most 1200 * 50 ms, or 60 seconds, so the process does not stay behind if the
        // test that started it fails.
        for (int i = 0; i < 1200 && !FileExists(std::string(own) + "/end"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return;
    }
    TestEnv env;
    const std::string dir = env.Root() + "/holder";
    fs::create_directories(dir);
    AppendLog("this program's line");
    // This program has written to the log itself by now, and its own hold does not count as
    // another's.
    EXPECT_EQ(OtherProgramsHoldTraceLog(), OtherPrograms::None);
    {
        TestChild other("OMBREL_TRACE_HOLDER", dir, dir + "/output.txt");
        ASSERT_TRUE(other.WaitForFile(dir + "/holding", 60)) << ReadWholeFile(dir + "/output.txt");
        // Asked as often as a job may: the answer stays, and this program's hold with it.
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(OtherProgramsHoldTraceLog(), OtherPrograms::Running);
        const std::string held = ReadWholeFile(TraceLogPath());
        EXPECT_FALSE(StartTraceLogAfresh());
        EXPECT_EQ(ReadWholeFile(TraceLogPath()), held);
        AppendLog("after the other's");
        // The log must still begin with the old text: the new line was added and nothing was cut.
        EXPECT_EQ(ReadWholeFile(TraceLogPath()).rfind(held, 0), 0u);
        WriteWholeFile(dir + "/end", "");
        // The hold ends with the process, so its end is awaited before the log is expected to be
        // free.
        ASSERT_TRUE(other.Exited(60));
    }
    EXPECT_EQ(OtherProgramsHoldTraceLog(), OtherPrograms::None);
    EXPECT_TRUE(StartTraceLogAfresh());
    EXPECT_EQ(ReadWholeFile(TraceLogPath()), "");
    AppendLog("afresh");
    EXPECT_NE(ReadWholeFile(TraceLogPath()).find("afresh\n"), std::string::npos);

    // A log removed and made again by someone else is held anew, and emptied.
    fs::remove(TraceLogPath());
    WriteWholeFile(TraceLogPath(), "a new file\n");
    EXPECT_TRUE(StartTraceLogAfresh());
    EXPECT_EQ(ReadWholeFile(TraceLogPath()), "");

    // A link in the log's place is not followed: what it points at stays as it was.
    const std::string users = env.Root() + "/the user's notes.txt";
    WriteWholeFile(users, "keep me\n");
    fs::remove(TraceLogPath());
    fs::create_symlink(users, TraceLogPath());
    EXPECT_FALSE(StartTraceLogAfresh());
    EXPECT_EQ(ReadWholeFile(users), "keep me\n");
}

TEST(Utilities, PathTexts)
{
    EXPECT_EQ(GetFileNamePart("/movies/clip.mpg"), "clip.mpg");
    EXPECT_EQ(GetFileNamePart("clip.mpg"), "clip.mpg");
    EXPECT_EQ(GetExtension("/movies/clip"), "");
    EXPECT_EQ(GetExtension("a.b.MPG"), "MPG");
    // The text after the last dot is taken without regard to slashes, so a dot in a folder's name
    // misleads it. Pass a file name alone where that can happen.
    EXPECT_EQ(GetExtension("/my.dir/file"), "dir/file");
    // Without a dot this one gives back the whole text, where GetExtension gives an empty one; the
    // two can not be swapped.
    EXPECT_EQ(GetSuffixAfterDot("clip"), "clip");
    EXPECT_EQ(GetSuffixAfterDot("clip.avi"), "avi");
}

TEST(Utilities, PumpMessagesWithoutAnEventLoopDoesNothing)
{
    PumpMessages();
    // Getting here without a crash or a hang is the whole check.
    SUCCEED();
}
