// A whole job's authoring run (menus, every title's conversion, dvdauthor) against a shell
// pipeline of the same tools doing the same work plainly: `ffmpeg -target pal-dvd` for each
// movie in turn, one still menu (jpeg2yuv, mpeg2enc, mplex) and dvdauthor. Two lists: six
// mixed movies (1080p H.264, PAL DV under grain, NTSC MPEG-4, 720p50 HEVC, VGA MPEG-4, PAL
// MPEG-2), six short ones, and four big ones for the memory alone (1080p H.264 with several
// reference pictures, at 25 and at 50 fps, 4K HEVC), whose decoders take the most. Each run is a child process of its own, the two in alternating
// order per round; prints wall time and peak memory (the largest process of the run) of
// both, the paired ratios ours/pipeline and their median per list.
// Then the 1080p movie alone: its conversion against decoding it and nothing more (`ffmpeg
// -threads 12 -i S -f null -`), alternated, and its copy made in parts against the copy made
// by one decoder (OMBREL_CONVERSION_PARTS=1).
// Usage: bench_job_bench [rounds] [seconds per mixed movie] [seconds per short movie]
//        (defaults: 3 rounds, 20 s, 4 s)
// Goals: the median ratio at most 0.3 for the mixed and the short list; our peak memory
// under 300 MiB for every list; the 1080p conversion below its decode-only floor (median
// ratio under 1); the copy in parts the same bytes as one decoder's.
// Needs the ffmpeg program (with libx264 and libx265) and the DVD tools.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <wx/init.h>

#include "bench/BenchRuns.h"
#include "burn/ToolFiles.h"
#include "engine/menu/DVDMenuBuilder.h"
#include "engine/movies/MovieInfo.h"
#include "engine/ProgressSink.h"
#include "engine/processes/ShellQuote.h"
#include "engine/Utilities.h"
#include "engine/authoring/AuthoringJob.h"
#include "engine/authoring/JobFolders.h"
#include "engine/conversion/MovieConversion.h"

namespace fs = std::filesystem;

