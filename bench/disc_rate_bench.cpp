// Whether lists of every length get a disc that fits one DVD, or are told before converting
// that they cannot.
//  1. The rate model for lists around and past the time gauge's red line: the rate a job
//     chooses, the disc the model predicts, whether it fits.
//  2. The model against real conversions: a busy source (film grain over moving pictures,
//     so the encoder spends its whole budget) converted at the rates chosen for those lists,
//     each copy's bytes a second against the model's.
//  3. With --author, whole jobs to a kept folder (the burn dialog's job, with a recording
//     window): eleven movies of 600.04 s (just past 110 minutes) and twelve of them (120
//     minutes), whose VIDEO_TS must fit one DVD (4,700,372,992 bytes); a list of DVD-ready
//     movies larger than a disc plus one to convert, whose log must say so before the
//     conversion starts and again at its end; and one DVD-ready movie named eight times,
//     which the authoring tool writes once: no red line.
//     This converts about four hours of video and needs about 15 GB; it takes long.
// Usage: bench_disc_rate_bench [seconds] [--author]   (default: a 60-second source)
// Targets: every copy within the model; every authored VIDEO_TS within one DVD, or the red
// line before the first conversion and at the end.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

#include <wx/init.h>

#include "bench/BenchRuns.h"
#include "burn/BurnJob.h"
#include "engine/settings/AppSettings.h"
#include "engine/menu/DVDMenuBuilder.h"
#include "engine/conversion/DiscVideoRate.h"
#include "engine/conversion/MovieConversion.h"
#include "engine/movies/MovieInfo.h"
#include "engine/movies/MovieListView.h"
#include "engine/processes/ShellQuote.h"
#include "engine/movies/Thumbnails.h"
#include "engine/Utilities.h"
#include "tests/support/UnattendedJobView.h"

namespace fs = std::filesystem;

namespace {

constexpr double kMenuBytes = 3 * 400000.0; // three menu pages, about what one takes

struct ListCase {
    const char* name;
    int movies;
    double movieSeconds;
};

const ListCase kLists[] = {
    {"eleven movies of 600.04 s", 11, 600.04},
    {"6595 s in eleven movies", 11, 6595 / 11.0},
    {"115 minutes in twelve movies", 12, 575},
    {"twelve movies of 600.04 s", 12, 600.04},
    {"300 minutes in thirty movies", 30, 600},
};

// Moving pictures under film grain, with sound.
std::string BusySource(double seconds)
{
    char length[32];
    std::snprintf(length, sizeof length, "%.2f", seconds);
    return std::string("-f lavfi -i testsrc2=size=720x576:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 "
                       "-ac 2 -vf noise=alls=40:allf=t -t ") +
           length;
}

// The burn dialog as far as the job needs it: every report kept, every question answered Yes.
class RecordingView : public UnattendedJobView {
public:
    void Report(const std::string& text, int, int mode, int colour) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        lines.push_back({text, mode, colour});
    }
    void MessageBox(const std::string& text, bool) override { std::printf("  box: %s\n", text.c_str()); }

    struct Line {
        std::string text;
        int mode, colour;
    };
    std::vector<Line> lines;

private:
    std::mutex m_mutex;
};

class Rows : public CMovieListView {
public:
    std::vector<std::unique_ptr<CMovieInfo>> rows;
    int GetItemCount() const override { return (int)rows.size(); }
    CMovieInfo* GetMovie(int row) const override { return row >= 0 && row < (int)rows.size() ? rows[row].get() : nullptr; }
};

