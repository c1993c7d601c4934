// The tool files of a job: launchers that run the installed DVD programs under the names the
// authoring run uses, written before the run and removed after it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "burn/ToolFiles.h"
#include "engine/processes/ShellQuote.h"
#include "engine/Utilities.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

// The order matters: the launcher at an index runs the program at the same index of kPrograms, and
// the write pass goes through its rows in this order too.
const char* const kLaunchers[] = {"ddas", "j2v", "encmpeg", "mtx", "smx", "mpx"};
const char* const kPrograms[] = {"dvdauthor", "jpeg2yuv", "mpeg2enc", "mpgtx", "spumux", "mplex"};

// PATH for the length of a test.
class ScopedPath {
public:
    // A null value unsets PATH, which is not the same as setting it to an empty text. The change
    // holds until the end of the enclosing block, where the destructor puts the earlier state
    // back.
    explicit ScopedPath(const char* value)
    {
        // The text is copied, since setenv may overwrite or free what getenv points to. The comma
        // keeps both assignments under the if.
        if (const char* p = getenv("PATH"))
            m_old = p, m_had = true;
        if (value)
            setenv("PATH", value, 1);
        else
            unsetenv("PATH");
    }
    ~ScopedPath()
    {
        if (m_had)
            setenv("PATH", m_old.c_str(), 1);
        else
            unsetenv("PATH");
    }

private:
    std::string m_old;
    bool m_had = false;
};

// A job's tool folder; its place in the cache is the job's business (CJobToolFolder).
std::string ToolFolder(const TestEnv& env)
{
    return env.CacheDir() + "TEMP/job-test";
}

std::string CurrentDir()
{
    return fs::current_path().string();
}

bool IsExecutable(const std::string& path)
{
    // S_ISREG turns down a folder, whose execute bit would otherwise let it pass as a program.
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR);
}

// A folder of stand-ins for the six programs; each prints its name, VIDEO_FORMAT and its
// arguments one per line.
std::string MakeFakePrograms(const std::string& dir, const std::string& skip = "")
{
    fs::create_directories(dir);
    for (const char* p : kPrograms) {
        if (skip == p)
            continue;
        std::string path = dir + "/" + p;
        // The form ${VIDEO_FORMAT-unset} prints unset only when the variable does not exist, so a
        // launcher that sets it to nothing can be told apart. The brackets show where each
        // argument begins and ends: 'a b' must come out as one line [a b], not as two.
        WriteWholeFile(path, std::string("#!/bin/sh\necho ") + p +
                                 "\necho \"format=${VIDEO_FORMAT-unset}\"\nfor a in \"$@\"; do echo \"[$a]\"; done\n");
        chmod(path.c_str(), 0755);
    }
    return dir;
}

TEST(ToolFilesTest, WritePassMakesEveryLauncherAndEntersTheToolFolder)
{
    TestEnv env;
    const std::string folder = ToolFolder(env);
    ASSERT_TRUE(CToolFiles::ExtractTools(folder, false));
    // The current directory comes back with links resolved, so the expected path needs the same
    // treatment before the two are compared.
    EXPECT_EQ(CurrentDir(), fs::canonical(folder).string());
    for (const char* name : kLaunchers)
        EXPECT_TRUE(IsExecutable(folder + "/" + name)) << name;
    // The launchers run the real programs.
    EXPECT_TRUE(RunShell("./ddas -h 2>&1 | grep -qi dvdauthor") == 0);
    // A pipeline's status is that of its last command, so grep decides the result and the
    // program's own exit code has no effect. 2>&1 catches usage text printed on the error output.
    EXPECT_TRUE(RunShell("./mpx 2>&1 | grep -qi mplex") == 0);
    EXPECT_TRUE(RunShell("./smx -h 2>&1 | grep -qi spumux") == 0);
}

TEST(ToolFilesTest, LaunchersPassArgumentsAndSetThePalNormWhereNeeded)
{
    TestEnv env;
    const std::string folder = ToolFolder(env);
    // A folder whose name would run a command if the launcher quoted it naively.
    const std::string bin = MakeFakePrograms(env.Root() + "/bin 'q' $(touch pwned) \"x\"");
    {
        ScopedPath path((bin + ":/usr/bin").c_str());
        ASSERT_TRUE(CToolFiles::ExtractTools(folder, false));
    }
    struct Case {
        const char* launcher;
        const char* program;
        const char* format;
    } cases[] = {
        {"ddas", "dvdauthor", "PAL"}, {"j2v", "jpeg2yuv", "unset"}, {"encmpeg", "mpeg2enc", "unset"},
        {"mtx", "mpgtx", "unset"},    {"smx", "spumux", "PAL"},     {"mpx", "mplex", "unset"},
    };
    const std::string out = env.Root() + "/out.txt";
    for (const Case& c : cases) {
        // env -u drops an inherited VIDEO_FORMAT, so PAL can only come from the launcher itself.
        // The command starts with ./ because ExtractTools has left the process in the tool folder,
        // and the single quotes hand over $x unexpanded.
        ASSERT_EQ(RunShell("env -u VIDEO_FORMAT ./" + std::string(c.launcher) + " 'a b' '$x' > " + ShellQuote(out)),
                  0)
            << c.launcher;
        EXPECT_EQ(ReadWholeFile(out), std::string(c.program) + "\nformat=" + c.format + "\n[a b]\n[$x]\n")
            << c.launcher;
    }
    // A touch run from a badly quoted path would leave its file in the directory current at that
    // moment, which is the tool folder while a launcher runs.
    EXPECT_FALSE(FileExists(folder + "/pwned"));
    EXPECT_FALSE(FileExists(env.Root() + "/pwned"));
}

