// The authoring run's own cost: the authoring job for three titles (one DVD-ready
// MPEG, one MPEG without navigation packs, one AVI) against the same steps done plainly: the
// same tool command lines through std::system and the same conversions called directly.
// Usage: bench_generate_bench [rounds] [seconds per title]   (defaults: 3 rounds, 10 s)
// Target: the job within 5% of the plain steps.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include <wx/init.h>

#include "bench/BenchRuns.h"
#include "burn/ToolFiles.h"
#include "engine/menu/DVDMenuBuilder.h"
#include "engine/conversion/MovieConversion.h"
#include "engine/movies/MovieInfo.h"
#include "engine/processes/ProcessRunner.h"
#include "engine/ProgressSink.h"
#include "engine/processes/ShellQuote.h"
#include "engine/Utilities.h"
#include "engine/authoring/AuthoringJob.h"
#include "engine/authoring/JobFolders.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock never jumps when the system time is set, so the difference of two readings is a
// true elapsed time in seconds.
double Since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Processor seconds of this process and its ended children: less shaken by other load.
double CpuSeconds()
{
    // Both totals run from the start of the process, so a caller takes one reading before and one
    // after a run and subtracts. RUSAGE_CHILDREN counts a child only once it has ended and been
    // waited for.
    double total = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage u{};
        getrusage(who, &u);
        total += u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
    }
    return total;
}

// Builds the input half of the ffmpeg arguments. The trailing space lets a caller append its
// encoder options directly: 10 seconds gives a string ending in "-t 10 ".
std::string Sources(const char* size, int seconds)
{
    return std::string("-f lavfi -i testsrc2=size=") + size +
           ":rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 -t " + std::to_string(seconds) + " ";
}

// Only exit status 0 counts as success, and a pipeline has the status of its last command.
bool System(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

// The job's preparation, not timed: builder filled, folders made, pictures drawn, tools written.
void Prepare(CDVDMenuBuilder& builder, const std::vector<CMovieInfo>& movies, const std::string& temp)
{
    // Both halves of every round share one builder, so it is emptied before the same titles are
    // added again.
    builder.RemoveAll();
    builder.LoadLayout(0);
    for (std::size_t i = 0; i < movies.size(); ++i)
        builder.AddTitle(movies[i], (int)i);
    builder.ApplyLayout(0);
    // Output of the previous half goes first, so both ways of working start from the same folder
    // state.
    DeleteFolderTree(temp + "/TEMP");
    DeleteFolderTree(temp + "/VIDEO_TS");
    DeleteFolderTree(temp + "/AUDIO_TS");
    // rfind with position 0 is a starts-with test. The prefix must match the one PlainSteps gives
    // its converted copies, or they would stay for the next half.
    for (const auto& e : fs::directory_iterator(temp))
        if (e.path().filename().string().rfind("(OmbrelFixedDVD)", 0) == 0)
            fs::remove(e.path());
    // TEMP was deleted above and has to exist again before the menu pictures are drawn into it.
    MakeDirPath(temp + "/TEMP");
    for (int kind = 1; kind <= 4; ++kind)
        builder.RenderMenuImages(kind, temp + "/TEMP/");
    CToolFiles::ExtractTools(GetToolDir(), false);
}

// The authoring job as the burn job runs it, in temp, with the tools of the tool folder.
bool AuthoringJob(CDVDMenuBuilder& builder, const std::string& temp)
{
    const CJobFolders folders(temp);
    AuthoringJobFiles files;
    // The same folder that PlainSteps puts first in PATH, so both sides run the same tools.
    files.toolFolder = GetToolDir();
    CAuthoringJob job(builder, folders, PublishedSink(), files, nullptr);
    return job.Run();
}

// The same work as the authoring job, without its runner, workers and reports.
bool PlainSteps(CDVDMenuBuilder& builder, const std::string& temp)
{
    const std::string work = temp + "/TEMP/";
    // Copied into a string because setenv may invalidate the pointer getenv returned.
    const std::string oldPath = getenv("PATH");
    // The shells started by System inherit this PATH and so find the short tool names in the tool
    // folder first.
    setenv("PATH", (GetToolDir() + ":" + oldPath).c_str(), 1);
    bool ok = true;
    for (const auto& page : builder.m_pages) {
        page->WriteSpumuxXml(work);
        // Each command reads what the one before it wrote: JPG to M2V, M2V plus silence to MPG,
        // then MPG plus the page's XML to the menu MPG. After a failure, ok stays false and no
        // further tool runs.
        ok = ok &&
             System("j2v -n 1 -I t -L 1 -f '25' -j " + ShellQuote(work + page->GetBackgroundJpgName()) +
                    " | encmpeg -f 8 -a 2 -o " + ShellQuote(work + page->GetBackgroundM2vName()) + " ") &&
             System("mpx -f 8 -o " + ShellQuote(work + page->GetBackgroundMpgName()) + " " +
                    ShellQuote(work + page->GetBackgroundM2vName()) + " " + ShellQuote(GetAppDir() + "silence.mp2")) &&
             System("smx " + ShellQuote(work + page->GetSpumuxXmlName()) + " <" +
                    ShellQuote(work + page->GetBackgroundMpgName()) + "> " + ShellQuote(work + page->GetMenuMpgName()));
    }
    for (const auto& item : builder.m_titles) {
        if (!ok)
            break;
        const std::string ext = GetExtension(item->m_strFile);
        // A title that already has navigation packs is used as it is. An AVI is always converted,
        // without being probed for packs.
        if (ext != "avi" && CDVDMenuBuilder::HasNavPacks(item->m_strFile))
            continue;
        std::string target = temp + "/(OmbrelFixedDVD)" + GetFileNamePart(item->m_strFile);
        ok = ConvertToDvdMpeg(nullptr, item->m_strFile, target);
        item->SetFixedFile(target);
    }
    // dvd.xml is written only after the loop, when the titles have their fixed files set.
    if (ok) {
        builder.WriteDvdXml(work);
        ok = System("ddas -o " + ShellQuote(temp) + " -x " + ShellQuote(work + "dvd.xml"));
    }
    // Reached after a failure too. Without it, each later round would put the tool folder in front
    // once more.
    setenv("PATH", oldPath.c_str(), 1);
    return ok;
}


} // namespace

