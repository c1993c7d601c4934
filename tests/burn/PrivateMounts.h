// Faults of the machine that only the calling thread sees: a small disk that fills up, a
// program that is not installed. The thread gets a mount namespace of its own, whose mounts
// nobody else sees and which goes when the test leaves it. Root enters one at once; anyone
// else runs the test again as root of a user namespace (`unshare -Urm`), when the system
// allows that.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/ShellQuote.h"
#include "support/TestEnv.h"
#include "tests/burn/ThisTestAgain.h"

class PrivateMounts {
public:
    PrivateMounts() = default;
    ~PrivateMounts()
    {
        if (m_previous >= 0) {
            setns(m_previous, CLONE_NEWNS);
            close(m_previous);
        }
    }
    PrivateMounts(const PrivateMounts&) = delete;
    PrivateMounts& operator=(const PrivateMounts&) = delete;

    // What Enter did.
    enum Where {
        kHere,        // this thread has its own mounts now
        kRanElsewhere, // the test ran again under unshare; its verdict is this one's
        kUnavailable, // neither can be had here
    };

    // Call first in a test body; return from the test unless it gives kHere.
    Where Enter()
    {
        if (geteuid() == 0) {
            m_previous = open("/proc/self/ns/mnt", O_RDONLY | O_CLOEXEC);
            if (m_previous >= 0 && unshare(CLONE_NEWNS) == 0 &&
                mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0)
                return kHere;
            m_why = std::string("no mount namespace of its own: ") + std::strerror(errno);
            return kUnavailable;
        }
        if (getenv("OMBREL_IN_PRIVATE_MOUNTS")) {
            m_why = "no root inside unshare";
            return kUnavailable;
        }
        if (RunShell("unshare -Urm true >/dev/null 2>&1") != 0) {
            m_why = "not root, and unshare -Urm is not allowed here";
            return kUnavailable;
        }
        const std::string output = std::filesystem::temp_directory_path() /
                                   ("ombrel-unshare-" + std::to_string(getpid()) + ".txt");
        const pid_t child = StartThisTestAgain({"OMBREL_IN_PRIVATE_MOUNTS=1"}, output, {"unshare", "-Urm"});
        int status = -1;
        EXPECT_GT(child, 0);
        if (child > 0)
            waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadWholeFile(output);
        std::filesystem::remove(output);
        return kRanElsewhere;
    }
    const std::string& Why() const { return m_why; }

    // A tmpfs of that many bytes over the folder (made when missing).
    bool MountSmallDisk(const std::string& folder, std::size_t bytes)
    {
        std::filesystem::create_directories(folder);
        const std::string options = "size=" + std::to_string(bytes);
        return mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }

    // The program's file looks empty and not executable to this thread: an empty file of the
    // test is bind-mounted over it.
    bool HideProgram(const std::string& program, const std::string& scratch)
    {
        const std::string real = std::filesystem::canonical(program);
        WriteWholeFile(scratch, "");
        chmod(scratch.c_str(), 0644);
        return mount(scratch.c_str(), real.c_str(), nullptr, MS_BIND, nullptr) == 0;
    }

private:
    int m_previous = -1;
    std::string m_why;
};

// Enters private mounts or leaves the test: skipped with the reason, or ended when it ran
// again under unshare.
#define ENTER_PRIVATE_MOUNTS(mounts)                                                             \
    switch ((mounts).Enter()) {                                                                  \
    case PrivateMounts::kHere:                                                                   \
        break;                                                                                   \
    case PrivateMounts::kRanElsewhere:                                                           \
        return;                                                                                  \
    case PrivateMounts::kUnavailable:                                                            \
        GTEST_SKIP() << "needs a mount namespace of its own (root, or unshare -Urm): " << (mounts).Why(); \
    }
