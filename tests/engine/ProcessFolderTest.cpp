// A running program's own folder in the cache folder: made under a name no other process can
// take, removed with its files when the program ends, and by a later start when the program
// was killed; nothing that is not known to be such a folder of an ended program is touched.
// (The job's tool folder, a folder of this kind, has its own tests.)
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/processes/ProcessFolder.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

const char kPrefix[] = "thumbnails-";
constexpr ProcessFolderKind kKind{kPrefix, ".program", "OmbrelDVD thumbnail folder of process ", "thumbnail folder",
                                  "program"};

std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// A child process that makes its folder in parent with a file inside, tells the folder's
// path and then waits to be killed.
struct FolderOwner {
    pid_t pid = -1;
    std::string folder;

    explicit FolderOwner(const std::string& parent)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::close(fds[0]);
            CProcessFolder own(kKind);
            std::string cause;
            own.Make(parent, cause);
            const std::string path = own.Path();
            WriteWholeFile(path + "/TEMPBITMAP0000.bmp", "a thumbnail");
            (void)!::write(fds[1], path.data(), path.size());
            ::close(fds[1]);
            for (;;)
                ::pause();
        }
        ::close(fds[1]);
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
            folder.append(buffer, (std::size_t)n);
        ::close(fds[0]);
    }
    void Kill()
    {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
    ~FolderOwner()
    {
        if (pid > 0)
            Kill();
    }
};

} // namespace

TEST(ProcessFolder, MadeUnderANameOfItsOwnAndRemovedWithItsFilesAtTheEnd)
{
    TestEnv env;
    const std::string cache = env.Home() + "/.cache/OmbrelDVD";
    std::string path, cause;
    {
        CProcessFolder own(kKind);
        EXPECT_FALSE(own.IsThere());
        ASSERT_TRUE(own.Make(cache, cause)) << cause;
        path = own.Path();
        EXPECT_TRUE(own.IsThere());
        EXPECT_EQ(fs::path(path).parent_path(), fs::path(cache));
        EXPECT_EQ(fs::path(path).filename().string().size(), sizeof kPrefix - 1 + 6);
        EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_all);
        // A second program of the same user gets a folder of its own, and leaves this one.
        CProcessFolder other(kKind);
        ASSERT_TRUE(other.Make(cache, cause)) << cause;
        EXPECT_NE(other.Path(), path);
        EXPECT_TRUE(fs::is_directory(path)) << "a living program's folder stays";
        WriteWholeFile(path + "/TEMPBITMAP0003.bmp", "x");
        WriteWholeFile(env.Root() + "/outside", "the user's");
        fs::create_symlink(env.Root() + "/outside", path + "/link");
    }
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(Names(cache), std::vector<std::string>{});
    EXPECT_EQ(ReadWholeFile(env.Root() + "/outside"), "the user's");

    // Put in place of the folder while it ran, another folder is not the program's.
    {
        CProcessFolder own(kKind);
        ASSERT_TRUE(own.Make(cache, cause)) << cause;
        path = own.Path();
        fs::rename(path, env.Root() + "/moved");
        fs::create_directory(path);
        WriteWholeFile(path + "/mine", "someone else's");
        EXPECT_FALSE(own.IsThere());
    }
    EXPECT_EQ(ReadWholeFile(path + "/mine"), "someone else's");
    EXPECT_TRUE(fs::exists(env.Root() + "/moved/.program"));

    // A parent that cannot be made is named with the reason.
    WriteWholeFile(env.Root() + "/a file", "x");
    CProcessFolder none(kKind);
    EXPECT_FALSE(none.Make(env.Root() + "/a file/cache", cause));
    EXPECT_EQ(cause, "Can not make the thumbnail folder " + env.Root() + "/a file/cache: Not a directory");
    EXPECT_EQ(none.Path(), "");
}

// A later start removes the folders of killed programs, known by the record inside, whose lock
// nobody holds; it leaves a living program's folder and everything that is not such a folder.
TEST(ProcessFolder, ALaterStartRemovesWhatKilledProgramsLeftAndNothingElse)
{
    TestEnv env;
    const std::string cache = env.Home() + "/.cache/OmbrelDVD";
    FolderOwner killed(cache), living(cache), moved(cache);
    for (const FolderOwner* o : {&killed, &living, &moved})
        ASSERT_TRUE(fs::is_directory(o->folder)) << o->folder;
    killed.Kill();
    // A killed program's folder put elsewhere, and named here by a link.
    moved.Kill();
    const std::string elsewhere = env.Root() + "/elsewhere";
    fs::rename(moved.folder, elsewhere);
    fs::create_symlink(elsewhere, cache + "/thumbnails-linked");
    // Folders of the same kind of name without the program's record; another prefix's.
    fs::create_directory(cache + "/thumbnails-norec");
    WriteWholeFile(cache + "/thumbnails-norec/TEMPBITMAP0000.bmp", "not ours");
    fs::create_directory(cache + "/thumbnails-badrec");
    WriteWholeFile(cache + "/thumbnails-badrec/.program", "a record of something else\n");
    fs::create_directory(cache + "/thumbnails-linkrec");
    fs::create_symlink(elsewhere + "/.program", cache + "/thumbnails-linkrec/.program");
    // A record that is a pipe: reading it would wait for ever.
    fs::create_directory(cache + "/thumbnails-fiforec");
    ASSERT_EQ(mkfifo((cache + "/thumbnails-fiforec/.program").c_str(), 0600), 0);
    fs::create_directory(cache + "/TEMP");
    WriteWholeFile(cache + "/thumbnails-file", "a file");

    const std::vector<std::string> before = Names(cache);
    CProcessFolder::RemoveAbandoned(cache, kKind);
    std::vector<std::string> expected = before;
    expected.erase(std::find(expected.begin(), expected.end(), fs::path(killed.folder).filename()));
    EXPECT_EQ(Names(cache), expected);
    EXPECT_TRUE(fs::exists(living.folder + "/TEMPBITMAP0000.bmp"));
    EXPECT_TRUE(fs::exists(elsewhere + "/TEMPBITMAP0000.bmp"));
    EXPECT_TRUE(fs::exists(cache + "/thumbnails-norec/TEMPBITMAP0000.bmp"));
    EXPECT_TRUE(fs::exists(cache + "/thumbnails-badrec/.program"));
    EXPECT_TRUE(fs::exists(cache + "/thumbnails-linkrec/.program"));
    EXPECT_TRUE(fs::is_fifo(cache + "/thumbnails-fiforec/.program"));

    // Once the living one is killed too, the next start removes its folder.
    living.Kill();
    CProcessFolder::RemoveAbandoned(cache, kKind);
    EXPECT_FALSE(fs::exists(living.folder));
}
