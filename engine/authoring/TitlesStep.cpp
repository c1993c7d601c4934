#include "engine/authoring/TitlesStep.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/authoring/AuthoringPaths.h"
#include "engine/conversion/ConversionEncoderPool.h"
#include "engine/conversion/ConversionVideo.h"
#include "engine/authoring/CopyTargets.h"
#include "engine/menu/DVDMenuBuilder.h"
#include "engine/conversion/DiscVideoRate.h"
#include "engine/ProgressSink.h"
#include "engine/files/RegularFile.h"
#include "engine/processes/ProgramEnding.h"
#include "engine/files/SafeFile.h"
#include "engine/conversion/TitleSetFormat.h"
#include "engine/Utilities.h"
#include "engine/authoring/AuthoringStep.h"
#include "engine/authoring/AuthoringWorkers.h"
#include "engine/authoring/HeldReports.h"
#include "engine/authoring/JobFolders.h"
#include "engine/authoring/TitleChecks.h"

namespace {

// Ends the job over one title: the cause, then the text that names the title.
StepResult FailTitle(const std::string& file, const std::string& cause)
{
    return StepResult::Failed(cause, "Fail to fix file:\n\r" + file);
}

double FileBytes(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? (double)st.st_size : 0.0;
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
        // Made as a partial file at once: an end on a signal before the conversion opens it
        // takes it along too.
        m_partial = std::make_unique<CPartialFile>(m_path, true);
        if (m_partial->Error() != 0) {
            m_partial.reset();
            return; // the conversion makes it, unrecorded
        }
        if (recordOwn)
            recordOwn(m_path);
    }
    ~CPartFile()
    {
        struct stat st;
        if (m_partial && lstat(m_path.c_str(), &st) == 0 && st.st_dev == m_partial->Device() &&
            st.st_ino == m_partial->Inode())
            unlink(m_path.c_str());
    }
    CPartFile(const CPartFile&) = delete;
    CPartFile& operator=(const CPartFile&) = delete;

private:
    std::string m_path;
    std::unique_ptr<CPartialFile> m_partial;
};

// Looks at every title before anything converts one: a title that is no file now, that
// reads as a movie but is none (a picture, a text put in a movie's place), or that is no
// longer the movie added (cut short, or without its picture), ends the job before a tool
// meets it.
StepResult CheckTitles(AuthoringContext& job, std::vector<TitleCandidate>& candidates)
{
    const CMenuItemList& titles = job.builder.m_titles;
    for (const auto& item : titles)
        if (const std::string cause = NoFileNow(item->m_strFile); !cause.empty())
            return FailTitle(item->m_strFile, cause);
    for (const auto& item : titles)
        candidates.push_back(DescribeTitle(item->m_strFile));
    for (std::size_t i = 0; i < titles.size(); ++i) {
        const TitleStreams& streams = candidates[i].streams;
        const std::string& file = titles[i]->m_strFile;
        if (!streams.notAMovie.empty())
            return FailTitle(file, "Can not use the movie " + file + ": " + streams.notAMovie);
        if (streams.opened)
            if (const std::string change = ChangedSinceAdd(file, titles[i]->m_dAddedSeconds, streams); !change.empty())
                return FailTitle(file, change);
    }
    return StepResult::Done();
}

