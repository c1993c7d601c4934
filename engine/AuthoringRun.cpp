#include "engine/AuthoringRun.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/AppSettings.h"
#include "engine/AuthoringPaths.h"
#include "engine/DVDMenuBuilder.h"
#include "engine/DiscVideoRate.h"
#include "engine/MessageBox.h"
#include "engine/MovieConversion.h"
#include "engine/MovieInfo.h"
#include "engine/MovieListView.h"
#include "engine/ProcessRunner.h"
#include "engine/ProgressSink.h"
#include "engine/RegularFile.h"
#include "engine/ShellQuote.h"
#include "engine/TitleSetFormat.h"
#include "engine/TitleStreams.h"
#include "engine/Utilities.h"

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
// /bin/sh there; "|", "<" and ">" are the shell's. The menu pictures are 4:3: without "-a 2"
// mpeg2enc marks them as square pixels, which dvdauthor and players take for 16:9.
constexpr const char* kEncodeTemplate =
    "j2v -n 1 -I t -L 1 -f $FRAME_RATE -j $FILE_IN | encmpeg -f 8 -a 2 -o $FILE_OUT $VIDEO_NORM";
constexpr const char* kMultiplexTemplate = "mpx -f 8 -o $FILE_OUT $FILE_VIDEO $FILE_AUDIO";
constexpr const char* kSubpictureTemplate = "smx $FILE_CONF <$FILE_IN> $FILE_OUT";
constexpr const char* kAuthorTemplate = "ddas -o $DIR -x $FILE_CONF";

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

