#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <unistd.h>

#include "engine/Utilities.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace {
std::string Cwd() { return fs::current_path().string(); }
}

TEST(Utilities, AppDirIsTheExecutablesFolderWithTrailingSlash)
{
    std::string dir = GetAppDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
    EXPECT_TRUE(fs::exists(dir + "engine_tests"));
}

TEST(Utilities, MakeDirPathCreatesParentsAndLeavesTheFolderCurrent)
{
    TestEnv env;
    const std::string target = env.Root() + "/a/b/c";
    EXPECT_EQ(MakeDirPath(target), 0);
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_EQ(Cwd(), target);
    chdir("/");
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
    DeleteFolderTree(top);
    EXPECT_TRUE(fs::is_directory(top));
    EXPECT_EQ(Cwd(), top);
}

TEST(Utilities, FormatHMS)
{
    struct Case { float s; const char* text; } cases[] = {
        {0, "00:00:00"}, {59.9f, "00:00:59"}, {3599.99f, "00:59:59"},
        {3600, "01:00:00"}, {360000, "100:00:00"}, {5025, "01:23:45"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatHMS(c.s), c.text) << c.s;
}

TEST(Utilities, AppendLogWritesTimeStampedLines)
{
    TestEnv env;
    EXPECT_EQ(TraceLogPath(), env.Home() + "/ombrel_dvd_log.txt");
    AppendLog("Start");
    AppendLog(std::string(20000, 'x'));
    std::string log = ReadWholeFile(TraceLogPath());
    std::smatch m;
    ASSERT_TRUE(std::regex_search(log, m, std::regex("^[ 12][0-9]:[0-5][0-9]:[0-5][0-9]  Start\n")));
    std::string second = log.substr(m.length());
    EXPECT_EQ(second.size(), 10239u);
    EXPECT_EQ(second.back(), '\n');
    AppendLog("dropped", env.Root() + "/no/such/dir/log.txt"); // no crash, nothing written
}

TEST(Utilities, PathTexts)
{
    EXPECT_EQ(GetFileNamePart("/movies/clip.mpg"), "clip.mpg");
    EXPECT_EQ(GetFileNamePart("clip.mpg"), "clip.mpg");
    EXPECT_EQ(GetExtension("/movies/clip"), "");
    EXPECT_EQ(GetExtension("a.b.MPG"), "MPG");
    EXPECT_EQ(GetExtension("/my.dir/file"), "dir/file");
    EXPECT_EQ(GetSuffixAfterDot("clip"), "clip");
    EXPECT_EQ(GetSuffixAfterDot("clip.avi"), "avi");
}

TEST(Utilities, PumpMessagesWithoutAnEventLoopDoesNothing)
{
    PumpMessages();
    SUCCEED();
}
