/*
 * Converts one title and estimates the authoring progress by comparing the growth of the output
 * folder with the movies' total size, both in MiB. CAutoResetEvent is both the estimate's timer
 * and its stop signal. CWorker runs a callable on its own thread, whose last act is to raise a
 * flag; WaitPumping polls that flag between message dispatches and then joins.
 */
#include "engine/authoring/AuthoringWorkers.h"

#include <dirent.h>
#include <sys/stat.h>

#include <chrono>

#include "engine/movies/MovieInfo.h"
#include "engine/movies/MovieListView.h"
#include "engine/Utilities.h"

namespace {
constexpr double kMiB = 1048576.0;
// How often the authoring tool's output is measured.
constexpr int kProgressPeriodMs = 3000;
} // namespace

int FixFileThread(FixFileJob* job)
{
    job->sink->Report("Loading " + job->source, 0, kReportStatusBar, kReportGreen);
    job->fixOk = ConvertToDvdMpeg(job->sink, job->source, job->target, job->options, &job->cause) ? 1 : 0;
    return 0;
}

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
    // The flag is the predicate, so a Set that came before the wait still counts and a spurious
    // wake-up does not end it.
    if (!m_cond.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_signalled; }))
        return false;
    m_signalled = false;
    return true;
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
        // The link itself is measured, not its target, so a link to a parent folder cannot make
        // the recursion endless.
        if (lstat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            SumFolderSize(path, total); // a folder itself counts nothing
        else
            total += (double)st.st_size;
    }
    closedir(dir);
}

double MovieListMegabytes(const CMovieListView* movies)
{
    double total = 0;
    for (int row = 0; movies && row < movies->GetItemCount(); ++row) {
        CMovieInfo* movie = movies->GetMovie(row);
        struct stat st;
        // Follows links, unlike SumFolderSize: a linked movie counts with its target's size.
        if (movie && stat(movie->m_strPath.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            total += (double)st.st_size;
    }
    return total / kMiB;
}

void AuthorProgress(CAutoResetEvent& event, const std::string& outputFolder, double inputMiB, CProgressSink& sink)
{
    double outputSize = 0;
    sink.Report("Create DVD structure...", 0, kReportStatusBar, kReportGreen);
    for (;;) {
        if (event.Wait(kProgressPeriodMs))
            return;
        // With 4000 MiB of input, a measurement of 4001 is still reported; later rounds skip the
        // folder scan and only wait for the event.
        if (outputSize > inputMiB)
            continue;
        double bytes = 0;
        SumFolderSize(outputFolder, bytes);
        outputSize = bytes / kMiB;
        // Without an input size there is nothing to measure against: no estimate, 0.
        int percent = inputMiB > 0 ? PercentOf(outputSize, inputMiB) : 0;
        sink.Report("Create DVD structure...", percent, kReportStatusBar, kReportGreen);
    }
}

bool CWorker::WaitPumping()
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

CWorker::~CWorker()
{
    // Destroying a std::thread that is still joinable would terminate the program.
    if (m_thread.joinable())
        WaitPumping();
}