std::string ToolFolder()
{
    return GetToolDir();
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

// The tools are found by their names in the tool folder, ahead of the rest of PATH; the
// program's own PATH comes back when the run ends, so later child processes find their
// programs as before.
class CToolPath {
public:
    CToolPath()
    {
        const char* old = std::getenv("PATH");
        m_hadPath = old != nullptr;
        if (old)
            m_oldPath = old;
        std::string rest = (old && *old) ? m_oldPath : std::string("/usr/local/bin:/usr/bin:/bin");
        setenv("PATH", (ToolFolder() + ":" + rest).c_str(), 1);
    }
    ~CToolPath()
    {
        if (m_hadPath)
            setenv("PATH", m_oldPath.c_str(), 1);
        else
            unsetenv("PATH");
    }
    CToolPath(const CToolPath&) = delete;
    CToolPath& operator=(const CToolPath&) = delete;

private:
    bool m_hadPath = false;
    std::string m_oldPath;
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

bool IsAvi(const std::string& path)
{
    std::string ext = GetExtension(path);
    return ext.size() == 3 && (ext[0] | 0x20) == 'a' && (ext[1] | 0x20) == 'v' && (ext[2] | 0x20) == 'i';
}

// The name the conversion will write to: a final ".avi" becomes ".mpg".
std::string ConvertedName(const std::string& target)
{
    std::string name = target;
    if (IsAvi(name))
        name = name.substr(0, name.rfind('.')) + ".mpg";
    return name;
}

// "(OmbrelFixedDVD)" + the file's name in the temporary folder. A name already given to
// another copy of this run, or one that names a title's own file, gets " (2)", " (3)", ...
// before its extension, so two movies of the same name never share one copy and no copy
// overwrites a movie.
std::string CopyTargetFor(const std::string& file, std::set<std::string>& taken)
{
    const std::string base = TempFolder() + "/" + "(OmbrelFixedDVD)" + GetFileNamePart(file);
    std::string target = base;
    for (int n = 2; taken.count(ConvertedName(target)) || taken.count(target); ++n) {
        std::size_t slash = base.rfind('/');
        std::size_t dot = base.rfind('.');
        std::string suffix = " (" + std::to_string(n) + ")";
        if (dot != std::string::npos && dot > slash)
            target = base.substr(0, dot) + suffix + base.substr(dot);
        else
            target = base + suffix;
    }
    taken.insert(ConvertedName(target));
    return target;
}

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
    title.avi = IsAvi(file);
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
    g_fixOk = ConvertToDvdMpeg(g_burnDlg.load(), job->source, job->target, job->options) ? 1 : 0;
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
    ReportProgress("Generate Menu...", 0, kReportLogStatusBar, kReportGreen);
    const double stepsInAll = 3.0 * (double)m_pages.size();
    double stepsDone = 0;

    auto event = std::make_shared<CAutoResetEvent>();
    g_authorEvent = event;
    CToolPath toolPath;

    const std::string work = GetWorkDir();
    const std::string appDir = GetAppDir();
    auto stepDone = [&] {
        stepsDone += 1;
        ReportProgress("Generate Menu...", PercentOf(stepsDone, stepsInAll), kReportStatusBar, kReportGreen);
    };

    // Phase 1: one menu MPEG per page.
    for (const auto& page : m_pages) {
        page->WriteSpumuxXml();

        std::string encode = FillTemplate(kEncodeTemplate, {
            {"$FRAME_RATE", "25"},
            {"$VIDEO_NORM", "", false},
            {"$FILE_IN", work + page->GetBackgroundJpgName()},
            {"$FILE_OUT", work + page->GetBackgroundM2vName()},
        });
        std::string said; // the failing tool's own line
        if (!ombrel::wxShell(encode, &said)) {
            unlink((work + page->GetBackgroundM2vName()).c_str());
            ReportCause(said);
            ReportProgress("Fail to Create menu.", 0, kReportLogStatusBar, kReportRed);
            return false;
        }
        stepDone();

        std::string multiplex = FillTemplate(kMultiplexTemplate, {
            {"$FILE_VIDEO", work + page->GetBackgroundM2vName()},
            {"$FILE_AUDIO", appDir + "silence.mp2"},
            {"$FILE_OUT", work + page->GetBackgroundMpgName()},
        });
        if (!ombrel::wxShell(multiplex, &said)) {
            unlink((work + page->GetBackgroundMpgName()).c_str());
            ReportCause(said);
            ReportProgress("Fail to Create menu", 0, kReportLogStatusBar, kReportRed);
            return false;
        }
        stepDone();

        std::string subpictures = FillTemplate(kSubpictureTemplate, {
            {"$FILE_CONF", work + page->GetSpumuxXmlName()},
            {"$FILE_IN", work + page->GetBackgroundMpgName()},
            {"$FILE_OUT", work + page->GetMenuMpgName()},
        });
        if (!ombrel::wxShell(subpictures, &said)) {
            unlink((work + page->GetMenuMpgName()).c_str());
            ReportCause(said);
            ReportProgress("Fail to Create menu.", 0, kReportLogStatusBar, kReportRed);
            return false;
        }
        stepDone();
    }

    // Phase 2: all titles share one title set; a DVD-compliant copy of every title that does
    // not match it.
    ReportProgress("Fix MPEG files...", 0, kReportLogStatusBar, kReportGreen);
    std::vector<TitleCandidate> candidates;
    for (const auto& item : m_titles)
        candidates.push_back(DescribeTitle(item->m_strFile));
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

    std::set<std::string> taken;
    for (const auto& item : m_titles)
        taken.insert(item->m_strFile);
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
        job->target = CopyTargetFor(file, taken);
        job->options = options;
        // A copy of an earlier job at that place must not pass for this one's.
        unlink(job->target.c_str());
        unlink(ConvertedName(job->target).c_str());
        g_fixOk = 1;
        CWorker worker;
        FixFileJob* jobPtr = job.get();
        if (!worker.Start([jobPtr] { FixFileThread(jobPtr); }))
            g_fixOk = 0;
        else
            worker.WaitPumping();

        const std::string target = job->target;
        job.reset();
        if (g_fixOk == 0) {
            // What a failed conversion left there is no copy of the movie.
            if (target != file)
                unlink(target.c_str());
            ReportCause(gone);
            ReportProgress("Fail to fix file:\n\r" + file, 0, kReportLogStatusBar, kReportRed);
            return false;
        }
        item->SetFixedFile(target);
    }

    // Phase 3: the authoring description and the authoring tool, watched by a worker.
    ReportProgress("Create DVD structure...", 0, kReportLogStatusBar, kReportGreen);
    for (const auto& item : m_titles)
        MakeAuthoringLink(*item); // a link that cannot be made fails the authoring tool
    WriteDvdXml();
    std::string author = FillTemplate(kAuthorTemplate, {
        {"$FILE_CONF", GetWorkDir() + GetDvdXmlName()},
        {"$DIR", TempFolder()},
    });

    const std::string output = TempFolder() + "/VIDEO_TS";
    const std::set<std::string> before = FileNames(output);
    CWorker progress;
    progress.Start([] { AuthorProgressThread(); });
    std::string said;
    const bool authored = ombrel::wxShell(author, &said);
    event->Set();
    if (!progress.WaitPumping())
        ShowMessageBox("Waiting for the ddas termination failed!");
    event->Reset();

    if (!authored) {
        RemoveNewFiles(output, before);
        for (const std::string& cause : unreadable)
            ReportCause(cause);
        ReportCause(said);
        ReportProgress("Fail to Fix file.", 0, kReportLogStatusBar, kReportRed);
        return false;
    }
    return true;
}
