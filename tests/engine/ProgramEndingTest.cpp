// The program's end on SIGTERM, SIGINT and SIGHUP: this test program, started again, plays a
// program in the middle of a job (a DVD tool running, a conversion writing its copy) and is
// sent the signal from outside.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <Magick++.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/menu/DVDMenuBuilder.h"
#include "engine/conversion/ConversionVideo.h"
#include "engine/conversion/MovieConversion.h"
#include "engine/pictures/PictureFile.h"
#include "engine/processes/ProcessRunner.h"
#include "engine/processes/ProgramEnding.h"
#include "engine/ProgressSink.h"
#include "engine/files/SafeFile.h"
#include "engine/Utilities.h"
#include "support/MachineLoad.h"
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

// Says once, in a file, that its title has begun to convert, and never holds it up.
class BeganSink : public CProgressSink {
public:
    explicit BeganSink(std::string marker) : m_marker(std::move(marker)) {}
    void Report(const std::string& text, int, int, int) override
    {
        if (text.rfind("Converting ", 0) != 0 || m_said.exchange(true))
            return;
        WriteWholeFile(m_marker + ".part", text);
        fs::rename(m_marker + ".part", m_marker);
    }

private:
    std::string m_marker;
    std::atomic<bool> m_said{false};
};

constexpr int kTitlesAtOnce = 3;

// The program's part: three titles of a job converting at once on the job's encoders.
void ConvertThreeTitlesAtOnce(const std::string& dir, const std::string& movie)
{
    InstallEndingSignals();
    ASSERT_EQ(chdir(dir.c_str()), 0);
    DvdConversionOptions options;
    options.encoders = NewConversionEncoders();
    options.traceFolder = dir;
    std::vector<std::thread> titles;
    for (int i = 0; i < kTitlesAtOnce; ++i)
        titles.emplace_back([&, i] {
            BeganSink sink(dir + "/began-" + std::to_string(i));
            std::string target = dir + "/(OmbrelFixedDVD)title" + std::to_string(i) + ".mpg";
            ConvertToDvdMpeg(&sink, movie, target, options);
        });
    for (std::thread& t : titles)
        t.join();
    WriteWholeFile(dir + "/returned", "the conversions ended before the signal came");
}

std::vector<std::string> PartialFilesIn(const std::string& dir)
{
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().extension() == ".part")
            found.push_back(e.path().filename().string());
    return found;
}

