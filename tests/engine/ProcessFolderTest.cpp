// A running program's own folder in the cache folder: made under a name no other process can
// take, removed with its files when the program ends, and by a later start when the program
// was killed; nothing that is not known to be such a folder of a finished program is touched.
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

#include "engine/ProcessFolder.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

const char kPrefix[] = "thumbnails-";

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
            CProcessFolder own(parent, kPrefix);
            std::string why;
            const std::string path = own.Get(why);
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

TEST(ProcessFolder, MadeOnFirstUseAndRemovedWithItsFilesAtTheEnd)
{
    TestEnv env;
    const std::string cache = env.Home() + "/.cache/OmbrelDVD";
    std::string path;
    {
        CProcessFolder own(cache, kPrefix);
        EXPECT_FALSE(fs::exists(cache)) << "nothing is made before it is needed";
        std::string why;
        path = own.Get(why);
        ASSERT_FALSE(path.empty()) << why;
        EXPECT_EQ(fs::path(path).parent_path(), fs::path(cache));
        EXPECT_EQ(fs::path(path).filename().string().size(), sizeof kPrefix - 1 + 6);
        EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_all);
        EXPECT_EQ(own.Get(why), path);
        // A second program of the same user gets a folder of its own.
        CProcessFolder other(cache, kPrefix);
        EXPECT_NE(other.Get(why), path);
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
        CProcessFolder own(cache, kPrefix);
        std::string why;
        path = own.Get(why);
        fs::rename(path, env.Root() + "/moved");
        fs::create_directory(path);
        WriteWholeFile(path + "/mine", "someone else's");
    }
    EXPECT_EQ(ReadWholeFile(path + "/mine"), "someone else's");
    EXPECT_TRUE(fs::exists(env.Root() + "/moved/.owner"));
}

// A later start removes the folders of killed programs, known by the record inside; it
// leaves a living program's folder and everything that is not such a folder.
TEST(ProcessFolder, ALaterStartRemovesWhatKilledProgramsLeftAndNothingElse)
{
    TestEnv env;
    const std::string cache = env.Home() + "/.cache/OmbrelDVD";
    FolderOwner killed(cache), living(cache), holding(cache), moved(cache), reused(cache);
    for (const FolderOwner* o : {&killed, &living, &holding, &moved, &reused})
        ASSERT_TRUE(fs::is_directory(o->folder)) << o->folder;
    killed.Kill();
    // A killed program whose process id now names another process (this one): the start time
    // in the record tells them apart.
    reused.Kill();
    std::string record = ReadWholeFile(reused.folder + "/.owner");
    const std::size_t line = record.find('\n') + 1;
    record.replace(line, record.find(' ', line) - line, std::to_string(::getpid()));
    WriteWholeFile(reused.folder + "/.owner", record);
    // A folder that holds a folder of someone else's stays with it.
    holding.Kill();
    fs::create_directory(holding.folder + "/sub");
    // A killed program's folder put elsewhere, and named here by a link.
    moved.Kill();
    const std::string elsewhere = env.Root() + "/elsewhere";
    fs::rename(moved.folder, elsewhere);
    fs::create_symlink(elsewhere, cache + "/thumbnails-linked");
    // Folders of the same kind of name without the program's record; another prefix's.
    fs::create_directory(cache + "/thumbnails-norec");
    WriteWholeFile(cache + "/thumbnails-norec/TEMPBITMAP0000.bmp", "not ours");
    fs::create_directory(cache + "/thumbnails-badrec");
    WriteWholeFile(cache + "/thumbnails-badrec/.owner", "a record of something else\n1 2 3\n");
    fs::create_directory(cache + "/TEMP");
    WriteWholeFile(cache + "/thumbnails-file", "a file");

    const std::vector<std::string> before = Names(cache);
    { CProcessFolder next(cache, kPrefix); }
    std::vector<std::string> expected = before;
    for (const FolderOwner* gone : {&killed, &reused})
        expected.erase(std::find(expected.begin(), expected.end(), fs::path(gone->folder).filename()));
    EXPECT_EQ(Names(cache), expected);
    EXPECT_TRUE(fs::exists(living.folder + "/TEMPBITMAP0000.bmp"));
    EXPECT_TRUE(fs::is_directory(holding.folder + "/sub"));
    EXPECT_TRUE(fs::exists(elsewhere + "/TEMPBITMAP0000.bmp"));
    EXPECT_TRUE(fs::exists(cache + "/thumbnails-norec/TEMPBITMAP0000.bmp"));
    EXPECT_TRUE(fs::exists(cache + "/thumbnails-badrec/.owner"));

    // Once the living one is killed too, the next start removes its folder.
    living.Kill();
    { CProcessFolder next(cache, kPrefix); }
    EXPECT_FALSE(fs::exists(living.folder));
}
