// The authoring job as the burn job builds and runs it, for tests that run it on their own
// temporary folder: its folders there, the test's sink, rows and tool folder.
#pragma once

#include <string>

#include "engine/authoring/AuthoringJob.h"

// Runs the authoring job over builder in the job folders of the temporary folder temp (no
// trailing "/"), reporting to sink and measuring rows (may be null), with the tool folder and
// the partial-copy hook of files. True when every step succeeded.
bool RunAuthoringJob(CDVDMenuBuilder& builder, const std::string& temp, CProgressSink& sink,
                     const CMovieListView* rows, const AuthoringJobFiles& files);

// The work folder of a job in temp, with its trailing "/": where the menu pictures, the
// menus and the XML files go.
std::string JobWorkDir(const std::string& temp);
