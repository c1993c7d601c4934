// The folders of a job in the temporary folder: which of them may go without a question,
// and that making them anew never reaches past them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "engine/authoring/JobFolders.h"
#include "engine/files/FileIdentity.h"
#include "support/LoopFileSystem.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

// The names in folder, sorted.
std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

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
        {"TEMP", "TEMPBITMAP0003.bmp", false}, // thumbnails live in the cache folder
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
    // Only the record makes a folder the program's: files named like its work files may be
    // the user's, as DVD files may.
    WriteWholeFile(t + "/TEMP/dvd.xml", "the user's own");
    WriteWholeFile(t + "/VIDEO_TS/VTS_01_1.VOB", "the user's movie");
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
        EXPECT_EQ(Names(t + "/" + name), std::vector<std::string>{CJobFolders::kMarkName}) << name;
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


TEST(JobFoldersTest, OneJobAtATimeHoldsTheTemporaryFolder)
{
    TestEnv env;
    const std::string t = env.Root() + "/temp";
    auto first = std::make_unique<CJobFolders>(t);
    std::string cause;
    ASSERT_TRUE(first->MakeUsable(cause)) << cause;
    ASSERT_TRUE(first->MakeFresh(cause)) << cause;
    const std::string record = ReadWholeFile(t + "/" + CJobFolders::kRecordName);
    const auto written = fs::last_write_time(t + "/" + CJobFolders::kRecordName);

    CJobFolders second(t);
    EXPECT_FALSE(second.MakeUsable(cause));
    EXPECT_TRUE(second.Busy());
    EXPECT_EQ(cause, "Another OmbrelDVD window is making a disc in the temporary folder " + t +
                         ": wait until it has finished, or choose another temporary folder in Setting");
    EXPECT_EQ(ReadWholeFile(t + "/" + CJobFolders::kRecordName), record);
    EXPECT_EQ(fs::last_write_time(t + "/" + CJobFolders::kRecordName), written);

    // The first job has ended: the folder is free.
    first.reset();
    EXPECT_TRUE(second.MakeUsable(cause)) << cause;
    EXPECT_FALSE(second.Busy());
}

