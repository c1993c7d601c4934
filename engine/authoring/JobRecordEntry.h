// The lines of the record ".OmbrelDVD" in which the jobs of a temporary folder write down
// what they made there: their folders, the partial copies they were writing, and the converted
// copies they finished.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/files/FileIdentity.h"

enum class RecordedState {
    WorkFolder, // a folder a job made and works in
    KeptFolder, // an authored folder kept as the job's result
    PartFile,   // a converted copy while it was written
    Copy,       // a finished converted copy
};

struct JobRecordEntry {
    RecordedState state = RecordedState::WorkFolder;
    std::string name; // a folder's name, or a partial or converted copy's path
    // A folder or a partial copy as it was made.
    std::optional<FileIdentity> identity;
    std::string mark; // a folder's mark
    // A converted copy as it was written; absent in records of before it was written down so,
    // whose copies can no longer be told from a file made later at their place.
    std::optional<WrittenFile> written;
    std::string source; // a converted copy's movie file: "device:inode"

    bool IsFolder() const { return state == RecordedState::WorkFolder || state == RecordedState::KeptFolder; }
};

// The entries of a record's text. A record that begins with one of the program's first lines
// is whole only with its last line "end"; one cut short, or of any other kind, names nothing.
std::vector<JobRecordEntry> ParseJobRecord(const std::string& text);

// The whole record for entries, with its first and last lines.
std::string FormatJobRecord(const std::vector<JobRecordEntry>& entries);
