#include "engine/AuthoringRun.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/AppSettings.h"
#include "engine/AuthoringPaths.h"
#include "engine/CopyTargets.h"
#include "engine/DVDMenuBuilder.h"
#include "engine/DiscVideoRate.h"
#include "engine/MessageBox.h"
#include "engine/MovieConversion.h"
#include "engine/MovieInfo.h"
#include "engine/MovieLength.h"
#include "engine/MovieListView.h"
#include "engine/ProcessRunner.h"
#include "engine/ProgramEnding.h"
#include "engine/ProgressSink.h"
#include "engine/RegularFile.h"
#include "engine/SafeFile.h"
#include "engine/ShellQuote.h"
#include "engine/TitleSetFormat.h"
#include "engine/TitleStreams.h"
#include "engine/Utilities.h"
#include "engine/WriteFailure.h"

std::uint8_t g_fixOk = 1;
std::shared_ptr<CAutoResetEvent> g_authorEvent;

void CAutoResetEvent::Set()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_signalled = true;
    }
    m_cond.notify_one();
}

void CAutoResetEvent::Reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_signalled = false;
}

bool CAutoResetEvent::Wait(int ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_cond.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_signalled; }))
        return false;
    m_signalled = false;
    return true;
}

namespace {

constexpr double kMiB = 1048576.0;
constexpr int kNavScanBytes = 16384;

// The tools' command lines. Every $NAME is a value filled in by FillTemplate, quoted for
// /bin/sh there; "|", "<" and ">" are the shell's. The tools themselves ($J2V, $ENCMPEG, ...)
// are run by their full path in the tool folder: a folder put on PATH would be split at
// every ":" in its name. The menu pictures are 4:3: without "-a 2" mpeg2enc marks them as
// square pixels, which dvdauthor and players take for 16:9.
constexpr const char* kEncodeTemplate =
    "$J2V -n 1 -I t -L 1 -f $FRAME_RATE -j $FILE_IN | $ENCMPEG -f 8 -a 2 -o $FILE_OUT $VIDEO_NORM";
constexpr const char* kMultiplexTemplate = "$MPX -f 8 -o $FILE_OUT $FILE_VIDEO $FILE_AUDIO";
constexpr const char* kSubpictureTemplate = "$SMX $FILE_CONF <$FILE_IN> $FILE_OUT";
constexpr const char* kAuthorTemplate = "$DDAS -o $DIR -x $FILE_CONF";

struct TemplateValue {
    const char* placeholder;
    std::string value;
    bool quote = true; // false only for option lists that the program fixes itself
};

// Replaces the placeholders that stand in the template itself, in one pass: an inserted value
// is never searched again, so a path that holds "$FILE_OUT" stays what it is.
std::string FillTemplate(const std::string& tmpl, std::initializer_list<TemplateValue> values)
{
    std::string out;
    std::size_t i = 0;
    while (i < tmpl.size()) {
        const TemplateValue* best = nullptr;
        std::size_t bestLen = 0;
        if (tmpl[i] == '$') {
            for (const TemplateValue& v : values) {
                std::size_t len = std::strlen(v.placeholder);
                if (len > bestLen && tmpl.compare(i, len, v.placeholder) == 0) {
                    best = &v;
                    bestLen = len;
                }
            }
        }
        if (!best) {
            out += tmpl[i++];
            continue;
        }
        out += best->quote ? ShellQuote(best->value) : best->value;
        i += bestLen;
    }
    return out;
}

// The tool folder of a run that was not handed one: the current directory, where the job's
// tool pass leaves the process.
std::string CurrentDirectory()
{
    char buf[PATH_MAX];
    return getcwd(buf, sizeof buf) ? std::string(buf) : std::string(".");
}

// Why a tool of the step cannot be run, when one of its files is gone from the tool folder;
// empty when they are all there.
std::string MissingTool(const std::string& toolFolder, std::initializer_list<const char*> tools)
{
    for (const char* tool : tools) {
        const std::string path = toolFolder + "/" + tool;
        if (access(path.c_str(), X_OK) != 0)
            return std::string("The tool ") + tool + " is missing from the tool folder " + toolFolder + ": " +
                   std::strerror(errno);
    }
    return std::string();
}

std::string TempFolder()
{
    return g_settings.TempFolder();
}

// A red log line that tells why the step after it failed; nothing when there is no cause.
void ReportCause(const std::string& cause)
{
    if (!cause.empty())
        ReportProgress(cause, 0, kReportLogStatusBar, kReportRed);
}

// Ends the run over one title: the cause in red, then the text that names the title.
bool FailTitle(const std::string& file, const std::string& cause)
{
    ReportCause(cause);
    ReportProgress("Fail to fix file:\n\r" + file, 0, kReportLogStatusBar, kReportRed);
    return false;
}

// What a title's file is instead of a file (a pipe or a device put in its place after Add),
// or empty: such a file keeps every reader waiting, or reading, for ever.
std::string NoFileNow(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode))
        return std::string(); // a file, or nothing at all: the run's other checks tell of that
    std::string why;
    IsRegularFile(path, why);
    return "Can not open the movie " + path + ": " + why;
}