TEST(JobFoldersTest, ARecordCutShortNamesNothingAsTheProgramsOwn)
{
    TestEnv env;
    const std::string t = env.Root() + "/temp";
    const std::string recordPath = t + "/" + CJobFolders::kRecordName;
    std::string cause;
    {
        CJobFolders job(t);
        ASSERT_TRUE(job.MakeUsable(cause) && job.MakeFresh(cause)) << cause;
    }
    WriteWholeFile(t + "/TEMP/dvd.xml", "xml");
    WriteWholeFile(t + "/VIDEO_TS/VTS_01_1.VOB", "title");
    const std::string whole = ReadWholeFile(recordPath);
    ASSERT_EQ(whole.substr(whole.size() - 4), "end\n");
    std::string lines = whole.substr(whole.find('\n') + 1);
    lines.resize(lines.size() - 4);
    const std::vector<std::string> allForeign = {t + "/TEMP foreign", t + "/VIDEO_TS foreign"};
    struct Case {
        const char* name;
        std::string record;
        std::vector<std::string> doubts;
    } cases[] = {
        {"whole", whole, {}},
        {"without its end", whole.substr(0, whole.size() - 4), allForeign},
        {"cut in a line", whole.substr(0, whole.size() - 30), allForeign},
        {"empty", "", allForeign},
        // Written whole by a rename before the record was locked: read as it stands.
        {"of the earlier kind", "# Folders that OmbrelDVD made here for its jobs: folder, state, identity.\n" + lines, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteWholeFile(recordPath, c.record);
        EXPECT_EQ(DoubtPaths(CJobFolders(t)), c.doubts);
    }
}

// A partial copy of a job that was killed goes with the next job, by the record alone: the
// file the record names, as it was, never another one under its name nor a movie of the list.
TEST(JobFoldersTest, PartialCopiesGoOnlyAsTheRecordNamesThem)
{
    TestEnv env;
    const std::string t = env.Root() + "/temp";
    const std::string part = t + "/(OmbrelFixedDVD)clip.mpg.part";
    const std::string replaced = t + "/(OmbrelFixedDVD)replaced.mpg.part";
    const std::string title = t + "/(OmbrelFixedDVD)title.mpg.part";
    const std::string linked = t + "/(OmbrelFixedDVD)linked.mpg.part";
    const std::string unrecorded = t + "/(OmbrelFixedDVD)mine.mpg.part";
    const std::string usersFile = env.Root() + "/users file.mpg";
    std::string cause;
    {
        CJobFolders killed(t);
        ASSERT_TRUE(killed.MakeUsable(cause) && killed.MakeFresh(cause)) << cause;
        for (const std::string& path : {part, replaced, title, linked}) {
            WriteWholeFile(path, "half a copy");
            killed.OwnPartFile(path);
        }
        WriteWholeFile(unrecorded, "the user's");
        // Since then: another file under one name, a link to the user's file under another.
        // The file system may give the new file the old one's inode and, within one tick of
        // its clock, its birth time: made later means made once that tick is over.
        const std::string before = IdentityAt(AT_FDCWD, replaced, S_IFREG);
        for (int tries = 0; tries < 500 && IdentityAt(AT_FDCWD, replaced, S_IFREG) == before; ++tries) {
            fs::remove(replaced);
            if (tries > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            WriteWholeFile(replaced, "made later by someone else");
        }
        ASSERT_NE(IdentityAt(AT_FDCWD, replaced, S_IFREG), before);
        WriteWholeFile(usersFile, "the user's movie");
        fs::remove(linked);
        fs::create_symlink(usersFile, linked);
    } // the job ends without tidying up, as a killed one does
    CJobFolders next(t);
    ASSERT_TRUE(next.MakeUsable(cause)) << cause;
    ASSERT_TRUE(next.MakeFresh(cause, CFileSet({title}))) << cause;
    EXPECT_FALSE(fs::exists(part));
    EXPECT_EQ(ReadWholeFile(replaced), "made later by someone else");
    EXPECT_EQ(ReadWholeFile(title), "half a copy");
    EXPECT_TRUE(fs::is_symlink(linked));
    EXPECT_EQ(ReadWholeFile(usersFile), "the user's movie");
    EXPECT_EQ(ReadWholeFile(unrecorded), "the user's");
    // Once looked at, the record no longer names them.
    EXPECT_EQ(ReadWholeFile(t + "/" + CJobFolders::kRecordName).find(".part"), std::string::npos);
}

TEST(JobFoldersTest, AMovieOfTheListInAFolderTheJobEmptiesIsNamed)
{
    TestEnv env;
    const std::string t = env.Root() + "/temp";
    fs::create_directories(t + "/VIDEO_TS/extras");
    fs::create_directories(t + "/AUDIO_TS");
    fs::create_directories(env.Root() + "/movies");
    WriteWholeFile(t + "/VIDEO_TS/extras/kept.vob", "a movie");
    WriteWholeFile(env.Root() + "/movies/elsewhere.mpg", "a movie elsewhere");
    fs::create_hard_link(env.Root() + "/movies/elsewhere.mpg", t + "/AUDIO_TS/same file.mpg");
    fs::create_symlink(t + "/VIDEO_TS/extras/kept.vob", env.Root() + "/movies/link.vob");
    WriteWholeFile(env.Root() + "/movies/apart.mpg", "a movie apart");
    const std::string tail = ", a movie of the list, and the job empties ";
    struct Case {
        const char* name;
        std::string title;
        std::string cause;
    } cases[] = {
        {"in a subfolder", t + "/VIDEO_TS/extras/kept.vob",
         t + "/VIDEO_TS/extras/kept.vob is" + tail.substr(1) + t + "/VIDEO_TS"},
        {"reached through a link", env.Root() + "/movies/link.vob",
         t + "/VIDEO_TS/extras/kept.vob is" + tail.substr(1) + t + "/VIDEO_TS"},
        {"under another name", env.Root() + "/movies/elsewhere.mpg",
         t + "/AUDIO_TS/same file.mpg is" + tail.substr(1) + t + "/AUDIO_TS"},
        {"outside", env.Root() + "/movies/apart.mpg", ""},
    };
    const CJobFolders folders(t);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string cause = folders.TitleInside(CFileSet({c.title}));
        EXPECT_EQ(cause, c.cause.empty() ? "" : c.cause + ": move the movie out of the temporary folder and add it again");
    }
}

// Converted copies go with a later job whose list does not use them, by the record alone: a
// copy of a movie of its list stays, a file at a recorded copy's path that is no longer that
// copy stays, and so does every file the record never named.
TEST(JobFoldersTest, ConvertedCopiesGoWhenTheListNoLongerUsesThem)
{
    TestEnv env;
    const std::string t = env.Root() + "/temp";
    const std::string kept = env.Root() + "/kept.avi", dropped = env.Root() + "/dropped.avi",
                      changed = env.Root() + "/changed.avi";
    for (const std::string& movie : {kept, dropped, changed})
        WriteWholeFile(movie, "a movie");
    const std::string keptCopy = t + "/(OmbrelFixedDVD)kept.mpg", droppedCopy = t + "/(OmbrelFixedDVD)dropped.mpg",
                      changedCopy = t + "/(OmbrelFixedDVD)changed.mpg", unrecorded = t + "/(OmbrelFixedDVD)mine.mpg";
    std::string cause;
    {
        CJobFolders first(t);
        ASSERT_TRUE(first.MakeUsable(cause) && first.MakeFresh(cause, CFileSet({kept, dropped, changed}))) << cause;
        for (const auto& [copy, movie] : {std::pair{keptCopy, kept}, {droppedCopy, dropped}, {changedCopy, changed}}) {
            WriteWholeFile(copy, "a copy of " + movie);
            first.OwnCopy(copy, movie);
        }
        WriteWholeFile(unrecorded, "the user's");
        // Another file at a copy's place since: the file system may give it the old one's
        // inode, so the first is kept open meanwhile.
        const int held = open(changedCopy.c_str(), O_RDONLY | O_CLOEXEC);
        fs::remove(changedCopy);
        WriteWholeFile(changedCopy, "made later by someone else");
        close(held);
    }
    CJobFolders second(t);
    ASSERT_TRUE(second.MakeUsable(cause) && second.MakeFresh(cause, CFileSet({kept}))) << cause;
    EXPECT_EQ(ReadWholeFile(keptCopy), "a copy of " + kept);
    EXPECT_FALSE(fs::exists(droppedCopy));
    EXPECT_EQ(ReadWholeFile(changedCopy), "made later by someone else");
    EXPECT_EQ(ReadWholeFile(unrecorded), "the user's");
    for (const std::string& movie : {kept, dropped, changed})
        EXPECT_EQ(ReadWholeFile(movie), "a movie");
    // The copy still used stays written down for the next job; the others are no longer named.
    const std::string record = ReadWholeFile(t + "/" + CJobFolders::kRecordName);
    EXPECT_NE(record.find("(OmbrelFixedDVD)kept.mpg"), std::string::npos) << record;
    EXPECT_EQ(record.find("(OmbrelFixedDVD)changed.mpg"), std::string::npos) << record;
    EXPECT_EQ(record.find("(OmbrelFixedDVD)dropped.mpg"), std::string::npos) << record;
    ASSERT_TRUE(second.MakeFresh(cause, CFileSet())) << cause;
    EXPECT_FALSE(fs::exists(keptCopy));
}

// While it lives, the file system answers without birth times and gives every file of one
// type one inode, as one that reuses the inode of a file just removed.
struct OneInodeWithoutBirthTimes {
    explicit OneInodeWithoutBirthTimes(mode_t type)
    {
        SetFileSystemAnswerForTests([type](struct statx& answer) {
            answer.stx_mask &= ~STATX_BTIME;
            if ((answer.stx_mode & S_IFMT) == type)
                answer.stx_ino = 7;
        });
    }
    ~OneInodeWithoutBirthTimes() { SetFileSystemAnswerForTests({}); }
};

// Copies of movies the next list does not have, whose places the user has filled since with
// files of their own: on a file system that keeps no birth times and gives a file made anew
// the inode of the one removed, identity alone takes those files for the copies. Only the
// copy as it stood after its rename goes; the user's files stay, of another size or of the
// same size written later, and so does a copy an older record names by its identity alone.
// sameInodes: the file system is known to give each new file the inode of the copy removed
// just before it.
void ExpectFilesAtCopiesPlacesAreTheUsers(const std::string& t, const std::string& movies, bool sameInodes)
{
    fs::create_directories(movies);
    const std::vector<std::string> names = {"gone", "resized", "same size", "older record"};
    auto movie = [&](const std::string& name) { return movies + "/" + name + ".avi"; };
    auto copy = [&](const std::string& name) { return t + "/(OmbrelFixedDVD)" + name + ".mpg"; };
    const std::string recordPath = t + "/" + CJobFolders::kRecordName;
    std::string cause;
    {
        CJobFolders first(t);
        ASSERT_TRUE(first.MakeUsable(cause) && first.MakeFresh(cause)) << cause;
        for (const std::string& name : names) {
            WriteWholeFile(movie(name), "a movie");
            WriteWholeFile(copy(name), "the copy of " + name);
            first.OwnCopy(copy(name), movie(name));
        }
    }
    // The user's file in the copy's place, its change time once the file system's clock has
    // gone on from the copy's.
    auto replace = [&](const std::string& name, const std::string& bytes) {
        struct stat was {};
        ASSERT_EQ(lstat(copy(name).c_str(), &was), 0);
        fs::remove(copy(name));
        struct stat now {};
        for (int tries = 0; tries < 300; ++tries) {
            WriteWholeFile(copy(name), bytes);
            ASSERT_EQ(lstat(copy(name).c_str(), &now), 0);
            if (now.st_ctim.tv_sec != was.st_ctim.tv_sec || now.st_ctim.tv_nsec != was.st_ctim.tv_nsec)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_NE(std::make_pair(now.st_ctim.tv_sec, now.st_ctim.tv_nsec),
                  std::make_pair(was.st_ctim.tv_sec, was.st_ctim.tv_nsec));
        if (sameInodes) {
            EXPECT_EQ(now.st_ino, was.st_ino) << "the file system gave the user's file another inode";
        }
    };
    replace("resized", "the user's own, longer than the copy");
    const std::string sameSize = std::string("the copy of same size").replace(0, 8, "mine now");
    ASSERT_EQ(sameSize.size(), std::string("the copy of same size").size());
    replace("same size", sameSize);
    // The record as the program wrote it before copies had their change time and size.
    std::string record = ReadWholeFile(recordPath);
    const std::string stamped = "copy identity movie path changed size;";
    ASSERT_NE(record.find(stamped), std::string::npos) << record;
    record.replace(record.find(stamped), stamped.size(), "copy identity movie path;");
    const std::string olderPath = "/(OmbrelFixedDVD)older%20record.mpg";
    const std::size_t stampAt = record.find(olderPath + " ");
    ASSERT_NE(stampAt, std::string::npos) << record;
    record.erase(stampAt + olderPath.size(), record.find('\n', stampAt) - stampAt - olderPath.size());
    WriteWholeFile(recordPath, record);

    CJobFolders next(t);
    ASSERT_TRUE(next.MakeUsable(cause) && next.MakeFresh(cause, CFileSet())) << cause;
    EXPECT_FALSE(fs::exists(copy("gone")));
    EXPECT_EQ(ReadWholeFile(copy("resized")), "the user's own, longer than the copy");
    EXPECT_EQ(ReadWholeFile(copy("same size")), sameSize);
    EXPECT_EQ(ReadWholeFile(copy("older record")), "the copy of older record");
    // None of them is named any more: a later job leaves them alone too.
    record = ReadWholeFile(recordPath);
    EXPECT_EQ(record.find("(OmbrelFixedDVD)"), std::string::npos) << record;
    for (const std::string& name : names)
        EXPECT_EQ(ReadWholeFile(movie(name)), "a movie");
}

TEST(JobFoldersTest, AUsersFileAtACopysPlaceWithTheCopysInodeIsKept)
{
    TestEnv env;
    const OneInodeWithoutBirthTimes answer(S_IFREG);
    ExpectFilesAtCopiesPlacesAreTheUsers(env.Root() + "/temp", env.Root() + "/movies", false);
}

TEST(JobFoldersTest, AUsersFileAtACopysPlaceOnAFileSystemWithoutBirthTimesIsKept)
{
    TestEnv env;
    Ext2WithoutBirthTimes disk(env.Root(), 8);
    if (!disk.Ready())
        GTEST_SKIP() << disk.Why();
    ExpectFilesAtCopiesPlacesAreTheUsers(disk.Folder() + "/temp", disk.Folder() + "/movies", true);
}

// While another window may hold them in its list, copies the list does not use stay, written
// down, and are counted; a later job removes them.
TEST(JobFoldersTest, CopiesKeptForAnotherWindowGoWithALaterJob)
{
    TestEnv env;
    const std::string t = env.Root() + "/temp";
    const std::string used = env.Root() + "/used.avi", other = env.Root() + "/other.avi";
    const std::string usedCopy = t + "/(OmbrelFixedDVD)used.mpg", otherCopy = t + "/(OmbrelFixedDVD)other.mpg";
    std::string cause;
    {
        CJobFolders first(t);
        ASSERT_TRUE(first.MakeUsable(cause) && first.MakeFresh(cause)) << cause;
        for (const auto& [copy, movie] : {std::pair{usedCopy, used}, {otherCopy, other}}) {
            WriteWholeFile(movie, "a movie");
            WriteWholeFile(copy, "a copy");
            first.OwnCopy(copy, movie);
        }
    }
    {
        CJobFolders keeping(t);
        ASSERT_TRUE(keeping.MakeUsable(cause) &&
                    keeping.MakeFresh(cause, CFileSet({used}), CJobFolders::OldCopies::Keep))
            << cause;
        EXPECT_EQ(keeping.KeptCopies(), 1);
        EXPECT_TRUE(fs::exists(otherCopy));
        EXPECT_TRUE(fs::exists(usedCopy));
    }
    CJobFolders later(t);
    ASSERT_TRUE(later.MakeUsable(cause) && later.MakeFresh(cause, CFileSet({used}))) << cause;
    EXPECT_EQ(later.KeptCopies(), 0);
    EXPECT_FALSE(fs::exists(otherCopy));
    EXPECT_TRUE(fs::exists(usedCopy));
}

// A killed job's folders that the user removes and makes anew, with files of the names the
// program writes there: on a file system that keeps no birth times and gives the new folder
// the inode of the old one, identity alone would take them for the job's. The mark tells them
// apart: they are asked about, and the job's clean-up leaves them alone.
void ExpectFoldersMadeAnewAreTheUsers(const std::string& t)
{
    std::string cause;
    CJobFolders job(t);
    ASSERT_TRUE(job.MakeUsable(cause) && job.MakeFresh(cause)) << cause;
    WriteWholeFile(t + "/TEMP/dvd.xml", "xml");
    WriteWholeFile(t + "/VIDEO_TS/VTS_01_1.VOB", "title");
    EXPECT_EQ(DoubtPaths(job), std::vector<std::string>{}); // the job's own, marked
    for (const char* name : {"TEMP", "VIDEO_TS"}) {
        fs::remove_all(t + "/" + name);
        fs::create_directory(t + "/" + name);
    }
    WriteWholeFile(t + "/TEMP/dvd.xml", "the user's own");
    WriteWholeFile(t + "/VIDEO_TS/VTS_01_1.VOB", "the user's movie");
    EXPECT_EQ(DoubtPaths(job), (std::vector<std::string>{t + "/TEMP foreign", t + "/VIDEO_TS foreign"}));
    job.RemoveWork();
    job.RemoveOutput();
    EXPECT_EQ(ReadWholeFile(t + "/TEMP/dvd.xml"), "the user's own");
    EXPECT_EQ(ReadWholeFile(t + "/VIDEO_TS/VTS_01_1.VOB"), "the user's movie");
    EXPECT_EQ(DoubtPaths(CJobFolders(t)), (std::vector<std::string>{t + "/TEMP foreign", t + "/VIDEO_TS foreign"}));
}

TEST(JobFoldersTest, AFolderMadeAnewWithTheOldOnesInodeIsNotTheJobs)
{
    TestEnv env;
    const OneInodeWithoutBirthTimes answer(S_IFDIR);
    ExpectFoldersMadeAnewAreTheUsers(env.Root() + "/temp");
}

// The same on a real file system without birth times: ext2 with 128-byte inodes, in a file
// mounted through a loop device (root only).
TEST(JobFoldersTest, AFolderMadeAnewOnAFileSystemWithoutBirthTimesIsNotTheJobs)
{
    TestEnv env;
    Ext2WithoutBirthTimes disk(env.Root(), 8);
    if (!disk.Ready())
        GTEST_SKIP() << disk.Why();
    const std::string mount = disk.Folder();
    const std::string t = mount + "/temp";
    fs::create_directories(t + "/probe");
    struct statx answer {};
    ASSERT_EQ(statx(AT_FDCWD, (t + "/probe").c_str(), 0, STATX_BTIME | STATX_INO, &answer), 0);
    EXPECT_FALSE(answer.stx_mask & STATX_BTIME) << "this file system keeps birth times";
    // It gives a folder made anew the inode of the one just removed.
    const std::uint64_t before = answer.stx_ino;
    fs::remove(t + "/probe");
    fs::create_directory(t + "/probe");
    ASSERT_EQ(statx(AT_FDCWD, (t + "/probe").c_str(), 0, STATX_INO, &answer), 0);
    EXPECT_EQ(answer.stx_ino, before);
    fs::remove(t + "/probe");
    ExpectFoldersMadeAnewAreTheUsers(t);
}

} // namespace