TEST(ToolFilesTest, WritePassReplacesFilesOfAnEarlierJob)
{
    TestEnv env;
    const std::string folder = ToolFolder(env);
    fs::create_directories(folder);
    WriteWholeFile(folder + "/encmpeg", "left over by an earlier job, much longer than any launcher\n");
    ASSERT_TRUE(CToolFiles::ExtractTools(folder, false));
    const std::string text = ReadWholeFile(folder + "/encmpeg");
    EXPECT_EQ(text.find("earlier job"), std::string::npos);
    EXPECT_NE(text.find("mpeg2enc"), std::string::npos);
}

TEST(ToolFilesTest, MissingProgramStopsTheWritePassAtItsRow)
{
    TestEnv env;
    const std::string folder = ToolFolder(env);
    fs::create_directories(folder);
    // This old j2v belongs to the row that fails. It has to be gone afterwards, or the job could
    // run a launcher that this pass never wrote.
    WriteWholeFile(folder + "/j2v", "#!/bin/sh\n# an earlier job's launcher\n");
    const std::string bin = MakeFakePrograms(env.Root() + "/bin", "jpeg2yuv");
    std::string cause;
    {
        ScopedPath path(bin.c_str());
        EXPECT_FALSE(CToolFiles::ExtractTools(folder, false, &cause));
    }
    EXPECT_EQ(cause, "The tool jpeg2yuv is not installed: please install the package mjpegtools");
    EXPECT_TRUE(IsExecutable(folder + "/ddas"));
    for (const char* name : {"j2v", "encmpeg", "mtx", "smx", "mpx"})
        EXPECT_FALSE(FileExists(folder + "/" + name)) << name;
    const std::string log = ReadWholeFile(TraceLogPath());
    EXPECT_NE(log.find("jpeg2yuv"), std::string::npos) << log;
    EXPECT_EQ(CurrentDir(), fs::canonical(folder).string());
}

TEST(ToolFilesTest, FileThatCannotBeReplacedStopsTheWritePass)
{
    TestEnv env;
    const std::string folder = ToolFolder(env);
    fs::create_directories(folder + "/encmpeg"); // a folder where the launcher should go
    std::string cause;
    EXPECT_FALSE(CToolFiles::ExtractTools(folder, false, &cause));
    EXPECT_EQ(cause, "Can not write the tool file " + folder + "/encmpeg: Is a directory");
    EXPECT_TRUE(IsExecutable(folder + "/ddas"));
    EXPECT_TRUE(IsExecutable(folder + "/j2v"));
    for (const char* name : {"mtx", "smx", "mpx"})
        EXPECT_FALSE(FileExists(folder + "/" + name)) << name;
    // A failed write must not leave its temporary file behind.
    for (const auto& e : fs::directory_iterator(folder))
        EXPECT_EQ(e.path().string().find(".part"), std::string::npos) << e.path();
}

TEST(ToolFilesTest, WithoutPathTheProgramsAreLookedForInUsrBin)
{
    TestEnv env;
    const std::string folder = ToolFolder(env);
    {
        ScopedPath path(nullptr);
        ASSERT_TRUE(CToolFiles::ExtractTools(folder, false));
    }
    EXPECT_NE(ReadWholeFile(folder + "/mpx").find("'/usr/bin/mplex'"), std::string::npos);
}

TEST(ToolFilesTest, DeletePassRemovesTheLaunchersAndKeepsTheFolder)
{
    TestEnv env;
    const std::string folder = ToolFolder(env);
    ASSERT_TRUE(CToolFiles::ExtractTools(folder, false));
    WriteWholeFile(folder + "/mcltrace.txt", "trace");
    // Leaving the folder first makes the check below prove that the delete pass enters it by
    // itself, since the write pass had already done so.
    ASSERT_EQ(chdir(env.Root().c_str()), 0);
    EXPECT_TRUE(CToolFiles::ExtractTools(folder, true));
    EXPECT_EQ(CurrentDir(), fs::canonical(folder).string());
    for (const char* name : kLaunchers)
        EXPECT_FALSE(FileExists(folder + "/" + name)) << name;
    EXPECT_TRUE(FileExists(folder + "/mcltrace.txt"));
    // Again, with nothing left to delete.
    EXPECT_TRUE(CToolFiles::ExtractTools(folder, true));
    EXPECT_TRUE(fs::is_directory(folder));
}

} // namespace
