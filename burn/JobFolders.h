// The folders a job makes in the temporary folder (TEMP, VIDEO_TS, AUDIO_TS) and which of
// them it may delete without asking: only folders it made itself, holding only files it
// makes. What it made is written down in the temporary folder's file ".OmbrelDVD".
#pragma once

#include <string>
#include <vector>

class CJobFolders {
public:
    explicit CJobFolders(std::string tempFolder);

    const std::string& TempFolder() const { return m_temp; }
    std::string WorkFolder() const { return m_temp + "/TEMP"; }

    // Makes the temporary folder when it is missing and writes into it. False, with the
    // cause for the user, when that cannot be done.
    bool MakeUsable(std::string& cause);

    // A folder in the way of a new job that may only go with the user's word.
    struct Doubt {
        std::string path;
        bool keptResult; // the DVD an earlier job kept; else files OmbrelDVD did not make
    };
    std::vector<Doubt> Doubts() const;

    // Deletes the three folders, whatever they hold, and makes them anew as the job's own.
    // False, with the cause, when one of them cannot be emptied or made.
    bool MakeFresh(std::string& cause);

    // The authored folders are the job's result: the next job asks before it deletes them.
    void KeepOutput();
    // Delete the files the job makes from the work folder, or from VIDEO_TS and AUDIO_TS,
    // and each folder when nothing else is left in it.
    void RemoveWork();
    void RemoveOutput();

    // Whether a file of that name in that folder (TEMP, VIDEO_TS or AUDIO_TS) is one the
    // program writes there.
    static bool IsOwnFileName(const std::string& folder, const std::string& name);

    static constexpr const char* kRecordName = ".OmbrelDVD";

private:
    struct Entry {
        std::string name;
        std::string state; // "work" or "kept"
        std::string identity;
    };
    std::vector<Entry> Load() const;
    bool Save(const std::vector<Entry>& entries) const;
    const Entry* Find(const std::vector<Entry>& entries, const std::string& name) const;
    bool IsOwn(const std::vector<Entry>& entries, const std::string& name) const;
    void RemoveOwnFiles(const std::string& name);

    std::string m_temp;
};
