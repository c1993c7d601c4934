// A folder of one running program inside a shared parent folder (the user's cache folder),
// for files that another window of the program must never write or remove: its name is made
// by mkdtemp, so no other process takes it, and a record inside names the process that made
// it (its id, its start time and the boot), so a later start knows it by that record, not by
// its name, and removes it once its process is gone.
#pragma once

#include <string>
#include <sys/types.h>

class CProcessFolder {
public:
    // Removes what earlier processes left in parent under folders of this prefix and have not
    // removed because they were killed: folders whose record names a process that is gone.
    CProcessFolder(std::string parent, std::string prefix);
    // Removes the folder made, with the files in it, when it still is that folder.
    ~CProcessFolder();
    CProcessFolder(const CProcessFolder&) = delete;
    CProcessFolder& operator=(const CProcessFolder&) = delete;

    // The folder (without trailing "/"), made with its parent on the first call; empty when it
    // cannot be made, with the reason in why.
    const std::string& Get(std::string& why);

    // Removes the folders in parent that were made by a CProcessFolder of this prefix for a
    // process that is gone; a folder without a record of this program, a link, a folder of
    // another user or of a living process stays. Only files and links directly inside are
    // removed; a folder that holds a subfolder is not ours alone, and stays.
    static void RemoveLeftBehind(const std::string& parent, const std::string& prefix);

    // The name of the record inside the folder.
    static constexpr const char* kRecordName = ".owner";

private:
    std::string m_parent, m_prefix, m_path;
    dev_t m_dev = 0;
    ino_t m_ino = 0;
};