// One video rate for every converted title, so that the disc fits when the list does. A
// movie that goes in as it is and stands in the list more than once is on the disc once:
// the authoring tool writes one file named twice in dvd.xml only once.
DvdConversionOptions ChooseConversion(AuthoringContext& job, const std::vector<TitleCandidate>& candidates)
{
    const CDVDMenuBuilder& builder = job.builder;
    const std::string work = job.WorkDir();
    DiscContents disc;
    std::set<std::string> fixedFiles;
    for (std::size_t i = 0; i < builder.m_titles.size(); ++i) {
        disc.listSeconds += candidates[i].streams.seconds;
        if (!GoesInUnconverted(candidates[i], builder.m_titleSet))
            disc.convertedSeconds += candidates[i].streams.seconds;
        else if (fixedFiles.insert(AuthoringPathOf(*builder.m_titles[i], work)).second)
            disc.fixedBytes += FileBytes(builder.m_titles[i]->m_strFile);
    }
    for (const auto& page : builder.m_pages)
        disc.fixedBytes += FileBytes(work + page->GetMenuMpgName());
    disc.capacityBytes = job.files.discBytes;
    DvdConversionOptions options;
    options.frame = builder.m_titleSet.wide ? DvdFrameShape::Wide : DvdFrameShape::Narrow;
    const VideoRateChoice rate = ChooseVideoRate(disc);
    options.videoBitRate = rate.rate;
    options.traceFolder = job.files.toolFolder;
    if (!rate.fits) {
        // Said before anything is converted; the job goes on, for a folder or an image may
        // still serve a larger disc (its end says so again, and a drive job asks about the
        // size before it burns).
        const std::string text = DiscTooLargeText(disc, rate);
        AppendLog(text);
        job.sink.Report(text, 0, kReportLogStatusBar, kReportRed);
    }
    if (const std::string lower = LowerRateText(rate); !lower.empty()) {
        AppendLog(lower);
        job.sink.Report(lower, 0, kReportLogStatus, kReportBlue);
    }
    const TitleSetFormat& set = builder.m_titleSet;
    AppendLog("Title set " + std::string(set.wide ? "16:9" : "4:3") + ", sound " + set.audio.codec + " " +
              std::to_string(set.audio.channels) + " ch; list " + std::to_string((int)disc.listSeconds) + " s, " +
              std::to_string((int)disc.convertedSeconds) + " s to convert at " +
              std::to_string(options.videoBitRate) + " bit/s");
    return options;
}

// One title's conversion into its copy on a worker thread, begun while the titles before it
// may still be converting; dvd.xml then names the copy. Its reports wait until the titles
// before it are done.
class CTitleConversion {
public:
    // gone is why the title's file cannot be read, when it cannot.
    CTitleConversion(AuthoringContext& job, CMenuItem& item, CCopyTargets& targets, const DvdConversionOptions& options,
                     std::string gone, bool first)
        : m_item(item), m_targets(targets), m_gone(std::move(gone)), m_reports(job.sink, !first)
    {
        const std::string file = item.m_strFile;
        m_fix.source = file;
        m_fix.target = targets.For(file);
        m_fix.options = options;
        m_fix.options.fixingFile = file;
        m_fix.options.stop = std::make_shared<std::atomic<bool>>(false);
        m_fix.sink = &m_reports;
        // A copy of an earlier job at that place must not pass for this one's (no title lies
        // at these names: the targets are chosen so).
        const std::string converted = CCopyTargets::ConvertedName(m_fix.target);
        unlink(m_fix.target.c_str());
        unlink(converted.c_str());
        m_partFile = std::make_unique<CPartFile>(PartFileName(converted), job.files.ownPartFile);
        if (!m_worker.Start([this] { FixFileThread(&m_fix); }))
            m_fix.fixOk = 0;
    }
    // Stopped and waited for when the job ends before it.
    ~CTitleConversion()
    {
        m_fix.options.stop->store(true);
        m_worker.WaitPumping();
        if (!m_finished && !m_targets.IsTitle(m_fix.target))
            unlink(m_fix.target.c_str());
    }
    CTitleConversion(const CTitleConversion&) = delete;
    CTitleConversion& operator=(const CTitleConversion&) = delete;