// A line on a title whose length has changed by more than 2 s, or a tenth, since it was added
// (a file cut short meanwhile); empty otherwise.
std::string LengthChange(const std::string& path, double added, double now)
{
    if (added <= 0 || !LengthsDifferMuch(added, now))
        return std::string();
    char text[64];
    std::snprintf(text, sizeof text, " lasts %.2f s now, %.2f s when it was added", now, added);
    return "The movie " + path + text + ": its file has changed since";
}

// Why a title's file cannot be read, or empty when it can.
std::string UnreadableMovie(const std::string& path)
{
    std::string why;
    FILE* f = OpenRegularStream(path, why);
    if (!f)
        return "Can not open the movie " + path + ": " + why;
    std::fclose(f);
    return std::string();
}

std::set<std::string> FileNames(const std::string& folder)
{
    std::set<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir))
            names.insert(e->d_name);
        closedir(dir);
    }
    return names;
}

// What a failed authoring tool wrote into the output folder is no DVD: the files it made
// go (a partial VOB would also hold the room of a full disk).
void RemoveNewFiles(const std::string& folder, const std::set<std::string>& before)
{
    for (const std::string& name : FileNames(folder)) {
        const std::string path = folder + "/" + name;
        struct stat st;
        if (!before.count(name) && lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
            unlink(path.c_str());
    }
}

// The partial file of a converted copy, made by the run before the conversion writes into it
// so that the job can write it down as its own (a job killed mid-conversion leaves it, and
// the next job removes it by that record). Whatever of it is still there when the
// conversion has ended goes: a finished copy has taken its place by then.
class CPartFile {
public:
    CPartFile(std::string path, const std::function<void(const std::string&)>& recordOwn) : m_path(std::move(path))
    {
        unlink(m_path.c_str());
        const int fd = open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0)
            return; // the conversion makes it, unrecorded
        m_made = fstat(fd, &m_madeAs) == 0;
        close(fd);
        if (m_made && recordOwn)
            recordOwn(m_path);
    }
    ~CPartFile()
    {
        struct stat st;
        if (m_made && lstat(m_path.c_str(), &st) == 0 && st.st_dev == m_madeAs.st_dev &&
            st.st_ino == m_madeAs.st_ino)
            unlink(m_path.c_str());
    }
    CPartFile(const CPartFile&) = delete;
    CPartFile& operator=(const CPartFile&) = delete;

private:
    std::string m_path;
    bool m_made = false;
    struct stat m_madeAs {};
};

