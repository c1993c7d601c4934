// A folder of one running program inside a folder that every window of the program shares
// (the user's cache folder): made by mkdtemp under a prefix, so no other process takes it, with
// a record inside that says whose it is and stays locked for as long as the folder is in use.
// A folder whose lock nobody holds any more belongs to a program that has ended, however it
// ended, and the next program's RemoveAbandoned removes it. Folders are known by that record,
// never by their names alone. A program ended by SIGTERM, SIGINT or SIGHUP removes its
// folders itself, in its ending's clean-up.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "engine/processes/ProgramEnding.h"
// What kind of folder: its name prefix, its record's name and first words, and what the
// messages call it.
struct ProcessFolderKind {
    const char* prefix;      // "job-": the folders are "job-XXXXXX"
    const char* recordName;  // ".job"
    const char* recordText;  // the record's first words; the process id follows
    const char* noun;        // "tool folder", in causes and trace lines
    const char* owner;       // "job", as in "the tool folder of an ended job"
};

class CProcessFolder {
public:
    explicit CProcessFolder(const ProcessFolderKind& kind) : m_kind(kind) {}
    // Remove().
    ~CProcessFolder();
    CProcessFolder(const CProcessFolder&) = delete;
    CProcessFolder& operator=(const CProcessFolder&) = delete;

    // Removes the abandoned folders of this kind in parent (made when missing), then makes
    // this program's. False, with the cause for the user (also in the trace log), when it
    // cannot be made.
    bool Make(const std::string& parent, std::string& cause);
    // The folder, without a trailing "/"; empty before Make.
    const std::string& Path() const { return m_path; }
    // Whether the folder made is still there as it was made.
    bool IsThere() const;
    // Deletes the folder with everything in it, when its name still names the folder made.
    // The process's current directory must be elsewhere by then: a folder that is current
    // stays (emptied).
    void Remove();

    // Removes every folder of this kind in parent whose record is the program's and no longer
    // locked. Folders without such a record, and links, are left alone.
    static void RemoveAbandoned(const std::string& parent, const ProcessFolderKind& kind);

private:
    ProcessFolderKind m_kind;
    std::string m_path;
    int m_lockFd = -1;
    dev_t m_dev = 0;
    ino_t m_ino = 0;
    int m_parentFd = -1; // the folder's parent, for the clean-up at an end on a signal
    std::unique_ptr<CEndingCleanup> m_cleanup;
};
