/*
 * Joins folder and file names for the steps with a slash, and sends a failed step's messages to
 * the sink in red, the cause ahead of the closing text.
 */
#include "engine/authoring/AuthoringStep.h"

#include "engine/ProgressSink.h"
#include "engine/authoring/JobFolders.h"

std::string AuthoringContext::WorkDir() const
{
    return folders.WorkFolder() + "/";
}

std::string AuthoringContext::Tool(const char* name) const
{
    return files.toolFolder + "/" + name;
}

void ReportCause(CProgressSink& sink, const std::string& cause)
{
    if (!cause.empty())
        sink.Report(cause, 0, kReportLogStatusBar, kReportRed);
}

void ReportFailure(CProgressSink& sink, const StepResult& result)
{
    ReportCause(sink, result.cause);
    sink.Report(result.failure, 0, kReportLogStatusBar, kReportRed);
}
