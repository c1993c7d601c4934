// The folders of a job in the temporary folder: which of them may go without a question,
// and that making them anew never reaches past them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "burn/JobFolders.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> DoubtPaths(const CJobFolders& folders)
{
    std::vector<std::string> paths;
    for (const CJobFolders::Doubt& d : folders.Doubts())
        paths.push_back(d.path + (d.keptResult ? " kept" : " foreign"));
    return paths;
}

TEST(JobFoldersTest, OnlyTheNamesOfTheProgramsOwnFilesCountAsItsOwn)
{
    struct Case {
        const char* folder;
        const char* name;
        bool own;
    } cases[] = {
        {"TEMP", "menu_background01.jpg", true},
        {"TEMP", "menu_background12.m2v", true},
        {"TEMP", "menu_background103.mpg", true},
        {"TEMP", "menu07.mpg", true},
        {"TEMP", "button_normal01.png", true},
        {"TEMP", "button_highlighted02.png", true},
        {"TEMP", "button_selected03.png", true},
        {"TEMP", "menu_mpg_spumux01.xml", true},
        {"TEMP", "dvd.xml", true},
        {"TEMP", "dvd.xml.part-1234-0", true},
        {"TEMP", "TEMPBITMAP0003.bmp", true},
        {"TEMP", "title03.mpg", true},
        {"TEMP", "thesis.txt", false},
        {"TEMP", "menu_background1.jpg", false},
        {"TEMP", "dvd.xml.bak", false},
        {"TEMP", "VTS_01_1.VOB", false},
        {"VIDEO_TS", "VIDEO_TS.IFO", true},
        {"VIDEO_TS", "VIDEO_TS.BUP", true},
        {"VIDEO_TS", "VIDEO_TS.VOB", true},
        {"VIDEO_TS", "VTS_01_0.IFO", true},
        {"VIDEO_TS", "VTS_12_3.VOB", true},
        {"VIDEO_TS", "vts_01_1.vob", false},
        {"VIDEO_TS", "thesis.txt", false},
        {"VIDEO_TS", "dvd.xml", false},
        {"AUDIO_TS", "VIDEO_TS.IFO", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CJobFolders::IsOwnFileName(c.folder, c.name), c.own) << c.folder << "/" << c.name;
}

TEST(JobFoldersTest, FoldersTheJobDidNotMakeOrThatHoldOtherFilesAreDoubted)
{
    TestEnv env;
    const std::string t = env.Root() + "/temp";
    CJobFolders folders(t);
    std::string cause;
    ASSERT_TRUE(folders.MakeUsable(cause)) << cause;
    EXPECT_TRUE(FileExists(t + "/" + CJobFolders::kRecordName));

    // Folders of the user's of the same names; an empty one holds nothing to lose.
    fs::create_directories(t + "/TEMP");
    fs::create_directories(t + "/VIDEO_TS");
    fs::create_directories(t + "/AUDIO_TS");
    // The work files' names are the program's alone, the DVD files' names every DVD's.
    WriteWholeFile(t + "/TEMP/TEMPBITMAP0000.bmp", "a thumbnail re-grabbed by the main window");
    WriteWholeFile(t + "/VIDEO_TS/VTS_01_1.VOB", "the user's movie");
    EXPECT_EQ(DoubtPaths(folders), std::vector<std::string>{t + "/VIDEO_TS foreign"});
    WriteWholeFile(t + "/TEMP/thesis.txt", "mine");
    EXPECT_EQ(DoubtPaths(folders), (std::vector<std::string>{t + "/TEMP foreign", t + "/VIDEO_TS foreign"}));

    // Made by the job, with its own files only: nothing to ask.
    ASSERT_TRUE(folders.MakeFresh(cause)) << cause;
    EXPECT_FALSE(FileExists(t + "/VIDEO_TS/VTS_01_1.VOB"));
    WriteWholeFile(t + "/TEMP/menu01.mpg", "menu");
    WriteWholeFile(t + "/TEMP/dvd.xml", "xml");
    WriteWholeFile(t + "/VIDEO_TS/VTS_01_1.VOB", "title");
    EXPECT_EQ(DoubtPaths(folders), std::vector<std::string>{});

    // A file the user put in, or a folder in it.
    WriteWholeFile(t + "/TEMP/thesis.txt", "mine");
    fs::create_directories(t + "/VIDEO_TS/extras");
    EXPECT_EQ(DoubtPaths(folders), (std::vector<std::string>{t + "/TEMP foreign", t + "/VIDEO_TS foreign"}));
    fs::remove(t + "/TEMP/thesis.txt");
    fs::remove(t + "/VIDEO_TS/extras");

    // A kept result is asked about, whatever it holds.
    folders.KeepOutput();
    EXPECT_EQ(DoubtPaths(folders), std::vector<std::string>{t + "/VIDEO_TS kept"});

    // A folder made anew under the same name is not the one the job made.
    fs::remove_all(t + "/VIDEO_TS");
    fs::create_directories(t + "/VIDEO_TS");
    WriteWholeFile(t + "/VIDEO_TS/VTS_01_1.VOB", "the user's movie");
    EXPECT_EQ(DoubtPaths(folders), std::vector<std::string>{t + "/VIDEO_TS foreign"});
}

TEST(JobFoldersTest, MakingAnewRemovesALinkButNotWhatItPointsTo)
{
    TestEnv env;
    const std::string t = env.Root() + "/temp";
    const std::string mine = env.Root() + "/my dvd";
    fs::create_directories(t);
    fs::create_directories(mine);
    WriteWholeFile(mine + "/VTS_01_1.VOB", "the user's movie");
    fs::create_directory_symlink(mine, t + "/VIDEO_TS");
    WriteWholeFile(t + "/AUDIO_TS", "a file where a folder goes");
    CJobFolders folders(t);
    EXPECT_EQ(DoubtPaths(folders), (std::vector<std::string>{t + "/AUDIO_TS foreign", t + "/VIDEO_TS foreign"}));
    std::string cause;
    ASSERT_TRUE(folders.MakeFresh(cause)) << cause;
    EXPECT_EQ(ReadWholeFile(mine + "/VTS_01_1.VOB"), "the user's movie");
    for (const char* name : {"TEMP", "AUDIO_TS", "VIDEO_TS"}) {
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(t + "/" + name))) << name;
        EXPECT_TRUE(fs::is_empty(t + "/" + name)) << name;
    }
    EXPECT_EQ(DoubtPaths(folders), std::vector<std::string>{});
}