namespace {

struct Movie {
    const char* file;
    std::string make; // ffmpeg arguments before the output name
};

std::vector<Movie> MixedMovies(int s)
{
    const std::string t = " -t " + std::to_string(s) + " ";
    const std::string sound = " -f lavfi -i sine=frequency=440:sample_rate=48000 ";
    return {
        {"hd.avi", "-f lavfi -i testsrc2=size=1920x1080:rate=25" + sound + t +
                       "-c:v libx264 -preset veryfast -crf 20 -c:a libmp3lame -b:a 192k"},
        {"dv.avi", "-f lavfi -i testsrc2=size=720x576:rate=25" + sound + t +
                       "-vf noise=alls=20:allf=t+u,setfield=bff -c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le -ac 2"},
        {"ntsc.avi", "-f lavfi -i testsrc2=size=720x480:rate=30000/1001" + sound + t +
                         "-vf noise=alls=8:allf=t -c:v mpeg4 -q:v 3 -c:a libmp3lame"},
        {"hevc.mkv", "-f lavfi -i testsrc2=size=1280x720:rate=50" + sound + t +
                         "-c:v libx265 -preset ultrafast -x265-params log-level=error -c:a aac"},
        {"vga.avi", "-f lavfi -i testsrc=size=640x480:rate=30" + sound + t + "-c:v mpeg4 -q:v 4 -c:a libmp3lame"},
        {"pal.mpg", "-f lavfi -i testsrc2=size=720x576:rate=25" + sound + t +
                        "-vf noise=alls=6:allf=t -c:v mpeg2video -b:v 5M -c:a mp2 -f vob"},
    };
}

std::vector<Movie> ShortMovies(int s)
{
    const std::string t = " -t " + std::to_string(s) + " ";
    const std::string sound = " -f lavfi -i sine=frequency=660:sample_rate=44100 ";
    std::vector<Movie> movies;
    const char* patterns[] = {"testsrc", "testsrc2", "smptebars", "rgbtestsrc", "mandelbrot", "life"};
    const char* names[] = {"short1.avi", "short2.avi", "short3.avi", "short4.avi", "short5.avi", "short6.avi"};
    for (int i = 0; i < 6; ++i)
        movies.push_back({names[i], std::string("-f lavfi -i ") + patterns[i] + "=size=640x480:rate=25" + sound + t +
                                        "-vf noise=alls=6:allf=t -c:v mpeg4 -q:v 3 -c:a libmp3lame"});
    return movies;
}

std::vector<Movie> BigMovies(int s)
{
    const std::string t = " -t " + std::to_string(s) + " ";
    const std::string sound = " -f lavfi -i sine=frequency=440:sample_rate=48000 ";
    const std::string h264 = " -vf noise=alls=4:allf=t -c:v libx264 -preset veryfast -refs 6 -bf 3 -c:a libmp3lame ";
    return {
        {"big1.mkv", "-f lavfi -i testsrc2=size=1920x1080:rate=25" + sound + t + h264},
        {"big2.mkv", "-f lavfi -i testsrc2=size=3840x2160:rate=25" + sound + t +
                         "-c:v libx265 -preset ultrafast -x265-params log-level=error -c:a aac"},
        {"big3.mkv", "-f lavfi -i testsrc2=size=1920x1080:rate=50" + sound + t + h264},
        {"big4.mkv", "-f lavfi -i mandelbrot=size=1920x1080:rate=25" + sound + t + h264},
    };
}

// Our job in a fresh temporary folder: the builder filled as the burn dialog fills it, the
// folders made, the menu pictures drawn and the tools written (as the job does before the
// authoring run), then the run itself.
bool OurJob(const std::vector<std::string>& paths, const std::string& temp)
{
    fs::remove_all(temp);
    fs::create_directories(temp);
    std::vector<CMovieInfo> movies(paths.size());
    CDVDMenuBuilder builder;
    g_builder = &builder;
    builder.LoadLayout(0);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        movies[i].m_strPath = paths[i];
        movies[i].m_strTitle = "Title " + std::to_string(i + 1);
        builder.AddTitle(movies[i], (int)i);
    }
    builder.ApplyLayout(0);
    CJobFolders folders(temp);
    std::string cause;
    if (!folders.MakeUsable(cause) || !folders.MakeFresh(cause)) {
        std::fprintf(stderr, "%s\n", cause.c_str());
        return false;
    }
    const std::string work = folders.WorkFolder() + "/";
    for (int kind = 1; kind <= 4; ++kind)
        builder.RenderMenuImages(kind, work);
    if (!CToolFiles::ExtractTools(GetToolDir(), false))
        return false;
    AuthoringJobFiles files;
    files.toolFolder = GetToolDir();
    CAuthoringJob job(builder, folders, PublishedSink(), files, nullptr);
    return job.Run();
}

// The same work plainly, with the installed tools.
std::string PipelineScript(const std::vector<std::string>& paths, const std::string& temp,
                           const std::string& menuPicture, const std::string& silence)
{
    const std::string q = ShellQuote(temp);
    std::string script = "set -e; rm -rf " + q + "; mkdir -p " + q + "; cd " + q + "; ";
    script += "jpeg2yuv -v 0 -n 1 -I p -f 25 -j " + ShellQuote(menuPicture) +
              " | mpeg2enc -v 0 -f 8 -o menu.m2v; mplex -v 0 -f 8 -o menu.mpg menu.m2v " + ShellQuote(silence) + "; ";
    std::string xml = "<dvdauthor dest=\"DVD\"><vmgm/><titleset><menus><pgc><vob file=\"menu.mpg\"/></pgc></menus>"
                      "<titles>";
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string out = "t" + std::to_string(i) + ".mpg";
        script += "ffmpeg -nostdin -hide_banner -loglevel error -y -i " + ShellQuote(paths[i]) +
                  " -target pal-dvd " + out + " 2>/dev/null; ";
        xml += "<pgc><vob file=\"" + out + "\"/></pgc>";
    }
    xml += "</titles></titleset></dvdauthor>";
    script += "printf '%s' " + ShellQuote(xml) + " > dvd.xml; VIDEO_FORMAT=PAL dvdauthor -x dvd.xml >/dev/null 2>&1";
    return script;
}

