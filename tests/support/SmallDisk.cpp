/*
 * Provides the small disk by one of three routes, chosen in the constructor: a folder already
 * mounted by an outer run, a tmpfs mounted directly as root, or a second run of the current test
 * under unshare. The environment variable links the last route to the first, as the inner run
 * meets this same constructor. When no route works, Why() holds the reason.
 */
#include "support/SmallDisk.h"

#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace {
// Set in the run under unshare: the folder on which that run's small disk is mounted.
constexpr const char* kMountedVariable = "OMBREL_SMALL_DISK";
}

SmallDisk::SmallDisk(std::size_t bytes)
{
    // The inner run: the outer one has already applied the size, so bytes is not used here.
    if (const char* mounted = std::getenv(kMountedVariable)) {
        m_folder = mounted;
        m_ready = true;
        return;
    }
    char tmpl[] = "/tmp/ombrel-small-disk-XXXXXX";
    if (!mkdtemp(tmpl)) {
        m_why = "no folder for the small disk";
        return;
    }
    m_folder = tmpl;
    const std::string options = "size=" + std::to_string(bytes);
    if (geteuid() == 0) {
        if (mount("tmpfs", m_folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) {
            m_mounted = m_ready = true;
            return;
        }
        // No return here: root without the right to mount still tries the namespace route.
        m_why = std::string("mounting a tmpfs failed: ") + std::strerror(errno);
    }
    // A trial with a harmless command, so that a forbidden namespace ends as a reason to skip and
    // not as a failed test.
    if (RunShell("unshare -Urm true >/dev/null 2>&1") != 0) {
        if (m_why.empty())
            m_why = "a small file system is needed: not root, and unshare -Urm is not allowed here";
        return;
    }
    // The whole test once more, inside a namespace where the disk is mounted.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string(test->test_suite_name()) + "." + test->name();
    const std::string self = fs::read_symlink("/proc/self/exe");
    const std::string output = m_folder + ".txt";
    // For the inner sh, $0 is the folder and $@ the program with its filter. The && keeps the test
    // from starting without its disk, and exec makes the test's exit code the command's.
    const std::string command = std::string(kMountedVariable) + "=" + ShellQuoteForTest(m_folder) +
                                " unshare -Urm sh -c 'mount -t tmpfs -o " + options + " tmpfs \"$0\" && exec \"$@\"' " +
                                ShellQuoteForTest(m_folder) + " " + ShellQuoteForTest(self) + " " +
                                ShellQuoteForTest("--gtest_filter=" + filter) + " >" + ShellQuoteForTest(output) + " 2>&1";
    const int rc = RunShell(command);
    m_ranElsewhere = true;
    EXPECT_EQ(rc, 0) << "the run on a small disk in a namespace of its own:\n" << ReadWholeFile(output);
    fs::remove(output);
}

SmallDisk::~SmallDisk()
{
    if (std::getenv(kMountedVariable))
        return; // the namespace's, which goes with it
    // Must come before the folder is removed, since a mount point cannot be. MNT_DETACH works even
    // while a file on the disk is still open.
    if (m_mounted)
        umount2(m_folder.c_str(), MNT_DETACH);
    std::error_code ec;
    if (!m_folder.empty())
        fs::remove_all(m_folder, ec);
}
