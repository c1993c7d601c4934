// Each job's own tool folder in the cache: apart from every other job's, gone at the job's
// end, and gone at the next start once the program that made it has ended.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "burn/JobToolFolder.h"
#include "burn/ToolFiles.h"
#include "engine/processes/ProgramEnding.h"
#include "engine/Utilities.h"
#include "support/TestEnv.h"
#include "support/ThisTestProgram.h"

namespace fs = std::filesystem;

namespace {

const char* const kLaunchers[] = {"ddas", "j2v", "encmpeg", "mtx", "smx", "mpx"};

bool HasLaunchers(const std::string& folder)
{
    for (const char* name : kLaunchers)
        if (access((folder + "/" + name).c_str(), X_OK) != 0)
            return false;
    return true;
}

TEST(JobToolFolderTest, EachJobHasAFolderOfItsOwnThatGoesAtItsEnd)
{
    TestEnv env;
    CJobToolFolder first, second;
    std::string cause;
    ASSERT_TRUE(first.Make(cause)) << cause;
    ASSERT_TRUE(second.Make(cause)) << cause;
    EXPECT_NE(first.Path(), second.Path());
    EXPECT_EQ(fs::path(first.Path()).parent_path(), fs::path(GetToolDir()));
    EXPECT_EQ(fs::status(first.Path()).permissions() & fs::perms::all, fs::perms::owner_all);
    ASSERT_TRUE(CToolFiles::ExtractTools(first.Path(), false));
    ASSERT_TRUE(CToolFiles::ExtractTools(second.Path(), false));
    WriteWholeFile(second.Path() + "/mcltrace.txt", "trace");
    ASSERT_EQ(chdir(env.Root().c_str()), 0);

    // One job's end leaves the other's tools where they are.
    const std::string gone = second.Path();
    second.Remove();
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_TRUE(HasLaunchers(first.Path()));
    // A job that runs is never taken for an ended one.
    CJobToolFolder::RemoveAbandoned();
    EXPECT_TRUE(HasLaunchers(first.Path()));
    first.Remove();
    EXPECT_TRUE(fs::is_empty(GetToolDir()));
}

// A program (this test program, started again) makes its job's tool folder and is killed.
TEST(JobToolFolderTest, AFolderOfAProgramThatEndedGoesAtTheNextStart)
{
    if (const char* out = std::getenv("OMBREL_TOOL_FOLDER_OUT")) {
        CJobToolFolder tools;
        std::string cause;
        if (tools.Make(cause) && CToolFiles::ExtractTools(tools.Path(), false)) {
            WriteWholeFile(std::string(out) + ".part", tools.Path());
            fs::rename(std::string(out) + ".part", out);
        }
        for (;;)
            pause(); // until killed
    }
    TestEnv env;
    // Folders of those names that the program did not make stay.
    fs::create_directories(GetToolDir() + "/job-notes");
    WriteWholeFile(GetToolDir() + "/job-notes/.job", "my notes");
    fs::create_directories(GetToolDir() + "/job-empty");

    const std::string out = env.Root() + "/folder of the other program";
    const pid_t other = StartThisTest("JobToolFolderTest.AFolderOfAProgramThatEndedGoesAtTheNextStart",
                                      {"OMBREL_TOOL_FOLDER_OUT=" + out}, env.Root() + "/output.txt");
    ASSERT_GT(other, 0);
    int status = 0;
    bool ended = false;
    const bool made = WaitForFileOf(other, out, 120, &status, &ended);
    if (!made) {
        kill(other, SIGKILL);
        waitpid(other, &status, 0);
    }
    ASSERT_TRUE(made) << ReadWholeFile(env.Root() + "/output.txt");
    const std::string othersFolder = ReadWholeFile(out);

    std::string cause;
    {
        CJobToolFolder next; // while the other program lives
        ASSERT_TRUE(next.Make(cause)) << cause;
        EXPECT_TRUE(HasLaunchers(othersFolder));
    }
    ASSERT_EQ(kill(other, SIGKILL), 0);
    ASSERT_EQ(waitpid(other, &status, 0), other);
    EXPECT_TRUE(HasLaunchers(othersFolder)); // nobody has looked yet
    {
        CJobToolFolder next;
        ASSERT_TRUE(next.Make(cause)) << cause;
        EXPECT_FALSE(fs::exists(othersFolder));
    }
    EXPECT_EQ(ReadWholeFile(GetToolDir() + "/job-notes/.job"), "my notes");
    EXPECT_TRUE(fs::is_directory(GetToolDir() + "/job-empty"));
}

// A program ended by SIGTERM, SIGINT or SIGHUP while its job's tools are in place (the tool
// folder its current directory, as during a job) takes the folder along in its own ending,
// before any later start looks.
TEST(JobToolFolderTest, AProgramEndedByASignalTakesItsToolFolderAlong)
{
    if (const char* out = std::getenv("OMBREL_ENDING_TOOL_FOLDER_OUT")) {
        InstallEndingSignals();
        CJobToolFolder tools;
        std::string cause;
        if (tools.Make(cause) && CToolFiles::ExtractTools(tools.Path(), false)) {
            WriteWholeFile(tools.Path() + "/mcltrace.txt", "trace");
            WriteWholeFile(std::string(out) + ".part", tools.Path());
            fs::rename(std::string(out) + ".part", out);
        }
        for (;;)
            pause(); // until the signal ends the program
    }
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sigabbrev_np(sig));
        TestEnv env;
        const std::string out = env.Root() + "/folder of the other program";
        const pid_t other = StartThisTest("JobToolFolderTest.AProgramEndedByASignalTakesItsToolFolderAlong",
                                          {"OMBREL_ENDING_TOOL_FOLDER_OUT=" + out}, env.Root() + "/output.txt");
        ASSERT_GT(other, 0);
        int status = 0;
        bool ended = false;
        const bool made = WaitForFileOf(other, out, 120, &status, &ended);
        if (!made && !ended) {
            kill(other, SIGKILL);
            waitpid(other, &status, 0);
        }
        ASSERT_TRUE(made) << ReadWholeFile(env.Root() + "/output.txt");
        const std::string othersFolder = ReadWholeFile(out);
        ASSERT_TRUE(HasLaunchers(othersFolder));
        ASSERT_EQ(kill(other, sig), 0);
        ASSERT_EQ(waitpid(other, &status, 0), other);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << ReadWholeFile(env.Root() + "/output.txt");
        EXPECT_FALSE(fs::exists(othersFolder));
        EXPECT_TRUE(fs::is_empty(GetToolDir()));
    }
}

} // namespace
