// The authoring run's workers and the data they hand back (CDVDMenuBuilder::Generate).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "engine/MovieConversion.h"

// One conversion: the title's file, the copy to write (the conversion may change it) and the
// job's choices for every converted title (aspect, video rate).
struct FixFileJob {
    std::string source;
    std::string target;
    DvdConversionOptions options;
    std::string cause; // what the user is told when no copy came of it
};

// What a job hands the authoring run (CDVDMenuBuilder::Generate).
struct AuthoringJobFiles {
    // The folder of the job's tools j2v, encmpeg, mpx, smx and ddas, which are run by their
    // full paths there; the conversion writes its trace file mcltrace.txt there too.
    std::string toolFolder;
    // Told the path of each converted copy's partial file once the run has made it and
    // before the conversion writes into it, so the job can write it down as its own.
    std::function<void(const std::string& partPath)> ownPartFile;
};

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

// Verdict of the conversion worker: 1 before it starts, its result after it has ended.
extern std::uint8_t g_fixOk;
// Tells the authoring progress worker that the authoring tool has ended; new at every run.
extern std::shared_ptr<CAutoResetEvent> g_authorEvent;

// Converts job->source into job->target, reporting "Loading <source>" first. Returns 0.
int FixFileThread(FixFileJob* job);
// Estimates the authoring tool's progress from the growth of VIDEO_TS against the movies'
// total size, every 3 s until g_authorEvent is signalled. Returns 0.
int AuthorProgressThread();
// Adds the size in bytes of every file below folder, at any depth, to total.
void SumFolderSize(const std::string& folder, double& total);
