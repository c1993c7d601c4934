// The job's last step: the authoring description dvd.xml and the authoring tool, which writes
// VIDEO_TS into the temporary folder while a worker estimates its progress.
#pragma once

#include "engine/authoring/AuthoringStep.h"

class CAuthorStep : public CAuthoringStep {
public:
    StepResult Run(AuthoringContext& job) override;
};
