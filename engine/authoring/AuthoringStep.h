// One step of the authoring job (the menus, the titles, the authoring tool) and what it
// hands back: ok, or the cause and the run's own text for the step that failed.
#pragma once

#include <string>

class CProgressSink;
struct AuthoringContext;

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
