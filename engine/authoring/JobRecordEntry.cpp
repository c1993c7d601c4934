#include "engine/authoring/JobRecordEntry.h"

#include <cctype>
#include <cstdio>
#include <sstream>

namespace {

// The record's first line. It is rewritten in place (the lock stays on one file), and a job
// killed while writing it leaves it cut short, without its last line.
const char kHeader[] = "# What OmbrelDVD's jobs made here: folder state identity mark, part identity path, or "
                       "copy identity movie path changed size; then end.";
// Records whose copies were written down by their identity alone.
const char kUnstampedHeader[] = "# What OmbrelDVD's jobs made here: folder state identity mark, part identity path, or "
                                "copy identity movie path; then end.";
// Records written before folders had marks: their folders are asked about.
const char kUnmarkedHeader[] = "# What OmbrelDVD's jobs made here: folder state identity, or part identity path; then end.";
const char kEnd[] = "end";
// Records written whole by a rename, before the record was locked.
const char kOldHeader[] = "# Folders that OmbrelDVD made here for its jobs: folder, state, identity.";

// What stands for an identity that could not be taken.
const char kNoIdentity[] = "-";

// Paths in the record stand on one line as one word: blanks, line ends and "%" as %XX.
std::string EncodePath(const std::string& path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if (c <= 0x20 || c == '%' || c == 0x7F) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += (char)c;
        }
    }
    return out;
}

std::string DecodePath(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit((unsigned char)text[i + 1]) &&
            std::isxdigit((unsigned char)text[i + 2])) {
            out += (char)std::stoi(text.substr(i + 1, 2), nullptr, 16);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string IdentityText(const std::optional<FileIdentity>& identity)
{
    return identity ? identity->Text() : kNoIdentity;
}

std::string TimeText(const timespec& t)
{
    char text[48];
    std::snprintf(text, sizeof text, "%lld.%09ld", (long long)t.tv_sec, (long)t.tv_nsec);
    return text;
}

std::optional<timespec> TimeFromText(const std::string& text)
{
    long long seconds = 0;
    long nanoseconds = 0;
    char end = 0;
    if (std::sscanf(text.c_str(), "%lld.%ld%c", &seconds, &nanoseconds, &end) != 2 || nanoseconds < 0 ||
        nanoseconds > 999999999)
        return std::nullopt;
    const timespec t{(time_t)seconds, nanoseconds};
    if (TimeText(t) != text)
        return std::nullopt;
    return t;
}

std::optional<long long> SizeFromText(const std::string& text)
{
    long long size = -1;
    char end = 0;
    if (std::sscanf(text.c_str(), "%lld%c", &size, &end) != 1 || size < 0 || std::to_string(size) != text)
        return std::nullopt;
    return size;
}

const char* StateWord(RecordedState state)
{
    return state == RecordedState::KeptFolder ? "kept" : "work";
}

// One line of the record; nothing for a line it does not know.
std::optional<JobRecordEntry> ParseLine(const std::string& line)
{
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;)
        w.push_back(word);
    if (w.size() < 3)
        return std::nullopt;
    JobRecordEntry e;
    if (w[0] == "part") {
        e.state = RecordedState::PartFile;
        e.identity = FileIdentity::FromText(w[1]);
        e.name = DecodePath(w[2]);
        return e;
    }
    if (w[0] == "copy") {
        if (w.size() < 4)
            return std::nullopt;
        e.state = RecordedState::Copy;
        e.identity = FileIdentity::FromText(w[1]);
        e.source = w[2];
        e.name = DecodePath(w[3]);
        if (w.size() >= 6 && e.identity) {
            const std::optional<timespec> changed = TimeFromText(w[4]);
            const std::optional<long long> size = SizeFromText(w[5]);
            if (changed && size)
                e.written = WrittenFile{*e.identity, *changed, *size};
        }
        return e;
    }
    if (w[1] != "work" && w[1] != "kept")
        return std::nullopt;
    e.state = w[1] == "kept" ? RecordedState::KeptFolder : RecordedState::WorkFolder;
    e.name = w[0];
    e.identity = FileIdentity::FromText(w[2]);
    if (w.size() >= 4)
        e.mark = w[3];
    return e;
}

} // namespace

std::vector<JobRecordEntry> ParseJobRecord(const std::string& text)
{
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line))
        return {};
    const bool whole = line == kOldHeader;
    if (!whole && line != kHeader && line != kUnstampedHeader && line != kUnmarkedHeader)
        return {};
    std::vector<JobRecordEntry> entries;
    while (std::getline(lines, line)) {
        if (line == kEnd)
            return entries;
        if (std::optional<JobRecordEntry> e = ParseLine(line))
            entries.push_back(std::move(*e));
    }
    return whole ? entries : std::vector<JobRecordEntry>{};
}

std::string FormatJobRecord(const std::vector<JobRecordEntry>& entries)
{
    std::string text = std::string(kHeader) + "\n";
    for (const JobRecordEntry& e : entries) {
        switch (e.state) {
        case RecordedState::PartFile:
            text += "part " + IdentityText(e.identity) + " " + EncodePath(e.name) + "\n";
            break;
        case RecordedState::Copy:
            // A copy without what tells it from a later file is not written down at all.
            if (e.written)
                text += "copy " + e.written->identity.Text() + " " + e.source + " " + EncodePath(e.name) + " " +
                        TimeText(e.written->changed) + " " + std::to_string(e.written->size) + "\n";
            break;
        case RecordedState::WorkFolder:
        case RecordedState::KeptFolder:
            text += e.name + " " + StateWord(e.state) + " " + IdentityText(e.identity) +
                    (e.mark.empty() ? "" : " " + e.mark) + "\n";
            break;
        }
    }
    return text + kEnd + "\n";
}