// Whatever the conversions' threads hold when the signal comes (the encoders' lock, a picture
// being handed over, the copy being written), the program ends within seconds, by that
// signal, and takes every partial copy along; on a busy machine too.
TEST(ProgramEnding, EverySignalWhileThreeTitlesConvertEndsSoonWithoutPartialCopies)
{
    if (const char* dir = std::getenv(kChildVariable)) {
        ConvertThreeTitlesAtOnce(dir, std::getenv("OMBREL_ENDING_MOVIE"));
        return;
    }
    const std::string movie = LongTestAvi();
    ASSERT_FALSE(movie.empty());
    setenv("OMBREL_ENDING_MOVIE", movie.c_str(), 1);
    TestEnv env;
    const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
    MachineLoad load((int)cores);
    std::mt19937 random(std::random_device{}());
    constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
    // Three programs at a time, each sent its signal at a moment of its own.
    constexpr int kRounds = 4, kPrograms = 3;
    struct Ending {
        std::string dir, output;
        int sig = 0;
        int delayMs = 0;
        std::unique_ptr<TestChild> program;
        bool began = false, convertedFirst = false, ended = false;
        int endMs = 0;
    };
    int longestMs = 0;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<Ending> endings(kPrograms);
        for (int p = 0; p < kPrograms; ++p) {
            Ending& e = endings[p];
            e.dir = env.Root() + "/job-" + std::to_string(round) + "-" + std::to_string(p);
            e.output = e.dir + ".txt";
            e.sig = kSignals[(round * kPrograms + p) % 3];
            e.delayMs = (int)(random() % 1500);
            fs::create_directories(e.dir);
            e.program = std::make_unique<TestChild>(kChildVariable, e.dir, e.output);
            ASSERT_GT(e.program->Pid(), 0);
        }
        std::vector<std::thread> senders;
        for (Ending& e : endings)
            senders.emplace_back([&e] {
                for (int i = 0; i < kTitlesAtOnce; ++i)
                    if (!e.program->WaitForFile(e.dir + "/began-" + std::to_string(i), 120))
                        return;
                e.began = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(e.delayMs));
                e.convertedFirst = FileExists(e.dir + "/returned");
                kill(e.program->Pid(), e.sig);
                const auto sent = std::chrono::steady_clock::now();
                // A hang, not a speed: the end takes well under a second when nothing waits.
                e.ended = e.program->Exited(10);
                e.endMs = (int)std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - sent).count();
            });
        for (std::thread& t : senders)
            t.join();
        for (Ending& e : endings) {
            SCOPED_TRACE(std::string("SIG") + sigabbrev_np(e.sig) + " " + std::to_string(e.delayMs) +
                         " ms after the third title began, to " + e.dir);
            ASSERT_TRUE(e.began) << ReadWholeFile(e.output);
            ASSERT_FALSE(e.convertedFirst) << "the movie converts too fast for this test";
            ASSERT_TRUE(e.ended) << ReadWholeFile(TraceLogPath());
            EXPECT_TRUE(WIFSIGNALED(e.program->Status()) && WTERMSIG(e.program->Status()) == e.sig)
                << ReadWholeFile(e.output);
            EXPECT_EQ(PartialFilesIn(e.dir), std::vector<std::string>{});
            longestMs = std::max(longestMs, e.endMs);
        }
    }
    // The ending's own way, not its last resort, ended every one.
    const std::string log = ReadWholeFile(TraceLogPath());
    EXPECT_EQ(log.find("did not finish in time"), std::string::npos) << log;
    RecordProperty("longest-end-ms", longestMs);
}

// A clean-up that waits for ever (on a lock a blocked thread of the job holds, say) does not
// keep the program alive: it ends by the signal within seconds, its partial files gone.
TEST(ProgramEnding, AnEndingThatWaitsForEverStillEndsInTimeWithoutThePartialFiles)
{
    if (const char* dir = std::getenv(kChildVariable)) {
        InstallEndingSignals();
        const std::string d = dir;
        CPartialFile first(d + "/first.mpg.part");
        static std::mutex held;
        held.lock(); // by this thread, which never lets it go
        CEndingCleanup waits([] { std::lock_guard<std::mutex> lock(held); });
        CPartialFile second(d + "/second.mpg.part");
        WriteWholeFile(d + "/ready", "");
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    }
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sigabbrev_np(sig));
        TestEnv env;
        const std::string dir = env.Root() + "/job";
        fs::create_directories(dir);
        const std::string output = env.Root() + "/output.txt";
        TestChild child(kChildVariable, dir, output);
        ASSERT_TRUE(child.WaitForFile(dir + "/ready", 60)) << ReadWholeFile(output);
        ASSERT_TRUE(FileExists(dir + "/first.mpg.part"));
        ASSERT_EQ(kill(child.Pid(), sig), 0);
        ASSERT_TRUE(child.Exited(10)) << ReadWholeFile(TraceLogPath());
        EXPECT_TRUE(WIFSIGNALED(child.Status()) && WTERMSIG(child.Status()) == sig) << ReadWholeFile(output);
        EXPECT_FALSE(FileExists(dir + "/first.mpg.part"));
        EXPECT_FALSE(FileExists(dir + "/second.mpg.part"));
        const std::string log = ReadWholeFile(TraceLogPath());
        EXPECT_NE(log.find("The ending did not finish in time"), std::string::npos) << log;
        EXPECT_EQ(log.find("] Ended\n"), std::string::npos) << log;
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
