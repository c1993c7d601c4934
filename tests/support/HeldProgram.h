// A stand-in for a DVD tool that holds a job at that tool: once started it writes dir/held and
// waits until dir/go exists (five minutes at most), then runs the real program.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "engine/processes/ShellQuote.h"
#include "support/TestEnv.h"

// Writes the stand-in named `name` into folder bin (made when missing), running `real` once
// let go; put bin first on PATH to use it.
inline void WriteHeldProgram(const std::string& bin, const std::string& name, const std::string& real,
                             const std::string& dir)
{
    std::filesystem::create_directories(bin);
    const std::string path = bin + "/" + name;
    WriteWholeFile(path, "#!/bin/sh\n"
                         ": > " + ShellQuote(dir + "/held") + "\n"
                         "n=0\n"
                         "while [ ! -e " + ShellQuote(dir + "/go") + " ]; do\n"
                         "  sleep 0.1; n=$((n + 1)); [ $n -lt 3000 ] || exit 9\n"
                         "done\n"
                         "exec " + ShellQuote(real) + " \"$@\"\n");
    chmod(path.c_str(), 0755);
}
