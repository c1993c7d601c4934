// Quoting for /bin/sh: every path or value that goes into a tool's command line is quoted
// here, so no file name can run a command.
#pragma once

#include <string>
#include <vector>

// The value in single quotes for /bin/sh; an embedded ' becomes '\''.
std::string ShellQuote(const std::string& value);

// Splits a command line into its words by the quoting rules of /bin/sh (blanks separate
// words; '...' is literal; "..." keeps its text, with \ escaping " \ $ ` and a line end;
// \ outside quotes takes the next character literally). Nothing is expanded. False when a
// quote is left open.
bool SplitCommandLine(const std::string& line, std::vector<std::string>& words);
