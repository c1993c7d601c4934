// The trace log as the tests read it: the texts of its lines, each line without the time and
// the id of the process that wrote it.
#pragma once

#include <string>
#include <vector>

// The texts of the lines of the trace log (TraceLogPath), in order; a line that does not begin
// with a time and a process id comes back whole.
std::vector<std::string> TraceLogTexts();
