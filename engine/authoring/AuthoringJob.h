// The job that CDVDMenuBuilder::Generate runs: the menus, the titles and the authoring tool
// as a short list of steps (MenuStep, TitlesStep, AuthorStep), each handed the one job
// context below. The job reads no settings and no process-wide data: its folders, sink and
// movie list are handed to it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/authoring/AuthoringStep.h"

class CAutoResetEvent;
class CDVDMenuBuilder;
class CJobFolders;
class CMovieListView;
class CProgressSink;

// What a job hands the authoring run besides the menu builder.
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
    // The job's folders in its temporary folder; none: those of the temporary folder setting.
    const CJobFolders* folders = nullptr;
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
    // The title converted last (empty before any) and the verdict of its conversion (1 before any).
    std::string fixingFile;
    std::uint8_t fixOk = 1;
    // Why titles cannot be read: said when the authoring tool then fails on them.
    std::vector<std::string> unreadable;

    // The work folder with its trailing "/", as the file names are joined to it.
    std::string WorkDir() const;
    // The full path of one of the job's tools.
    std::string Tool(const char* name) const;
};

class CAuthoringJob {
public:
    CAuthoringJob(CDVDMenuBuilder& builder, const CJobFolders& folders, CProgressSink& sink,
                  const AuthoringJobFiles& files, const CMovieListView* movies);
    ~CAuthoringJob();
    CAuthoringJob(const CAuthoringJob&) = delete;
    CAuthoringJob& operator=(const CAuthoringJob&) = delete;

    // Runs the steps in order up to the first that fails, whose cause and text then go to
    // the sink. True when every step succeeded.
    bool Run();
    const AuthoringContext& Context() const { return m_context; }

private:
    AuthoringContext m_context;
    std::vector<std::unique_ptr<CAuthoringStep>> m_steps;
};
