// genisoimage runs under the guard of the DVD tools: a program killed while it writes an
// image (SIGKILL, or SIGTERM through its own end) leaves no genisoimage running. This test
// program, started again, plays the program; genisoimage is held mid-image by a reader that
// never reads.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "burn/BurningKit.h"
#include "burn/ImageJobRecord.h"
#include "burn/IsoImage.h"
#include "engine/processes/ProgramEnding.h"
#include "support/TestChild.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kChildVariable = "OMBREL_IMAGE_JOB";

// A tree of one file, larger than any pipe holds.
IsoImageJob BigJob(const std::string& dir)
{
    const std::string movie = dir + "/VTS_01_1.VOB";
    WriteWholeFile(movie, "");
    fs::resize_file(movie, 8 << 20);
    IsoImageJob job;
    job.dvdVideo = false; // a data disc: the file needs no DVD structure around it
    job.tree.folders.insert("VIDEO_TS");
    job.tree.files["VIDEO_TS/VTS_01_1.VOB"] = movie;
    return job;
}

// The program's part: an image written into a FIFO nobody opens (genisoimage waits in its
// open), or streamed into a pipe nobody reads (it waits once the pipe is full).
void PlayAProgramWritingAnImage(const std::string& dir, const std::string& way)
{
    InstallEndingSignals();
    const IsoImageJob job = BigJob(dir);
    CImageJobRecord record;
    if (way == "file") {
        const std::string image = dir + "/disc.iso";
        ASSERT_EQ(mkfifo(image.c_str(), 0600), 0);
        IsoImageHooks hooks;
        hooks.cancelled = [&] {
            if (!FileExists(dir + "/writing"))
                WriteWholeFile(dir + "/writing", "");
            return false;
        };
        WriteIsoImage(job, image, hooks, record, nullptr);
    } else {
        IsoImageStream stream(record);
        std::string detail;
        ASSERT_EQ(stream.Start(job, &detail), BurningKit::kOk) << detail;
        WriteWholeFile(dir + "/writing", "");
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    }
    WriteWholeFile(dir + "/returned", "");
}

pid_t ParentOf(pid_t pid)
{
    const std::string stat = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 4 >= stat.size())
        return 0;
    return (pid_t)std::atol(stat.c_str() + close + 4); // after ") S "
}

// The genisoimage processes that program started, through whatever stands between.
std::vector<pid_t> ImageToolsOf(pid_t program)
{
    std::vector<pid_t> pids;
    const std::string tool = fs::canonical(GenIsoImageProgram());
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename();
        if (!std::all_of(name.begin(), name.end(), ::isdigit))
            continue;
        std::error_code ec;
        if (fs::read_symlink(e.path() / "exe", ec) != tool)
            continue;
        const pid_t pid = (pid_t)std::stol(name);
        for (pid_t up = ParentOf(pid), n = 0; up > 1 && n < 4; up = ParentOf(up), ++n)
            if (up == program && ProcessIsAlive(pid)) {
                pids.push_back(pid);
                break;
            }
    }
    return pids;
}

TEST(ImageToolEnding, KilledProgramLeavesNoGenisoimage)
{
    if (const char* value = std::getenv(kChildVariable)) {
        const std::string text = value;
        const std::size_t bar = text.find('|');
        PlayAProgramWritingAnImage(text.substr(bar + 1), text.substr(0, bar));
        return;
    }
    if (GenIsoImageProgram().empty())
        GTEST_SKIP() << "genisoimage is not installed";
    for (const char* way : {"file", "stream"}) {
        for (int sig : {SIGKILL, SIGTERM}) {
            SCOPED_TRACE(std::string(way) + ", SIG" + sigabbrev_np(sig));
            TestEnv env;
            const std::string dir = env.Root() + "/job";
            fs::create_directories(dir);
            const std::string output = env.Root() + "/output.txt";
            TestChild child(kChildVariable, std::string(way) + "|" + dir, output);
            ASSERT_TRUE(child.WaitForFile(dir + "/writing", 60)) << ReadWholeFile(output);
            // genisoimage has started and waits mid-image.
            std::vector<pid_t> tools;
            for (int i = 0; i < 200 && tools.empty(); ++i) {
                tools = ImageToolsOf(child.Pid());
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            ASSERT_FALSE(tools.empty()) << ReadWholeFile(output);

            ASSERT_EQ(kill(child.Pid(), sig), 0);
            ASSERT_TRUE(child.Exited(60)) << ReadWholeFile(output);
            EXPECT_TRUE(WIFSIGNALED(child.Status()) && WTERMSIG(child.Status()) == sig) << ReadWholeFile(output);
            for (pid_t tool : tools)
                EXPECT_TRUE(ProcessEnds(tool, 20)) << "genisoimage " << tool << " lives on";
            // What the killed job left goes with the next image job, as its record says.
            CImageJobRecord::SweepEnded();
            EXPECT_TRUE(fs::is_empty(CImageJobRecord::Folder()));
        }
    }
}

} // namespace
