// The program's own command-line options: --help and --version print and end the program
// before any window or display is needed. Every other argument is left to the start (the tip
// of the day looks for /Embedding and /Automation).
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

// The version of this build, as the project names it.
std::string ProgramVersion();

// For arguments (without the program's name) that ask for help or the version: what to print
// has been written to out and the exit code is returned. Nothing otherwise: the program starts.
std::optional<int> RunInformationOptions(const std::vector<std::string>& args, std::ostream& out);
