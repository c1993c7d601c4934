#include "engine/authoring/AuthoringStep.h"

#include "engine/ProgressSink.h"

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