std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The 1080p movie alone: its conversion (the job's encoders, its parts as they decide) against
// decoding it alone, alternated per round; then its copy in parts against one decoder's.
bool HdTitleAlone(const std::string& source, const std::string& root, int rounds)
{
    std::vector<double> ratios, oneRatios;
    const std::string target = root + "/hd-alone.mpg";
    const std::string floor = "ffmpeg -nostdin -hide_banner -loglevel error -threads 12 -i " + ShellQuote(source) +
                              " -f null - 2>/dev/null";
    for (int round = 1; round <= rounds; ++round) {
        RunResult ours, decode;
        for (int half = 0; half < 2; ++half) {
            if ((half == 0) == (round % 2 == 1))
                ours = RunInChild([&] {
                    std::string copy = target;
                    DvdConversionOptions options;
                    options.traceFolder = root;
                    return ConvertToDvdMpeg(nullptr, source, copy, options);
                });
            else
                decode = RunShellInChild(floor);
        }
        // The same conversion by one decoder, for what the parts gain.
        setenv("OMBREL_CONVERSION_PARTS", "1", 1);
        const RunResult one = RunInChild([&] {
            std::string copy = root + "/hd-one-decoder.mpg";
            DvdConversionOptions options;
            options.traceFolder = root;
            return ConvertToDvdMpeg(nullptr, source, copy, options);
        });
        unsetenv("OMBREL_CONVERSION_PARTS");
        if (!ours.ok || !decode.ok || !one.ok) {
            std::fprintf(stderr, "1080p alone round %d: a run failed\n", round);
            return false;
        }
        ratios.push_back(ours.seconds / decode.seconds);
        oneRatios.push_back(one.seconds / decode.seconds);
        std::printf("1080p alone round %d: decoding only %.2f s (processor %.1f s); our conversion %.2f s (processor "
                    "%.1f s), ratio %.3f; by one decoder %.2f s (processor %.1f s), ratio %.3f\n",
                    round, decode.seconds, decode.cpu, ours.seconds, ours.cpu, ratios.back(), one.seconds, one.cpu,
                    oneRatios.back());
        std::fflush(stdout);
    }
    const double median = Median(ratios);
    const bool fast = median < 1.0;
    std::printf("goal 1080p title alone below its decode-only floor: median of %zu paired ratios %.3f (under 1; by one "
                "decoder %.3f): %s\n",
                ratios.size(), median, Median(oneRatios), fast ? "PASS" : "FAIL");
    const std::string inParts = FileBytes(target);
    const std::string whole = FileBytes(root + "/hd-one-decoder.mpg");
    const bool same = !inParts.empty() && inParts == whole;
    std::printf("goal 1080p copy in parts as one decoder makes it: %zu bytes against %zu, %s: %s\n", inParts.size(),
                whole.size(), same ? "the same bytes" : "different", same ? "PASS" : "FAIL");
    return fast && same;
}

} // namespace

