// One job's own tool folder, GetToolDir() + "/job-XXXXXX": the launchers of that job alone and
// the conversion's trace, so that two windows' jobs never run, replace or remove each other's
// tools. It is a folder of the running program (CProcessFolder): its record tells whose it is
// and is locked for as long as the folder is in use, and the next job's start removes the
// folder of a job whose program has ended.
#pragma once

#include <string>

#include "engine/processes/ProcessFolder.h"
#include "engine/Utilities.h"

class CJobToolFolder {
public:
    CJobToolFolder() = default;
    CJobToolFolder(const CJobToolFolder&) = delete;
    CJobToolFolder& operator=(const CJobToolFolder&) = delete;

    // Removes the folders of ended jobs, then makes this job's. False, with the cause for
    // the user, when it cannot be made.
    bool Make(std::string& cause) { return m_folder.Make(GetParent(), cause); }
    // The folder, without a trailing "/"; empty before Make.
    const std::string& Path() const { return m_folder.Path(); }
    // Deletes the folder with everything in it. The process's current directory must be
    // elsewhere by then: a folder that is current stays (emptied).
    void Remove() { m_folder.Remove(); }

    // Removes every tool folder of GetToolDir() whose record is the program's and no longer
    // locked. Folders without such a record are left alone.
    static void RemoveAbandoned() { CProcessFolder::RemoveAbandoned(GetParent(), kKind); }

    static constexpr const char* kRecordName = ".job";
    static constexpr const char* kNamePrefix = "job-";

private:
    static std::string GetParent() { return GetToolDir(); }
    static constexpr ProcessFolderKind kKind{kNamePrefix, kRecordName, "OmbrelDVD tool folder of the job of process ",
                                             "tool folder", "job"};
    CProcessFolder m_folder{kKind};
};
