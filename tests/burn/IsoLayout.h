// Where an image's files lie, read from its ISO 9660 directory with isoinfo, and whether the
// DVD-Video files keep the order set-top players expect.
#pragma once

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "engine/processes/ShellQuote.h"
#include "support/DiscReading.h"

struct IsoFile {
    long long sector = 0; // where its data begins, in 2048-byte sectors
    long long bytes = 0;
};

// The files of one folder of the image (names without ";1").
inline std::map<std::string, IsoFile> ReadIsoFolder(const std::string& iso, const std::string& folder)
{
    std::map<std::string, IsoFile> files;
    const std::string listing = Capture("isoinfo -l -i " + ShellQuote(iso) + " 2>/dev/null");
    const std::string heading = "Directory listing of " + folder + "\n";
    std::size_t start = listing.find(heading);
    if (start == std::string::npos)
        return files;
    start += heading.size();
    const std::size_t end = listing.find("Directory listing of ", start);
    const std::string part = listing.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const std::regex line(R"re(^-\S*\s+\d+\s+\d+\s+\d+\s+(\d+) \w+ [ \d]\d \d+ \[\s*(\d+) [0-9a-f]+\]\s+(\S+?)(;1)?\s*$)re",
                          std::regex::multiline);
    for (std::sregex_iterator it(part.begin(), part.end(), line), e; it != e; ++it)
        files[(*it)[3]] = {std::stoll((*it)[2]), std::stoll((*it)[1])};
    return files;
}

// What breaks the DVD-Video order in /VIDEO_TS/ of the image, one line per fault; empty when
// per set (the video manager first, then the title sets in turn) the IFO comes first, the
// VOBs follow in order with no gap between them, and the BUP comes last.
inline std::string VideoTsLayoutFaults(const std::string& iso)
{
    const std::map<std::string, IsoFile> files = ReadIsoFolder(iso, "/VIDEO_TS/");
    if (files.empty())
        return "no /VIDEO_TS/ in the image\n";
    const std::regex dvdName(R"((VIDEO_TS|VTS_(\d\d)_(\d))\.(IFO|VOB|BUP))");
    struct Set {
        std::vector<std::pair<std::string, IsoFile>> ifo, vobs, bup;
    };
    std::map<int, Set> sets;
    for (const auto& [name, file] : files) {
        std::smatch m;
        if (!std::regex_match(name, m, dvdName))
            continue;
        Set& set = sets[m[2].matched ? std::stoi(m[2]) : 0];
        const std::string kind = m[4];
        (kind == "IFO" ? set.ifo : kind == "VOB" ? set.vobs : set.bup).push_back({name, file});
    }
    std::string faults;
    long long lastEnd = -1;
    for (const auto& [number, set] : sets) {
        if (set.ifo.size() != 1 || set.bup.size() != 1) {
            faults += "set " + std::to_string(number) + " lacks its IFO or BUP\n";
            continue;
        }
        std::vector<std::pair<std::string, IsoFile>> order = set.ifo;
        order.insert(order.end(), set.vobs.begin(), set.vobs.end()); // by name: parts in order
        order.push_back(set.bup.front());
        for (std::size_t i = 0; i < order.size(); ++i) {
            const IsoFile& f = order[i].second;
            if (f.sector < lastEnd)
                faults += order[i].first + " lies before what comes ahead of it\n";
            const bool vobAfterVob = i >= 2 && i + 1 < order.size();
            if (vobAfterVob && f.sector != lastEnd)
                faults += order[i].first + " does not follow " + order[i - 1].first + " without a gap\n";
            lastEnd = f.sector + (f.bytes + 2047) / 2048;
        }
    }
    return faults;
}
