/*
 * Makes an ext2 image in a file, mounts it for the object's lifetime and unmounts it in the
 * destructor. Any step that fails leaves the object not ready, with the reason kept as text.
 */
#include "support/LoopFileSystem.h"

#include <unistd.h>

#include <filesystem>

#include "support/TestEnv.h"

Ext2WithoutBirthTimes::Ext2WithoutBirthTimes(const std::string& folder, int mebibytes)
{
    if (geteuid() != 0) {
        m_why = "mounting a loop file system needs root";
        return;
    }
    const std::string image = folder + "/ext2.img";
    m_mount = folder + "/ext2";
    std::filesystem::create_directories(m_mount);
    const std::string made = folder + "/ext2.txt";
    // The steps are joined with &&, so the first failure stops the rest; mke2fs and mount write
    // their messages to one text file, which becomes the reason.
    if (RunShell("truncate -s " + std::to_string(mebibytes) + "M " + ShellQuoteForTest(image) +
                 " && mke2fs -q -F -t ext2 -I 128 " + ShellQuoteForTest(image) + " >" + ShellQuoteForTest(made) +
                 " 2>&1 && mount -o loop " + ShellQuoteForTest(image) + " " + ShellQuoteForTest(m_mount) + " >>" +
                 ShellQuoteForTest(made) + " 2>&1") != 0) {
        m_why = "no loop file system can be made here: " + ReadWholeFile(made);
        return;
    }
    // Set only after a successful mount, so the destructor never unmounts anything else.
    m_ready = true;
}

Ext2WithoutBirthTimes::~Ext2WithoutBirthTimes()
{
    if (m_ready)
        RunShell("umount -l " + ShellQuoteForTest(m_mount)); // also while a file in it is still open
}