int main(int argc, char** argv)
{
    wxInitializer wx;
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const int mixedSeconds = argc > 2 ? std::max(1, atoi(argv[2])) : 20;
    const int shortSeconds = argc > 3 ? std::max(1, atoi(argv[3])) : 4;

    const std::string root = NewBenchFolder("/tmp/ombrel-job-bench-XXXXXX");
    if (root.empty())
        return 2;
    const std::string program = root + "/program/";
    const std::string menuPicture = root + "/menu.jpg";
    if (!Make("-f lavfi -i testsrc2=size=720x576 -frames:v 1", menuPicture)) {
        std::fprintf(stderr, "could not make the menu picture\n");
        return 2;
    }

    struct List {
        const char* label;
        std::vector<Movie> movies;
        std::vector<std::string> paths;
        std::vector<double> ratios;
        long oursPeak = 0, pipelinePeak = 0;
        bool timed = true; // whether the time goal is this list's
    };
    List lists[] = {{"six mixed movies", MixedMovies(mixedSeconds), {}, {}},
                    {"six short movies", ShortMovies(shortSeconds), {}, {}},
                    {"four big movies", BigMovies(std::min(mixedSeconds, 10)), {}, {}, 0, 0, false}};
    for (List& list : lists) {
        std::printf("generating %s...\n", list.label);
        std::fflush(stdout);
        for (const Movie& movie : list.movies) {
            const std::string path = root + "/" + movie.file;
            if (!Make(movie.make, path)) {
                std::fprintf(stderr, "could not generate %s\n", movie.file);
                return 2;
            }
            list.paths.push_back(path);
        }
    }

    bool allOk = true;
    for (int round = 1; round <= rounds; ++round)
        for (List& list : lists) {
            RunResult ours, pipeline;
            const std::string script =
                PipelineScript(list.paths, root + "/pipeline", menuPicture, program + "silence.mp2");
            for (int half = 0; half < 2; ++half) {
                if ((half == 0) == (round % 2 == 1))
                    ours = RunInChild([&] { return OurJob(list.paths, root + "/ours"); });
                else
                    pipeline = RunShellInChild(script);
            }
            if (!ours.ok || !pipeline.ok) {
                std::fprintf(stderr, "%s round %d: a run failed (ours %s, pipeline %s)\n", list.label, round,
                             ours.ok ? "ok" : "failed", pipeline.ok ? "ok" : "failed");
                allOk = false;
                continue;
            }
            list.ratios.push_back(ours.seconds / pipeline.seconds);
            list.oursPeak = std::max(list.oursPeak, ours.peakKiB);
            list.pipelinePeak = std::max(list.pipelinePeak, pipeline.peakKiB);
            std::printf("%s round %d: pipeline %.2f s %ld MiB; ours %.2f s %ld MiB; ratio %.3f\n", list.label, round,
                        pipeline.seconds, pipeline.peakKiB / 1024, ours.seconds, ours.peakKiB / 1024,
                        list.ratios.back());
            std::fflush(stdout);
        }

    for (const List& list : lists) {
        const double median = Median(list.ratios);
        const bool timeOk = !list.timed || (!list.ratios.empty() && median <= 0.3);
        const bool memoryOk = list.oursPeak > 0 && list.oursPeak < 300 * 1024;
        if (list.timed)
            std::printf("goal wall time, %s: median of %zu paired ratios ours/pipeline %.3f (at most 0.3): %s\n",
                        list.label, list.ratios.size(), median, timeOk ? "PASS" : "FAIL");
        else
            std::printf("wall time, %s (no goal): median of %zu paired ratios ours/pipeline %.3f\n", list.label,
                        list.ratios.size(), median);
        std::printf("goal peak memory, %s: ours %ld MiB at most (under 300; pipeline %ld MiB): %s\n", list.label,
                    list.oursPeak / 1024, list.pipelinePeak / 1024, memoryOk ? "PASS" : "FAIL");
        allOk = allOk && timeOk && memoryOk;
    }
    allOk = HdTitleAlone(lists[0].paths[0], root, rounds) && allOk;
    std::printf("(the machine is shared: wall times vary with its load)\n");
    if (!getenv("OMBREL_KEEP_BENCH_FILES"))
        fs::remove_all(root);
    else
        std::printf("files kept in %s\n", root.c_str());
    return allOk ? 0 : 1;
}
