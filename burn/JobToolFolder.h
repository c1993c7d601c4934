// One job's own tool folder, GetToolDir() + "/job-XXXXXX": the launchers of that job alone and
// the conversion's trace, so that two windows' jobs never run, replace or remove each other's
// tools. The record file inside tells whose folder it is and is locked for as long as the
// folder is in use; a folder whose lock nobody holds any more belongs to a job whose program
// has ended, however it ended, and the next job's start removes it.
#pragma once

#include <string>

class CJobToolFolder {
public:
    CJobToolFolder() = default;
    // Remove().
    ~CJobToolFolder();
    CJobToolFolder(const CJobToolFolder&) = delete;
    CJobToolFolder& operator=(const CJobToolFolder&) = delete;

    // Removes the folders of ended jobs, then makes this job's. False, with the cause for
    // the user, when it cannot be made.
    bool Make(std::string& cause);
    // The folder, without a trailing "/"; empty before Make.
    const std::string& Path() const { return m_path; }
    // Deletes the folder with everything in it. The process's current directory must be
    // elsewhere by then: a folder that is current stays (emptied).
    void Remove();

    // Removes every tool folder of GetToolDir() whose record is the program's and no longer
    // locked. Folders without such a record are left alone.
    static void RemoveAbandoned();

    static constexpr const char* kRecordName = ".job";
    static constexpr const char* kNamePrefix = "job-";

private:
    std::string m_path;
    int m_lockFd = -1;
};
