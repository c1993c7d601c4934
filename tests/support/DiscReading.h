// Reading authored discs and images back with the command-line readers (lsdvd, isoinfo).
#pragma once

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "engine/processes/ShellQuote.h"

// Everything a command writes on its standard output.
inline std::string Capture(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

// A title of an authored disc as lsdvd reads it.
struct DiscTitle {
    double seconds;
};

inline std::vector<DiscTitle> ReadTitles(const std::string& dvdFolder)
{
    const std::string out = Capture("lsdvd " + ShellQuote(dvdFolder) + " 2>/dev/null");
    std::vector<DiscTitle> titles;
    const std::regex line(R"re(Title: \d+, Length: (\d+):(\d+):(\d+)\.(\d+))re");
    for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it) {
        const std::smatch& m = *it;
        titles.push_back({std::stoi(m[1]) * 3600.0 + std::stoi(m[2]) * 60.0 + std::stoi(m[3]) +
                          std::stoi(m[4]) / 1000.0});
    }
    return titles;
}
