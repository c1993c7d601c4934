// The authoring run by the names the program has always given it: CDVDMenuBuilder::Generate
// runs the authoring job (AuthoringJob.h) over the builder, with the folders of the
// temporary folder setting unless the caller hands the job's own; the workers and what they
// are handed are in AuthoringWorkers.h.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/authoring/AuthoringJob.h"
#include "engine/authoring/AuthoringWorkers.h"

// What the last run left for those who look after it: the verdict of its last conversion,
// and the title it converted (g_strFixingFile, DVDMenuBuilder.h). The job itself carries
// both as its own; a run that converted nothing leaves them as they were.
extern std::uint8_t g_fixOk;
// The event AuthorProgressThread waits for. The job's own worker is handed its event.
extern std::shared_ptr<CAutoResetEvent> g_authorEvent;

// AuthorProgress over the main window's movie list and the VIDEO_TS of the temporary folder
// setting, until g_authorEvent is signalled (at once without one). Returns 0.
int AuthorProgressThread();
