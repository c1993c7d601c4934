// The authoring run: the menus, the titles and the authoring tool as a short list of steps
// (MenuStep, TitlesStep, AuthorStep), each handed the one job context (AuthoringStep.h). The
// job reads no settings and no process-wide data: the burn job hands it its folders, its
// window as the sink, its rows and its tool folder.
#pragma once

#include <memory>
#include <vector>

#include "engine/authoring/AuthoringStep.h"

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

private:
    AuthoringContext m_context;
    std::vector<std::unique_ptr<CAuthoringStep>> m_steps;
};
