/*
 * Builds the job's folders before the job that is given them, so they outlive it, then runs the
 * job once and returns its result.
 */
#include "support/AuthoringJobRun.h"

#include "engine/authoring/JobFolders.h"

bool RunAuthoringJob(CDVDMenuBuilder& builder, const std::string& temp, CProgressSink& sink,
                     const CMovieListView* rows, const AuthoringJobFiles& files)
{
    const CJobFolders folders(temp);
    CAuthoringJob job(builder, folders, sink, files, rows);
    return job.Run();
}

std::string JobWorkDir(const std::string& temp)
{
    return CJobFolders::WorkFolderOf(temp) + "/";
}
