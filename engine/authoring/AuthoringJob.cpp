/*
 * Runs the authoring as three steps in a fixed order, all working on one shared context; the first
 * that fails has its cause reported and ends the job.
 */
#include "engine/authoring/AuthoringJob.h"

#include "engine/authoring/AuthorStep.h"
#include "engine/authoring/AuthoringWorkers.h"
#include "engine/authoring/MenuStep.h"
#include "engine/authoring/TitlesStep.h"

CAuthoringJob::CAuthoringJob(CDVDMenuBuilder& builder, const CJobFolders& folders, CProgressSink& sink,
                             const AuthoringJobFiles& files, const CMovieListView* movies)
    : m_context{builder, folders, sink, files, movies, nullptr, {}}
{
    m_steps.push_back(std::make_unique<CMenuStep>());
    m_steps.push_back(std::make_unique<CTitlesStep>());
    m_steps.push_back(std::make_unique<CAuthorStep>());
}

CAuthoringJob::~CAuthoringJob() = default;

bool CAuthoringJob::Run()
{
    // A new event each run, so a signal left from an earlier one cannot end this run's progress
    // worker early.
    m_context.authorEvent = std::make_shared<CAutoResetEvent>();
    for (const auto& step : m_steps) {
        const StepResult result = step->Run(m_context);
        if (!result.ok) {
            ReportFailure(m_context.sink, result);
            return false;
        }
    }
    return true;
}