// A whole job to the kept folder for the movies; true when its target holds.
bool AuthorList(const char* name, const std::vector<std::string>& movies, bool mayNotFit)
{
    Rows rows;
    CThumbnailList thumbnails;
    CDVDMenuBuilder builder;
    RecordingView view;
    for (std::size_t i = 0; i < movies.size(); ++i) {
        auto movie = std::make_unique<CMovieInfo>();
        movie->m_strPath = movies[i];
        movie->m_strTitle = "Movie " + std::to_string(i + 1);
        movie->m_nImageIndex = thumbnails.Add(ThumbnailImage{});
        rows.rows.push_back(std::move(movie));
    }
    g_builder = &builder;
    g_movieList = &rows;
    g_thumbnails = &thumbnails;
    g_burnDlg = &view;
    CBurnJob job(view);
    DriveEntry folder;
    folder.nDevice = DriveEntry::kTempFolder;
    job.OnStart(&folder);
    g_burnDlg = nullptr;
    g_builder = nullptr;
    g_movieList = nullptr;
    g_thumbnails = nullptr;

    int tooLarge = -1, firstLoading = -1;
    for (int i = 0; i < (int)view.lines.size(); ++i) {
        const std::string& t = view.lines[i].text;
        if (tooLarge < 0 && t.rfind("The movies do not fit one DVD", 0) == 0 && view.lines[i].colour == kReportRed)
            tooLarge = i;
        if (firstLoading < 0 && t.rfind("Loading ", 0) == 0)
            firstLoading = i;
    }
    const bool done = !view.lines.empty() && view.lines.back().text == "Successfully complete";
    // A folder that one disc cannot hold ends with a red line that says so.
    const bool endsRed = !view.lines.empty() && view.lines.back().colour == kReportRed &&
                         view.lines.back().text.rfind("Too large for one single-layer DVD: VIDEO_TS takes ", 0) == 0;
    const double bytes = CBurnJob::FolderBytes(g_settings.temppath + "/VIDEO_TS");
    const double megabytes = bytes / 1048576.0;
    const bool told = tooLarge >= 0 && (firstLoading < 0 || tooLarge < firstLoading);
    const bool ok = bytes <= (double)kDvdCapacityBytes ? done && tooLarge < 0 : told && endsRed && mayNotFit;
    // The copies of this list make room for the next one's.
    for (const auto& e : fs::directory_iterator(g_settings.temppath))
        if (e.path().filename().string().rfind("(OmbrelFixedDVD)", 0) == 0)
            fs::remove(e.path());
    std::printf("%s: VIDEO_TS %.2f MB (limit %.2f MB), %s, %s: %s\n", name, megabytes,
                kDvdCapacityBytes / 1048576.0, done ? "job complete" : endsRed ? "job ended red" : "job failed",
                tooLarge < 0 ? "no red line" : told ? "told before converting" : "told too late",
                ok ? "holds" : "MISSED");
    if (!done && !endsRed)
        for (const RecordingView::Line& l : view.lines)
            std::printf("  %s\n", l.text.c_str());
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    int length = 60;
    bool author = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--author"))
            author = true;
        else
            length = std::max(5, atoi(argv[i]));
    }

    std::vector<std::int64_t> rates = {kUsualVideoRate};
    for (const ListCase& c : kLists) {
        const double seconds = c.movies * c.movieSeconds;
        const DiscContents list{seconds, seconds, kMenuBytes};
        const VideoRateChoice choice = ChooseVideoRate(list);
        std::printf("%s (%.2f s), all converted: %.3f Mbit/s, disc %.2f MB by the model: %s\n", c.name, seconds,
                    choice.rate / 1e6, choice.discBytes / 1048576.0,
                    choice.fits ? "fits" : DiscTooLargeText(list, choice).c_str());
        if (std::find(rates.begin(), rates.end(), choice.rate) == rates.end())
            rates.push_back(choice.rate);
    }

    char pattern[] = "/tmp/ombrel-rate-bench-XXXXXX";
    if (!mkdtemp(pattern))
        return 2;
    const std::string dir = pattern;
    const std::string source = dir + "/source.avi";
    if (!Make(BusySource(length) + " -c:v mpeg4 -q:v 2 -c:a mp2 -b:a 192k", source)) {
        std::fprintf(stderr, "could not generate the source\n");
        return 2;
    }
    if (chdir(dir.c_str()) != 0)
        return 2;
    int worst = 0;
    for (std::int64_t videoRate : rates) {
        std::string target = dir + "/copy.avi";
        DvdConversionOptions options;
        options.videoBitRate = videoRate;
        if (!ConvertToDvdMpeg(nullptr, source, target, options)) {
            std::fprintf(stderr, "conversion failed\n");
            return 1;
        }
        const double bytes = (double)fs::file_size(target);
        const double model = ConvertedTitleBytes(length, videoRate);
        std::printf("%.3f Mbit/s: copy %.0f bytes/s, model %.0f bytes/s (copy/model %.3f)\n", videoRate / 1e6,
                    bytes / length, model / length, bytes / model);
        if (bytes > model)
            worst = 1;
        fs::remove(target);
    }
    std::printf(worst ? "a copy is larger than the model says\n" : "every copy within the model\n");

    if (author) {
        wxInitializer wx;
        const std::string program = dir + "/program/";
        fs::copy(OMBREL_PROGRAM_DIR, program, fs::copy_options::recursive);
        OverrideAppDirForTests(program);
        fs::create_directories(dir + "/home");
        setenv("HOME", (dir + "/home").c_str(), 1);
        setenv("XDG_CACHE_HOME", (dir + "/home/.cache").c_str(), 1);
        g_settings.temppath = dir + "/dvd";
        std::printf("generating the movies...\n");
        std::fflush(stdout);
        const std::string movie = dir + "/600.04.avi", ready = dir + "/ready.mpg", shortAvi = dir + "/short.avi";
        if (!Make(BusySource(600.04) + " -c:v mpeg4 -q:v 4 -c:a mp2 -b:a 192k", movie) ||
            !Make(BusySource(600) + " -target pal-dvd -b:v 8M -maxrate 9M -aspect 4:3", ready) ||
            !Make(BusySource(30) + " -c:v mpeg4 -q:v 4 -c:a mp2 -b:a 192k", shortAvi)) {
            std::fprintf(stderr, "could not generate the movies\n");
            return 2;
        }
        const bool a = AuthorList("eleven movies of 600.04 s", std::vector<std::string>(11, movie), false);
        const bool b = AuthorList("twelve movies of 600.04 s", std::vector<std::string>(12, movie), false);
        // Eight ready movies of about 600 MB (links to one file, so no disk is spent on them)
        // and one to convert: the disc cannot hold them.
        std::vector<std::string> tooMuch;
        for (int i = 1; i <= 8; ++i) {
            tooMuch.push_back(dir + "/ready " + std::to_string(i) + ".mpg");
            fs::create_hard_link(ready, tooMuch.back());
        }
        tooMuch.push_back(shortAvi);
        const bool c = AuthorList("eight ready movies of 600 s and one to convert", tooMuch, true);
        // One ready movie eight times: the authoring tool writes it once, and the disc fits.
        std::vector<std::string> sameMovie(8, ready);
        sameMovie.push_back(shortAvi);
        const bool d = AuthorList("one ready movie of 600 s eight times and one to convert", sameMovie, false);
        worst = worst || !a || !b || !c || !d;
        OverrideAppDirForTests("");
    }
    if (!getenv("OMBREL_KEEP_BENCH_FILES"))
        fs::remove_all(dir);
    else
        std::printf("files kept in %s\n", dir.c_str());
    return worst;
}
