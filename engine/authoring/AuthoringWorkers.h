// The authoring job's worker threads and what they are handed: the conversion of one title
// (FixFileThread) and the estimate of the authoring tool's progress, with the event that
// stops it and the thread the user-interface thread waits for while it keeps its events going.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "engine/conversion/MovieConversion.h"
#include "engine/ProgressSink.h"

class CMovieListView;

// One conversion: the title's file, the copy to write (the conversion may change it) and the
// job's choices for every converted title (aspect, video rate), complete before the worker
// starts and read back only after it has ended.
struct FixFileJob {
    std::string source;
    std::string target;
    DvdConversionOptions options;
    std::string cause; // what the user is told when no copy came of it
    // Where "Loading <source>" and the conversion's own texts go.
    CProgressSink* sink = &PublishedSink();
    // The worker's verdict: 1 until it has ended.
    std::uint8_t fixOk = 1;
};

// Converts job->source into job->target, reporting "Loading <source>" first; the verdict goes
// into job->fixOk. Returns 0.
int FixFileThread(FixFileJob* job);

// An event that releases one wait and then stands unsignalled again.
class CAutoResetEvent {
public:
    void Set();
    void Reset();
    // True when the event was signalled within ms milliseconds (and is now unsignalled).
    bool Wait(int ms);

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_signalled = false;
};

// Estimates the authoring tool's progress from the growth of the output folder against the
// movies' total size (MiB), every 3 s until the event is signalled; once the output has
// passed the total, no more.
void AuthorProgress(CAutoResetEvent& event, const std::string& outputFolder, double inputMiB, CProgressSink& sink);
// The movies' total size in MiB: every row's file that is found, the row count read again
// before each row (the list is the main window's, read while the job runs).
double MovieListMegabytes(const CMovieListView* movies);
// Adds the size in bytes of every file below folder, at any depth, to total.
void SumFolderSize(const std::string& folder, double& total);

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
    bool WaitPumping();
    ~CWorker();

private:
    std::thread m_thread;
    std::atomic<bool> m_done{false};
};
