// One step of the authoring job (the menus, the titles, the authoring tool), the context
// every step is handed, and what a step hands back: ok, or the cause and the run's own text
// for the step that failed.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/conversion/DiscVideoRate.h"

class CAutoResetEvent;
class CDVDMenuBuilder;
class CJobFolders;
class CMovieListView;
class CProgressSink;

// What a job hands the authoring run besides the menu builder and its folders.
struct AuthoringJobFiles {
    // The folder of the job's tools j2v, encmpeg, mpx, smx and ddas, which are run by their
    // full paths there; the conversion writes its trace file mcltrace.txt there too.
    std::string toolFolder;
    // Told the path of each converted copy's partial file once the run has made it and
    // before the conversion writes into it, so the job can write it down as its own.
    std::function<void(const std::string& partPath)> ownPartFile;
    // Told the path of each finished copy and the title file it was converted from, so the
    // job can write it down as its own.
    std::function<void(const std::string& copyPath, const std::string& titleFile)> ownCopy;
    // Bytes the disc holds for VIDEO_TS: the video rate is chosen so that the disc fits it.
    double discBytes = (double)kDvdCapacityBytes;
};

// Everything a step is handed, and what the steps and their workers hand on.
struct AuthoringContext {
    CDVDMenuBuilder& builder;
    const CJobFolders& folders;
    CProgressSink& sink;
    const AuthoringJobFiles& files;
    // The main window's rows: the size of their files measures the authoring tool's progress.
    const CMovieListView* movies;

    // Tells the authoring progress worker that the authoring tool has ended; new every run.
    std::shared_ptr<CAutoResetEvent> authorEvent;
    // Why titles cannot be read: said when the authoring tool then fails on them.
    std::vector<std::string> unreadable;

    // The work folder with its trailing "/", as the file names are joined to it.
    std::string WorkDir() const;
    // The full path of one of the job's tools.
    std::string Tool(const char* name) const;
};

struct StepResult {
    bool ok = true;
    std::string cause;   // why, for the user; empty when nothing more is known
    std::string failure; // the text the run ends with ("Fail to Create menu.", ...)

    static StepResult Done() { return StepResult(); }
    static StepResult Failed(std::string cause, std::string failure)
    {
        return StepResult{false, std::move(cause), std::move(failure)};
    }
};

class CAuthoringStep {
public:
    virtual ~CAuthoringStep() = default;
    // Does the step's work for the job; the job ends at the first step that fails.
    virtual StepResult Run(AuthoringContext& job) = 0;
};

// A red log line that tells why what follows failed; nothing when there is no cause.
void ReportCause(CProgressSink& sink, const std::string& cause);
// The red log lines of a failed step or set-up: its cause when known, then its text.
void ReportFailure(CProgressSink& sink, const StepResult& result);