TEST(JobFoldersTest, RemovingTakesOnlyTheJobsOwnFiles)
{
    TestEnv env;
    const std::string t = env.Root() + "/temp";
    CJobFolders folders(t);
    std::string cause;
    ASSERT_TRUE(folders.MakeUsable(cause) && folders.MakeFresh(cause)) << cause;
    WriteWholeFile(t + "/TEMP/dvd.xml", "xml");
    WriteWholeFile(t + "/VIDEO_TS/VTS_01_1.VOB", "title");
    WriteWholeFile(t + "/VIDEO_TS/notes.txt", "put there during the job");
    folders.RemoveWork();
    folders.RemoveOutput();
    EXPECT_FALSE(fs::exists(t + "/TEMP"));
    EXPECT_FALSE(fs::exists(t + "/AUDIO_TS"));
    EXPECT_FALSE(fs::exists(t + "/VIDEO_TS/VTS_01_1.VOB"));
    EXPECT_EQ(ReadWholeFile(t + "/VIDEO_TS/notes.txt"), "put there during the job");

    // A folder of the user's is left alone.
    fs::create_directories(t + "/TEMP");
    WriteWholeFile(t + "/TEMP/dvd.xml", "the user's");
    folders.RemoveWork();
    EXPECT_EQ(ReadWholeFile(t + "/TEMP/dvd.xml"), "the user's");
}

TEST(JobFoldersTest, ATemporaryFolderThatCannotBeMadeIsNamedWithTheReason)
{
    TestEnv env;
    const std::string file = env.Root() + "/plain file";
    WriteWholeFile(file, "x");
    struct Case {
        std::string folder;
        std::string cause;
    } cases[] = {
        {file, "Can not create the temporary folder " + file + ": Not a directory"},
        {file + "/dvd", "Can not create the temporary folder " + file + "/dvd: Not a directory"},
        {"/proc/self/dvd", "Can not create the temporary folder /proc/self/dvd: "},
    };
    for (const Case& c : cases) {
        CJobFolders folders(c.folder);
        std::string cause;
        EXPECT_FALSE(folders.MakeUsable(cause)) << c.folder;
        EXPECT_EQ(cause.substr(0, c.cause.size()), c.cause);
        EXPECT_NE(cause.back(), ' ') << "a reason follows: " << cause;
    }
    // A missing folder and its parents are made.
    CJobFolders fresh(env.Root() + "/a/b/dvd");
    std::string cause;
    EXPECT_TRUE(fresh.MakeUsable(cause)) << cause;
    EXPECT_TRUE(fs::is_directory(env.Root() + "/a/b/dvd"));
}

} // namespace