// A worker thread whose end the user-interface thread can test without waiting.
class CWorker {
public:
    template <class Fn>
    bool Start(Fn fn)
    {
        try {
            m_thread = std::thread([this, fn] {
                fn();
                m_done.store(true, std::memory_order_release);
            });
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }
    // Dispatches the user-interface thread's events until the worker has ended; the worker
    // may be waiting for one of them (a report to the burn dialog). False when there is no
    // worker to wait for.
    bool WaitPumping()
    {
        if (!m_thread.joinable())
            return false;
        while (!m_done.load(std::memory_order_acquire)) {
            PumpMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        try {
            m_thread.join();
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }
    ~CWorker()
    {
        if (m_thread.joinable())
            WaitPumping();
    }

private:
    std::thread m_thread;
    std::atomic<bool> m_done{false};
};

double FileBytes(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? (double)st.st_size : 0.0;
}

// What phase 2 needs to know of a title; HasNavPacks runs for every title, with its message
// box for a file that cannot be opened.
TitleCandidate DescribeTitle(const std::string& file)
{
    TitleCandidate title;
    title.avi = CCopyTargets::IsAvi(file);
    title.navPacks = CDVDMenuBuilder::HasNavPacks(file);
    if (title.navPacks)
        title.unreadable = !UnreadableMovie(file).empty(); // a FIFO must not keep it waiting
    if (!title.unreadable)
        title.streams = ProbeTitleStreams(file);
    return title;
}

} // namespace

bool CDVDMenuBuilder::HasNavPacks(const std::string& path)
{
    std::string why;
    FILE* f = OpenRegularStream(path, why);
    if (!f) {
        ShowMessageBox("Can not open file " + path + ": " + why);
        return true;
    }
    unsigned char buf[kNavScanBytes];
    std::size_t n = 0;
    while (n < sizeof buf) {
        std::size_t got = std::fread(buf + n, 1, sizeof buf - n, f);
        if (got == 0)
            break;
        n += got;
    }
    std::fclose(f);

    static const unsigned char kPci[6] = {0x00, 0x00, 0x01, 0xBF, 0x03, 0xD4};
    static const unsigned char kDsi[6] = {0x00, 0x00, 0x01, 0xBF, 0x03, 0xFA};
    bool pci = false, dsi = false;
    for (std::size_t i = 0; i + 6 <= n; ++i) {
        if (!pci && std::memcmp(buf + i, kPci, 6) == 0)
            pci = true;
        else if (!dsi && std::memcmp(buf + i, kDsi, 6) == 0)
            dsi = true;
        if (pci && dsi)
            return true;
    }
    return false;
}

int FixFileThread(FixFileJob* job)
{
    ReportProgress("Loading " + job->source, 0, kReportStatusBar, kReportGreen);
    g_fixOk = ConvertToDvdMpeg(g_burnDlg.load(), job->source, job->target, job->options, &job->cause) ? 1 : 0;
    return 0;
}

void SumFolderSize(const std::string& folder, double& total)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        std::string path = folder + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            SumFolderSize(path, total); // a folder itself counts nothing
        else
            total += (double)st.st_size;
    }
    closedir(dir);
}