    // Once the titles before it are done: its reports from now on, the end of its
    // conversion, and the copy in the title's place.
    StepResult Finish(AuthoringContext& job)
    {
        const std::string& file = m_item.m_strFile;
        // What it reported meanwhile comes now, from a worker thread as its reports do.
        CWorker release;
        if (release.Start([this] { m_reports.Release(); }))
            release.WaitPumping();
        else
            m_reports.Release();
        m_worker.WaitPumping();
        m_finished = true;
        if (m_fix.fixOk == 0) {
            // What a failed conversion left there is no copy of the movie.
            if (!m_targets.IsTitle(m_fix.target))
                unlink(m_fix.target.c_str());
            return FailTitle(file, m_gone.empty() ? m_fix.cause : m_gone);
        }
        // A conversion with nothing to convert writes no copy: the authoring tool would fail
        // on a file the user never had.
        if (std::string why; !IsRegularFile(m_fix.target, why))
            return FailTitle(file, m_fix.cause.empty() ? "No copy of " + file + " was written: " + why : m_fix.cause);
        if (job.files.ownCopy)
            job.files.ownCopy(m_fix.target, file);
        m_item.SetFixedFile(m_fix.target);
        return StepResult::Done();
    }

private:
    CMenuItem& m_item;
    CCopyTargets& m_targets;
    std::string m_gone;
    CHeldReports m_reports;
    FixFileJob m_fix;
    std::unique_ptr<CPartFile> m_partFile;
    CWorker m_worker;
    bool m_finished = false;
};

// Converts the titles in list order, several at once on the job's encoders: the next one
// begins while the ones before finish. Each ends as it would alone; the first failure in list
// order ends the job and stops the ones after it.
StepResult ConvertTitles(AuthoringContext& job, const std::vector<CMenuItem*>& items,
                         const std::vector<std::string>& gone, CCopyTargets& targets, DvdConversionOptions options)
{
    if (items.empty())
        return StepResult::Done();
    options.encoders = NewConversionEncoders();
    const std::size_t atOnce = (std::size_t)options.encoders->TitlesAtOnce();
    std::deque<std::unique_ptr<CTitleConversion>> running;
    std::size_t next = 0;
    while (next < items.size() || !running.empty()) {
        while (next < items.size() && running.size() < atOnce) {
            running.push_back(
                std::make_unique<CTitleConversion>(job, *items[next], targets, options, gone[next], running.empty()));
            ++next;
        }
        StepResult converted = running.front()->Finish(job);
        running.pop_front();
        if (!converted.ok)
            return converted; // the ones after it stop as they go
    }
    return StepResult::Done();
}

} // namespace

StepResult CTitlesStep::Run(AuthoringContext& job)
{
    job.sink.Report("Fix MPEG files...", 0, kReportLogStatusBar, kReportGreen);
    std::vector<TitleCandidate> candidates;
    if (StepResult checked = CheckTitles(job, candidates); !checked.ok)
        return checked;
    // All titles share one title set; a DVD-compliant copy of every title that does not
    // match it.
    CDVDMenuBuilder& builder = job.builder;
    builder.m_titleSet = ChooseTitleSetFormat(candidates);
    const DvdConversionOptions options = ChooseConversion(job, candidates);

    std::vector<std::string> titleFiles;
    for (const auto& item : builder.m_titles)
        titleFiles.push_back(item->m_strFile);
    CCopyTargets targets(job.folders.TempFolder(), titleFiles);
    std::vector<CMenuItem*> toConvert;
    std::vector<std::string> gones;
    for (std::size_t i = 0; i < builder.m_titles.size(); ++i) {
        CMenuItem& item = *builder.m_titles[i];
        // Movies that cannot be read (deleted after Add, say): the authoring tool meets them
        // and fails, and these lines then say why.
        const std::string gone = candidates[i].unreadable ? UnreadableMovie(item.m_strFile) : std::string();
        if (!gone.empty())
            job.unreadable.push_back(gone);
        if (GoesInUnconverted(candidates[i], builder.m_titleSet))
            continue;
        toConvert.push_back(&item);
        gones.push_back(gone);
    }
    return ConvertTitles(job, toConvert, gones, targets, options);
}
