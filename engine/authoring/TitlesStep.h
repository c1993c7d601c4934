// The job's second step: every title is checked, the disc's one title set format and video
// rate are chosen, and each title that does not go in as it is gets a DVD-compliant copy,
// converted on a worker thread while the user-interface thread keeps its events going.
#pragma once

#include "engine/authoring/AuthoringStep.h"

class CTitlesStep : public CAuthoringStep {
public:
    StepResult Run(AuthoringContext& job) override;
};