int AuthorProgressThread()
{
    std::shared_ptr<CAutoResetEvent> event = g_authorEvent;
    double inputTotal = 0;
    for (int row = 0; g_movieList && row < g_movieList->GetItemCount(); ++row) {
        CMovieInfo* movie = g_movieList->GetMovie(row);
        struct stat st;
        if (movie && stat(movie->m_strPath.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            inputTotal += (double)st.st_size;
    }
    inputTotal /= kMiB;

    double outputSize = 0;
    ReportProgress("Create DVD structure...", 0, kReportStatusBar, kReportGreen);
    const std::string videoTs = TempFolder() + "/VIDEO_TS";
    for (;;) {
        if (!event || event->Wait(3000))
            return 0;
        if (outputSize > inputTotal)
            continue;
        double bytes = 0;
        SumFolderSize(videoTs, bytes);
        outputSize = bytes / kMiB;
        // Without an input size there is nothing to measure against: no estimate, 0.
        int percent = inputTotal > 0 ? PercentOf(outputSize, inputTotal) : 0;
        ReportProgress("Create DVD structure...", percent, kReportStatusBar, kReportGreen);
    }
}

bool CDVDMenuBuilder::Generate()
{
    AuthoringJobFiles files;
    files.toolFolder = CurrentDirectory();
    return Generate(files);
}

bool CDVDMenuBuilder::Generate(const AuthoringJobFiles& files)
{
    ReportProgress("Generate Menu...", 0, kReportLogStatusBar, kReportGreen);
    const double stepsInAll = 3.0 * (double)m_pages.size();
    double stepsDone = 0;

    auto event = std::make_shared<CAutoResetEvent>();
    g_authorEvent = event;

    const std::string& tools = files.toolFolder;
    auto tool = [&tools](const char* name) { return tools + "/" + name; };
    // The step's cause: a tool file gone from the tool folder, else the failing tool's line.
    auto reportCause = [&tools](std::initializer_list<const char*> names, const std::string& said) {
        const std::string missing = MissingTool(tools, names);
        ReportCause(missing.empty() ? said : missing);
    };

    const std::string work = GetWorkDir();
    const std::string appDir = GetAppDir();
    // A menu tool's output, half written when the program is ended by a signal, goes with it.
    auto runStep = [](const std::string& command, const std::string& output, std::string& said) {
        CEndingCleanup undo([output] { unlink(output.c_str()); });
        return ombrel::wxShell(command, &said);
    };
    auto stepDone = [&] {
        stepsDone += 1;
        ReportProgress("Generate Menu...", PercentOf(stepsDone, stepsInAll), kReportStatusBar, kReportGreen);
    };

    // Phase 1: one menu MPEG per page.
    for (const auto& page : m_pages) {
        page->WriteSpumuxXml();

        std::string encode = FillTemplate(kEncodeTemplate, {
            {"$J2V", tool("j2v")},
            {"$ENCMPEG", tool("encmpeg")},
            {"$FRAME_RATE", "25"},
            {"$VIDEO_NORM", "", false},
            {"$FILE_IN", work + page->GetBackgroundJpgName()},
            {"$FILE_OUT", work + page->GetBackgroundM2vName()},
        });
        std::string said; // the failing tool's own line
        if (!runStep(encode, work + page->GetBackgroundM2vName(), said)) {
            unlink((work + page->GetBackgroundM2vName()).c_str());
            reportCause({"j2v", "encmpeg"}, said);
            ReportProgress("Fail to Create menu.", 0, kReportLogStatusBar, kReportRed);
            return false;
        }
        stepDone();

        std::string multiplex = FillTemplate(kMultiplexTemplate, {
            {"$MPX", tool("mpx")},
            {"$FILE_VIDEO", work + page->GetBackgroundM2vName()},
            {"$FILE_AUDIO", appDir + "silence.mp2"},
            {"$FILE_OUT", work + page->GetBackgroundMpgName()},
        });
        if (!runStep(multiplex, work + page->GetBackgroundMpgName(), said)) {
            unlink((work + page->GetBackgroundMpgName()).c_str());
            reportCause({"mpx"}, said);
            ReportProgress("Fail to Create menu", 0, kReportLogStatusBar, kReportRed);
            return false;
        }
        stepDone();

        std::string subpictures = FillTemplate(kSubpictureTemplate, {
            {"$SMX", tool("smx")},
            {"$FILE_CONF", work + page->GetSpumuxXmlName()},
            {"$FILE_IN", work + page->GetBackgroundMpgName()},
            {"$FILE_OUT", work + page->GetMenuMpgName()},
        });
        if (!runStep(subpictures, work + page->GetMenuMpgName(), said)) {
            unlink((work + page->GetMenuMpgName()).c_str());
            reportCause({"smx"}, said);
            ReportProgress("Fail to Create menu.", 0, kReportLogStatusBar, kReportRed);
            return false;
        }
        stepDone();
    }

    // Phase 2: all titles share one title set; a DVD-compliant copy of every title that does
    // not match it.
    ReportProgress("Fix MPEG files...", 0, kReportLogStatusBar, kReportGreen);
    // Before anything reads a title: one that is no file now ends the run.
    for (const auto& item : m_titles)
        if (const std::string cause = NoFileNow(item->m_strFile); !cause.empty())
            return FailTitle(item->m_strFile, cause);
    std::vector<TitleCandidate> candidates;
    for (const auto& item : m_titles)
        candidates.push_back(DescribeTitle(item->m_strFile));
    // What reads as a movie but is none (a picture, a text put in a movie's place) ends the run
    // before a tool meets it.
    for (std::size_t i = 0; i < m_titles.size(); ++i) {
        const TitleStreams& streams = candidates[i].streams;
        const std::string& file = m_titles[i]->m_strFile;
        if (!streams.notAMovie.empty())
            return FailTitle(file, "Can not use the movie " + file + ": " + streams.notAMovie);
        if (streams.opened) {
            const std::string change = LengthChange(file, m_titles[i]->m_dAddedSeconds, streams.seconds);
            if (!change.empty())
                ReportProgress(change, 0, kReportLogStatus, kReportBlue);
        }
    }
    m_titleSet = ChooseTitleSetFormat(candidates);

    // One video rate for every converted title, so that the disc fits when the list does.
    // A movie that goes in as it is and stands in the list more than once is on the disc
    // once: the authoring tool writes one file named twice in dvd.xml only once.
    DiscContents disc;
    std::set<std::string> fixedFiles;
    for (std::size_t i = 0; i < m_titles.size(); ++i) {
        disc.listSeconds += candidates[i].streams.seconds;
        if (!GoesInUnconverted(candidates[i], m_titleSet))
            disc.convertedSeconds += candidates[i].streams.seconds;
        else if (fixedFiles.insert(AuthoringPathOf(*m_titles[i])).second)
            disc.fixedBytes += FileBytes(m_titles[i]->m_strFile);
    }
    for (const auto& page : m_pages)
        disc.fixedBytes += FileBytes(work + page->GetMenuMpgName());
    DvdConversionOptions options;
    options.allowWide = m_titleSet.wide;
    const VideoRateChoice rate = ChooseVideoRate(disc);
    options.videoBitRate = rate.rate;
    options.traceFolder = tools;
    if (!rate.fits) {
        // Said before anything is converted; the job goes on, for a folder or an image may
        // still serve a larger disc (a drive job asks about the size before it burns).
        const std::string text = DiscTooLargeText(disc, rate);
        AppendLog(text);
        ReportProgress(text, 0, kReportLogStatusBar, kReportRed);
    }
    AppendLog("Title set " + std::string(m_titleSet.wide ? "16:9" : "4:3") + ", sound " + m_titleSet.audio.codec +
              " " + std::to_string(m_titleSet.audio.channels) + " ch; list " +
              std::to_string((int)disc.listSeconds) + " s, " + std::to_string((int)disc.convertedSeconds) +
              " s to convert at " + std::to_string(options.videoBitRate) + " bit/s");

    std::vector<std::string> titleFiles;
    for (const auto& item : m_titles)
        titleFiles.push_back(item->m_strFile);
    CCopyTargets targets(TempFolder(), titleFiles);
    // Movies that cannot be read (deleted after Add, say): the authoring tool meets them and
    // fails, and these lines then say why.
    std::vector<std::string> unreadable;
    for (std::size_t i = 0; i < m_titles.size(); ++i) {
        CMenuItem* item = m_titles[i].get();
        const std::string file = item->m_strFile;
        const std::string gone = candidates[i].unreadable ? UnreadableMovie(file) : std::string();
        if (!gone.empty())
            unreadable.push_back(gone);
        if (GoesInUnconverted(candidates[i], m_titleSet))
            continue;

        g_strFixingFile = file;
        auto job = std::make_unique<FixFileJob>();
        job->source = file;
        job->target = targets.For(file);
        job->options = options;
        // A copy of an earlier job at that place must not pass for this one's (no title lies
        // at these names: the targets are chosen so).
        const std::string converted = CCopyTargets::ConvertedName(job->target);
        const std::string part = PartFileName(converted);
        unlink(job->target.c_str());
        unlink(converted.c_str());
        const CPartFile partFile(part, files.ownPartFile);
        g_fixOk = 1;
        CWorker worker;
        FixFileJob* jobPtr = job.get();
        if (!worker.Start([jobPtr] { FixFileThread(jobPtr); }))
            g_fixOk = 0;
        else
            worker.WaitPumping();

        const std::string target = job->target;
        const std::string cause = job->cause;
        job.reset();
        if (g_fixOk == 0) {
            // What a failed conversion left there is no copy of the movie.
            if (!targets.IsTitle(target))
                unlink(target.c_str());
            return FailTitle(file, gone.empty() ? cause : gone);
        }
        // A conversion with nothing to convert writes no copy: the authoring tool would fail
        // on a file the user never had.
        if (std::string why; !IsRegularFile(target, why))
            return FailTitle(file, cause.empty() ? "No copy of " + file + " was written: " + why : cause);
        item->SetFixedFile(target);
    }

    // Phase 3: the authoring description and the authoring tool, watched by a worker.
    ReportProgress("Create DVD structure...", 0, kReportLogStatusBar, kReportGreen);
    for (const auto& item : m_titles)
        MakeAuthoringLink(*item); // a link that cannot be made fails the authoring tool
    WriteDvdXml();
    std::string author = FillTemplate(kAuthorTemplate, {
        {"$DDAS", tool("ddas")},
        {"$FILE_CONF", GetWorkDir() + GetDvdXmlName()},
        {"$DIR", TempFolder()},
    });

    const std::string output = TempFolder() + "/VIDEO_TS";
    const std::set<std::string> before = FileNames(output);
    CWorker progress;
    progress.Start([] { AuthorProgressThread(); });
    std::string said;
    bool authored = false;
    bool diskFull = false;
    {
        // What the tool has written when the program is ended by a signal is no DVD either.
        CEndingCleanup undo([output, before] { RemoveNewFiles(output, before); });
        authored = ombrel::wxShell(author, &said);
        // A tool that ran out of room may say anything ("Error 0 -- Success -- writing data"):
        // the disk is asked, before the removal of what was written frees the room.
        diskFull = !authored && DiskIsFull(TempFolder());
    }
    event->Set();
    if (!progress.WaitPumping())
        ShowMessageBox("Waiting for the ddas termination failed!");
    event->Reset();

    if (!authored) {
        RemoveNewFiles(output, before);
        for (const std::string& cause : unreadable)
            ReportCause(cause);
        if (diskFull)
            ReportCause("Can not write the DVD structure into " + output + ": the disk is full");
        else
            reportCause({"ddas"}, said);
        ReportProgress("Fail to Fix file.", 0, kReportLogStatusBar, kReportRed);
        return false;
    }
    return true;
}