int main(int argc, char** argv)
{
    // Declared first and so destroyed last, which keeps wxWidgets initialised for as long as the
    // builder lives.
    wxInitializer wx;
    // atoi gives 0 for text that is no number, so "abc" becomes 1. At least one round also keeps
    // the time lists non-empty for min_element below.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const int seconds = argc > 2 ? std::max(1, atoi(argv[2])) : 10;

    const std::string root = NewBenchFolder("/tmp/ombrel-generate-bench-XXXXXX");
    if (root.empty())
        return 2;
    // A subfolder of its own, so Prepare's clearing never touches the source movies in root.
    const std::string temp = root + "/dvd";
    fs::create_directories(temp);

    std::printf("generating three %d-second titles...\n", seconds);
    std::fflush(stdout);
    const std::string dvd = root + "/ready.mpg", plain = root + "/plain.mpg", avi = root + "/clip.avi";
    if (!Make(Sources("720x576", seconds) + "-target pal-dvd ", dvd) ||
        !Make(Sources("640x480", seconds) + "-c:v mpeg2video -b:v 4M -c:a mp2 -f vob ", plain) ||
        !Make(Sources("640x480", seconds) + "-c:v mpeg4 -q:v 4 -c:a mp2 -f avi ", avi)) {
        std::fprintf(stderr, "could not generate the titles\n");
        return 2;
    }
    std::vector<CMovieInfo> movies(3);
    const std::string paths[] = {dvd, plain, avi};
    for (int i = 0; i < 3; ++i) {
        movies[i].m_strPath = paths[i];
        movies[i].m_strTitle = "Title " + std::to_string(i + 1);
    }

    CDVDMenuBuilder builder;
    g_builder = &builder;
    std::vector<double> generateTimes, plainTimes;
    for (int round = 1; round <= rounds; ++round) {
        // Alternating which goes first evens out warm caches and the machine's other load.
        double g = 0, p = 0, gCpu = 0, pCpu = 0;
        bool generated = false, plainOk = false;
        for (int half = 0; half < 2; ++half) {
            // Runs before the clocks are read, so its cost is in neither time.
            Prepare(builder, movies, temp);
            const auto start = Clock::now();
            const double cpu = CpuSeconds();
            // Round 1 runs the job in half 0 (true == true); round 2 has true == false there, so
            // the plain steps go first and the job follows.
            if ((half == 0) == (round % 2 == 1)) {
                generated = AuthoringJob(builder, temp);
                g = Since(start);
                gCpu = CpuSeconds() - cpu;
            } else {
                plainOk = PlainSteps(builder, temp);
                p = Since(start);
                pCpu = CpuSeconds() - cpu;
            }
        }
        // Leaves before the times are stored, so the medians cover only rounds where both runs
        // succeeded.
        if (!generated || !plainOk) {
            std::fprintf(stderr, "round %d: a run failed (authoring job %s, plain steps %s)\n", round,
                         generated ? "ok" : "failed", plainOk ? "ok" : "failed");
            return 1;
        }
        std::printf("round %d: authoring job %.3f s (%.3f s CPU), plain steps %.3f s (%.3f s CPU), ratio %.3f\n", round,
                    g, gCpu, p, pCpu, g / p);
        std::fflush(stdout);
        generateTimes.push_back(g);
        plainTimes.push_back(p);
    }
    // The ratio is taken between two medians, not as a median of the rounds' ratios: job times 10,
    // 12, 11 against 10, 10, 12 give 11 / 10 = 1.1. The target is only printed and does not change
    // the exit code.
    const double g = Median(generateTimes), p = Median(plainTimes);
    std::printf("median: authoring job %.3f s, plain steps %.3f s, ratio %.3f (target at most 1.05)\n", g, p, g / p);
    // The two minima may come from different rounds.
    const double gMin = *std::min_element(generateTimes.begin(), generateTimes.end());
    const double pMin = *std::min_element(plainTimes.begin(), plainTimes.end());
    std::printf("fastest: authoring job %.3f s, plain steps %.3f s, ratio %.3f\n", gMin, pMin, gMin / pMin);

    // The runner's own cost per tool run, apart from the tools' work: a command that does
    // nothing, through the runner and through std::system.
    constexpr int kShortRuns = 200;
    auto start = Clock::now();
    for (int i = 0; i < kShortRuns; ++i)
        ombrel::wxShell("true");
    // Average seconds per run: 1 s for all 200 is 0.005, printed as 5.00 ms.
    const double runner = Since(start) / kShortRuns;
    start = Clock::now();
    for (int i = 0; i < kShortRuns; ++i)
        System("true");
    const double plainRun = Since(start) / kShortRuns;
    std::printf("one empty tool run: runner %.2f ms, std::system %.2f ms\n", runner * 1e3, plainRun * 1e3);

    // Only the variable's presence counts, so even an empty value keeps the files.
    if (!getenv("OMBREL_KEEP_BENCH_FILES"))
        fs::remove_all(root);
    else
        std::printf("files kept in %s\n", root.c_str());
    return 0;
}
