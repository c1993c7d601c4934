// The program's end on SIGTERM, SIGINT and SIGHUP: this test program, started again, plays a
// program in the middle of a job (a DVD tool running, a conversion writing its copy) and is
// sent the signal from outside.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <Magick++.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "engine/menu/DVDMenuBuilder.h"
#include "engine/conversion/MovieConversion.h"
#include "engine/pictures/PictureFile.h"
#include "engine/processes/ProcessRunner.h"
#include "engine/processes/ProgramEnding.h"
#include "engine/ProgressSink.h"
#include "engine/files/SafeFile.h"
#include "engine/Utilities.h"
#include "support/MovieFixtures.h"
#include "support/TestChild.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kChildVariable = "OMBREL_ENDING_JOB";

// Holds the conversion at its first count of frames for ever, once it has said so in a file.
class StoppingSink : public CProgressSink {
public:
    explicit StoppingSink(std::string marker) : m_marker(std::move(marker)) {}
    void Report(const std::string& text, int, int, int) override
    {
        if (text.rfind("Converting ", 0) != 0)
            return;
        WriteWholeFile(m_marker + ".part", text);
        fs::rename(m_marker + ".part", m_marker);
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    }

private:
    std::string m_marker;
};

// The program's part, in the child: its handlers, a picture drawn (the picture library
// starts, with its own handlers), a tool of the job running, and a conversion under way.
void PlayAProgramInTheMiddleOfAJob(const std::string& dir)
{
    InstallEndingSignals();
    Magick::Image picture(Magick::Geometry(16, 16), Magick::Color("red"));
    picture.write(dir + "/picture.jpg");
    ASSERT_EQ(chdir(dir.c_str()), 0);
    const pid_t tool = StartGuarded(
        {"/bin/sh", "-c", "echo $$ > \"$0.part\" && mv \"$0.part\" \"$0\" && exec sleep 600", dir + "/tool"});
    ASSERT_GT(tool, 0);
    std::string target = dir + "/(OmbrelFixedDVD)clip.mpg";
    StoppingSink sink(dir + "/converting");
    ConvertToDvdMpeg(&sink, TestMovies().avi, target);
    WriteWholeFile(dir + "/returned", "the conversion ended before the signal came");
}

TEST(ProgramEnding, SignalStopsTheToolsAndTakesThePartialCopyAlong)
{
    if (const char* dir = std::getenv(kChildVariable)) {
        PlayAProgramInTheMiddleOfAJob(dir);
        return;
    }
    ASSERT_FALSE(TestMovies().avi.empty()); // made once, before the children need them
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        const std::string name = std::string("SIG") + sigabbrev_np(sig);
        SCOPED_TRACE(name);
        TestEnv env;
        const std::string dir = env.Root() + "/job";
        fs::create_directories(dir);
        const std::string output = env.Root() + "/output.txt";
        TestChild child(kChildVariable, dir, output);
        ASSERT_GT(child.Pid(), 0);
        ASSERT_TRUE(child.WaitForFile(dir + "/converting", 120)) << ReadWholeFile(output);
        ASSERT_TRUE(child.WaitForFile(dir + "/tool", 30)) << ReadWholeFile(output);
        const pid_t tool = (pid_t)std::stol(ReadWholeFile(dir + "/tool"));
        const std::string target = dir + "/(OmbrelFixedDVD)clip.mpg";
        ASSERT_TRUE(FileExists(PartFileName(target)));

        ASSERT_EQ(kill(child.Pid(), sig), 0);
        ASSERT_TRUE(child.Exited(60)) << ReadWholeFile(output);
        // Ended by the signal, as it would have been without a handler of its own, and by no
        // one else's: the picture library's would have said so on the terminal.
        EXPECT_TRUE(WIFSIGNALED(child.Status()) && WTERMSIG(child.Status()) == sig) << ReadWholeFile(output);
        EXPECT_EQ(ReadWholeFile(output).find("Magick"), std::string::npos) << ReadWholeFile(output);
        EXPECT_FALSE(FileExists(dir + "/returned"));
        // The tool of the job is gone, and so is the copy that was being written.
        EXPECT_TRUE(ProcessEnds(tool, 20));
        EXPECT_FALSE(FileExists(PartFileName(target)));
        EXPECT_FALSE(FileExists(target));
        const std::string log = ReadWholeFile(TraceLogPath());
        EXPECT_NE(log.find("Ending on signal " + name), std::string::npos) << log;
    }
}

// Only the very file the step made goes: not a file of the user's put at its name, nor one
// that a link swapped in for its folder leads to, while the one made goes wherever its folder
// has moved.
TEST(ProgramEnding, PartialFileIsRemovedOnlyWhileItIsTheOneMade)
{
    if (const char* dir = std::getenv(kChildVariable)) {
        InstallEndingSignals();
        const std::string d = dir;
        CPartialFile replaced(d + "/replaced.mpg.part");
        CPartialFile moved(d + "/work/moved.mpg.part");
        ASSERT_EQ(replaced.Error(), 0);
        ASSERT_EQ(moved.Error(), 0);
        // The user's file takes the first one's name.
        fs::remove(d + "/replaced.mpg.part");
        WriteWholeFile(d + "/users.mpg", "the user's own");
        fs::rename(d + "/users.mpg", d + "/replaced.mpg.part");
        // The second one's folder moves, and a link to the user's folder takes its place.
        fs::rename(d + "/work", d + "/work moved");
        fs::create_directory_symlink(d + "/users", d + "/work");
        WriteWholeFile(d + "/ready", "");
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    }
    TestEnv env;
    const std::string dir = env.Root() + "/job";
    fs::create_directories(dir + "/users");
    fs::create_directories(dir + "/work");
    WriteWholeFile(dir + "/users/moved.mpg.part", "kept by the user");
    const std::string output = env.Root() + "/output.txt";
    TestChild child(kChildVariable, dir, output);
    ASSERT_TRUE(child.WaitForFile(dir + "/ready", 60)) << ReadWholeFile(output);
    ASSERT_EQ(kill(child.Pid(), SIGTERM), 0);
    ASSERT_TRUE(child.Exited(60)) << ReadWholeFile(output);
    EXPECT_TRUE(WIFSIGNALED(child.Status()) && WTERMSIG(child.Status()) == SIGTERM) << ReadWholeFile(output);
    EXPECT_EQ(ReadWholeFile(dir + "/replaced.mpg.part"), "the user's own");
    EXPECT_EQ(ReadWholeFile(dir + "/users/moved.mpg.part"), "kept by the user");
    EXPECT_FALSE(FileExists(dir + "/work moved/moved.mpg.part"));
}

} // namespace
