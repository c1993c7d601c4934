// The folders a job makes in the temporary folder (TEMP, VIDEO_TS, AUDIO_TS) and which of
// them it may delete without asking: only folders it made itself, holding only files it
// makes. What it made is written down in the temporary folder's file ".OmbrelDVD", which the
// job also locks for its whole run, so that two jobs never work in one temporary folder: each
// folder by its identity and by a random mark the job writes into it (a file system without
// birth times gives a folder made anew the inode of the one removed, never the mark), and the
// converted copies of its titles, each as it stood once written (identity, change time and
// size: a file made anew at its place may get its inode, not those), so that a later job
// removes those its own list does not use.
#pragma once

#include <string>
#include <vector>

#include "engine/authoring/JobRecordEntry.h"
#include "engine/files/FileIdentity.h"

class CJobFolders {
public:
    explicit CJobFolders(std::string tempFolder);
    // Gives up the lock.
    ~CJobFolders();
    CJobFolders(const CJobFolders&) = delete;
    CJobFolders& operator=(const CJobFolders&) = delete;

    // The job's folders, each without a trailing "/".
    const std::string& TempFolder() const { return m_temp; }
    std::string WorkFolder() const { return WorkFolderOf(m_temp); }
    std::string VideoTsFolder() const { return VideoTsFolderOf(m_temp); }

    // The same places for a temporary folder given as a path without a trailing "/", for
    // those who name them without running a job there.
    static std::string WorkFolderOf(const std::string& temp) { return temp + "/" + kWorkName; }
    static std::string VideoTsFolderOf(const std::string& temp) { return temp + "/" + kVideoTsName; }
    static std::string CopyPathOf(const std::string& temp, const std::string& copyName) { return temp + "/" + copyName; }

    // The work folder (menu pictures, menus, the XML files) and the authoring tool's output.
    static constexpr const char* kWorkName = "TEMP";
    static constexpr const char* kVideoTsName = "VIDEO_TS";
    static constexpr const char* kAudioTsName = "AUDIO_TS";

    // Makes the temporary folder when it is missing and takes the job's lock on its record,
    // held until this object goes or the process ends, however it ends. False, with the
    // cause for the user, when the folder cannot be made or written to, or when another job
    // holds the lock: then Busy() is true and nothing in the folder has been touched.
    bool MakeUsable(std::string& cause);
    bool Busy() const { return m_busy; }

    // Why the job cannot go on when a file of the movie list lies in one of the folders the
    // job empties (under any name, or as a link there); empty when none does.
    std::string TitleInside(const CFileSet& titles) const;

    // A folder in the way of a new job that may only go with the user's word.
    struct Doubt {
        std::string path;
        bool keptResult; // the DVD an earlier job kept; else files OmbrelDVD did not make
    };
    std::vector<Doubt> Doubts() const;

    // What becomes of the converted copies earlier jobs made of movies the job's list does not
    // have: removed, or kept written down for a later job (another window may have them in its
    // list).
    enum class OldCopies { Remove, Keep };

    // Deletes the three folders, whatever they hold, and makes them anew as the job's own;
    // removes what earlier jobs wrote down as their partial copies, and, unless they are to
    // be kept, the converted copies they wrote down of movies that are none of titles (a copy
    // of a title stays), unless it is a title's file. False, with the cause, when one of the
    // folders cannot be emptied or made.
    bool MakeFresh(std::string& cause, const CFileSet& titles = CFileSet(), OldCopies oldCopies = OldCopies::Remove);
    // How many such copies the last MakeFresh kept.
    int KeptCopies() const { return m_keptCopies; }

    // The authored folders are the job's result: the next job asks before it deletes them.
    void KeepOutput();
    // Delete the files the job makes from the work folder, or from VIDEO_TS and AUDIO_TS,
    // and each folder when nothing else is left in it. RemoveWork also removes what is left
    // of the job's partial copies.
    void RemoveWork();
    void RemoveOutput();

    // Writes down the file at path (a converted copy's partial file, just made) as the job's
    // own: whoever finds it still there later knows it for a leftover.
    void OwnPartFile(const std::string& path);
    // Writes down the finished copy at path, converted from the movie file title, as the
    // job's own, in place of what was written down for that path before.
    void OwnCopy(const std::string& path, const std::string& title);

    // Whether a file of that name in that folder (TEMP, VIDEO_TS or AUDIO_TS) is one the
    // program writes there.
    static bool IsOwnFileName(const std::string& folder, const std::string& name);

    static constexpr const char* kRecordName = ".OmbrelDVD";
    // The file in each of the three folders that holds the folder's mark.
    static constexpr const char* kMarkName = ".OmbrelDVD-folder";

private:
    std::vector<JobRecordEntry> Load() const;
    bool Save(const std::vector<JobRecordEntry>& entries);
    const JobRecordEntry* Find(const std::vector<JobRecordEntry>& entries, const std::string& name) const;
    bool IsOwn(const std::vector<JobRecordEntry>& entries, const std::string& name) const;
    // Whether the folder open at fd is the one e names: its identity and its mark.
    static bool IsOwnFolder(int fd, const JobRecordEntry& e);
    // Whether the file e names is still there as recorded and is no title's; removed then
    // when remove is set.
    bool RemoveRecordedFile(const JobRecordEntry& e, bool remove) const;
    bool TakeLock(std::string& cause);
    void RemoveOwnFiles(const std::string& name);
    void RemovePartFiles();
    void RemoveUnusedCopies(const CFileSet& titles, OldCopies oldCopies);

    std::string m_temp;
    int m_recordFd = -1; // the locked record while the job runs
    bool m_busy = false;
    int m_keptCopies = 0;
    CFileSet m_titles;
};
