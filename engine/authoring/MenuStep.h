// The job's first step: one menu MPEG per page, made from the page's picture and button
// overlays by three tools in turn (encode, multiplex, subpictures) in the work folder.
#pragma once

#include <cstddef>

#include "engine/authoring/AuthoringStep.h"

class CMenuStep : public CAuthoringStep {
public:
    StepResult Run(AuthoringContext& job) override;
    // What the gauge counts for that many pages: every tool run of every page.
    static std::size_t GaugeSteps(std::size_t pages);
};
