// scripts/install-deps.sh run for real, with the package tool that would install (apt-get) and,
// where the test says, the package database's answers (dpkg-query) stood in for by small
// scripts earlier on PATH, so nothing is installed: which packages count as present, and the
// wait for another package job that holds the package system's lock.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/TestEnv.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string kScript = std::string(OMBREL_SOURCE_DIR) + "/scripts/install-deps.sh";

// A folder of stand-in commands put before the real ones on PATH.
class StandIns {
public:
    explicit StandIns(const TestEnv& env) : m_bin(env.Root() + "/bin"), m_calls(env.Root() + "/apt-calls.txt")
    {
        RunShell("mkdir -p " + ShellQuoteForTest(m_bin));
        // apt-get writes down how it was called and installs nothing.
        Add("apt-get", "printf '%s\\n' \"$*\" >> " + ShellQuoteForTest(m_calls));
        // As a user who may use sudo.
        Add("sudo", "exec \"$@\"");
    }
    void Add(const std::string& name, const std::string& body)
    {
        WriteWholeFile(m_bin + "/" + name, "#!/bin/sh\n" + body + "\n");
        RunShell("chmod +x " + ShellQuoteForTest(m_bin + "/" + name));
    }
    std::string Path() const { return m_bin + ":" + std::getenv("PATH"); }
    std::string Calls() const { return FileExists(m_calls) ? ReadWholeFile(m_calls) : std::string(); }

private:
    std::string m_bin, m_calls;
};

// Runs the script with the list and PATH; its output in out, its exit code returned. The lock it
// watches is a free file of the test's own, so a package job of the machine does not hold it up.
int RunInstallDeps(const std::string& list, const StandIns& bin, std::string& out, const std::string& extra = "")
{
    const std::string log = list + ".out", lock = list + ".lock";
    if (!FileExists(lock))
        WriteWholeFile(lock, "");
    const int rc = RunShell("OMBREL_PACKAGE_LIST=" + ShellQuoteForTest(list) + " OMBREL_PACKAGE_LOCKS=" +
                            ShellQuoteForTest(lock) + " PATH=" + ShellQuoteForTest(bin.Path()) + " " + extra + " " +
                            ShellQuoteForTest(kScript) + " > " + ShellQuoteForTest(log) + " 2>&1");
    out = ReadWholeFile(log);
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : rc;
}

TEST(InstallDeps, APackageCountsAsPresentOnceInstalledWhateverItsTriggers)
{
    TestEnv env;
    StandIns bin(env);
    // The package database as dpkg-query reports it, one package per state.
    bin.Add("dpkg-query", "case \"$3\" in\n"
                          "  pkg-installed) printf installed ;;\n"
                          "  pkg-pending) printf triggers-pending ;;\n"
                          "  pkg-awaited) printf triggers-awaited ;;\n"
                          "  pkg-half) printf half-configured ;;\n"
                          "  pkg-unpacked) printf unpacked ;;\n"
                          "  pkg-config-files) printf config-files ;;\n"
                          "  *) echo \"dpkg-query: no packages found matching $3\" >&2; exit 1 ;;\n"
                          "esac");
    const std::string list = env.Root() + "/packages.txt";
    std::string out;

    WriteWholeFile(list, "# present\npkg-installed\npkg-pending\n\npkg-awaited\n");
    EXPECT_EQ(RunInstallDeps(list, bin, out), 0) << out;
    EXPECT_EQ(bin.Calls(), "") << "nothing was missing";
    EXPECT_EQ(out, "");

    WriteWholeFile(list, "pkg-installed\npkg-half\npkg-pending\npkg-unpacked\npkg-config-files\npkg-unknown\n");
    EXPECT_EQ(RunInstallDeps(list, bin, out), 0) << out;
    EXPECT_NE(out.find("Installing: pkg-half pkg-unpacked pkg-config-files pkg-unknown"), std::string::npos) << out;
    const std::string calls = bin.Calls();
    EXPECT_NE(calls.find("update"), std::string::npos) << calls;
    EXPECT_NE(calls.find("install -y -q --no-install-recommends pkg-half pkg-unpacked pkg-config-files pkg-unknown\n"),
              std::string::npos)
        << calls;
    // Every call of apt waits for a lock taken in the meantime, too.
    EXPECT_NE(calls.find("-o DPkg::Lock::Timeout=300 update"), std::string::npos) << calls;
}

// Another package job holds a package lock: the script says it waits, waits, and goes on once
// the lock is free. The locks it watches are files of the test's own, handed to it through
// OMBREL_PACKAGE_LOCKS: the machine's own package lock is never taken, and a package job of the
// machine neither waits for the test nor makes it wait. The lock is held by a child process
// that dies with the test.
TEST(InstallDeps, WaitsForAHeldPackageLockAndGoesOnWhenItIsFree)
{
    TestEnv env;
    StandIns bin(env);
    const std::string list = env.Root() + "/packages.txt";
    WriteWholeFile(list, "ombrel-no-such-package-for-tests\n");
    // Two locks, the held one second, as the script watches the front-end lock and then dpkg's.
    const std::string freeLock = env.Root() + "/lock-frontend", lock = env.Root() + "/lock";
    WriteWholeFile(freeLock, "");
    WriteWholeFile(lock, "");
    // fuser writes down which files it was asked about, and answers as the real one does.
    const std::string fuserCalls = env.Root() + "/fuser-calls.txt";
    bin.Add("fuser", "printf '%s\\n' \"$*\" >> " + ShellQuoteForTest(fuserCalls) + "\nexec /usr/bin/fuser \"$@\"");
    ASSERT_TRUE(FileExists("/usr/bin/fuser")) << "the lock check needs fuser (psmisc)";

    // Neither the script nor the shell that runs it may keep a pipe end: the holder would
    // never see its release.
    int ready[2], release[2];
    ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(release, O_CLOEXEC), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // The holder ends with the test, however the test ends, and so lets go of the lock.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        close(ready[0]);
        close(release[1]);
        const int fd = open(lock.c_str(), O_RDONLY);
        const char ok = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
        (void)!write(ready[1], &ok, 1);
        char c;
        (void)!read(release[0], &c, 1); // until released (or the test's end closes the pipe)
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    struct Holder {
        pid_t pid;
        int release;
        ~Holder()
        {
            if (release >= 0)
                close(release);
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } guard{holder, release[1]};
    char ok = 'n';
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    close(ready[0]);
    ASSERT_EQ(ok, 'y') << "the lock could not be taken";

    // The script runs beside the held lock.
    const std::string log = env.Root() + "/install-deps.out";
    const std::string command = "OMBREL_PACKAGE_LIST=" + ShellQuoteForTest(list) +
                                " OMBREL_PACKAGE_LOCKS=" + ShellQuoteForTest(freeLock + ":" + lock) +
                                " PATH=" + ShellQuoteForTest(bin.Path()) + " exec " + ShellQuoteForTest(kScript) + " > " + ShellQuoteForTest(log) + " 2>&1";
    const pid_t script = fork();
    ASSERT_GE(script, 0);
    if (script == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        execl("/bin/sh", "sh", "-c", command.c_str(), (char*)nullptr);
        _exit(127);
    }
    auto ended = [&](int seconds, int& status) {
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        do {
            if (waitpid(script, &status, WNOHANG) == script)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } while (Clock::now() < end);
        return false;
    };
    int status = 0;
    // It says it waits, and it does: apt is not asked while the lock is held.
    const auto until = Clock::now() + std::chrono::seconds(30);
    while (ReadWholeFile(log).find("waiting") == std::string::npos && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const bool endedWhileHeld = ended(0, status);
    const std::string said = ReadWholeFile(log);
    EXPECT_FALSE(endedWhileHeld) << said;
    EXPECT_NE(said.find("Another package job holds " + lock + "; waiting for it to finish"), std::string::npos)
        << said;
    EXPECT_EQ(bin.Calls(), "");

    // The other job ends.
    close(guard.release);
    guard.release = -1;
    waitpid(holder, nullptr, 0);
    const bool finished = ended(60, status);
    if (!finished)
        kill(script, SIGKILL), waitpid(script, nullptr, 0);
    ASSERT_TRUE(finished) << ReadWholeFile(log);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadWholeFile(log);
    const std::string after = ReadWholeFile(log);
    EXPECT_NE(after.find("going on"), std::string::npos) << after;
    EXPECT_NE(bin.Calls().find("install -y -q --no-install-recommends ombrel-no-such-package-for-tests"), std::string::npos)
        << bin.Calls();
    // Only the test's own locks were looked at, the free one as well as the held one.
    const std::string asked = ReadWholeFile(fuserCalls);
    EXPECT_NE(asked.find(freeLock + "\n"), std::string::npos) << asked;
    EXPECT_NE(asked.find(lock + "\n"), std::string::npos) << asked;
    EXPECT_EQ(asked.find("/var/"), std::string::npos) << asked;
}

// A normal user's set-up, run as a throwaway user (nobody) on a PATH that holds only what the
// script needs: without sudo it stops before any package command and says, in one line, what
// to do; with sudo it installs through it and asks for the lock through it too.
TEST(InstallDeps, AUserWithoutSudoIsToldWhatToDoBeforeAnyPackageCommand)
{
    TestEnv env;
    // The throwaway user reads the script's surroundings and writes down the calls. It runs a
    // copy of the script in a folder it may enter: the clone may lie where no other user can
    // (a home of mode 700, /root).
    const std::string root = env.Root() + "/as-user";
    const std::string bin = root + "/bin", calls = root + "/calls.txt", list = root + "/packages.txt";
    const std::string script = root + "/scripts/install-deps.sh";
    ASSERT_EQ(RunShell("mkdir -p " + ShellQuoteForTest(bin) + " " + ShellQuoteForTest(root + "/scripts") + " && chmod 755 " +
                       ShellQuoteForTest(env.Root()) + " " + ShellQuoteForTest(root) + " " +
                       ShellQuoteForTest(root + "/scripts") + " && cp " + ShellQuoteForTest(kScript) + " " +
                       ShellQuoteForTest(script) + " && chmod 755 " + ShellQuoteForTest(script) + " && : > " +
                       ShellQuoteForTest(calls) + " && chmod 666 " + ShellQuoteForTest(calls)),
              0);
    for (const char* tool : {"bash", "env", "dirname", "grep", "id", "sleep"})
        ASSERT_EQ(RunShell("ln -s \"$(command -v " + std::string(tool) + ")\" " + ShellQuoteForTest(bin + "/" + tool)), 0)
            << tool;
    auto standIn = [&](const std::string& name, const std::string& body) {
        WriteWholeFile(bin + "/" + name, "#!/bin/sh\n" + body + "\n");
        RunShell("chmod 755 " + ShellQuoteForTest(bin + "/" + name));
    };
    auto recorder = [&](const std::string& name) {
        standIn(name, "printf '%s\\n' \"" + name + " $*\" >> " + ShellQuoteForTest(calls));
    };
    // Every package of the list is missing; the package commands write down that they ran.
    standIn("dpkg-query", "exit 1");
    recorder("apt-get");
    recorder("fuser");
    // fuser finds no process on the lock: no other package job runs.
    WriteWholeFile(bin + "/fuser", ReadWholeFile(bin + "/fuser") + "exit 1\n");
    WriteWholeFile(list, "ombrel-missing-one\nombrel-missing-two\n");
    RunShell("chmod 644 " + ShellQuoteForTest(list));

    // Root runs it as the throwaway user; anyone else is a normal user already.
    const std::string asUser = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    auto run = [&](std::string& out) {
        RunShell(": > " + ShellQuoteForTest(calls));
        const std::string log = env.Root() + "/out.txt";
        const int rc = RunShell(asUser + "env -i PATH=" + ShellQuoteForTest(bin) + " OMBREL_PACKAGE_LIST=" +
                                ShellQuoteForTest(list) + " " + ShellQuoteForTest(bin + "/bash") + " " +
                                ShellQuoteForTest(script) + " > " + ShellQuoteForTest(log) + " 2>&1");
        out = ReadWholeFile(log);
        return rc;
    };

    std::string out;
    EXPECT_EQ(run(out), 1) << out;
    EXPECT_EQ(out, "Missing packages (ombrel-missing-one ombrel-missing-two) can only be installed by root: run " +
                       script + " once as root, or install sudo.\n");
    EXPECT_EQ(ReadWholeFile(calls), "") << "no package command and no lock check ran";

    // With sudo the same user's set-up goes through it.
    standIn("sudo", "printf 'sudo %s\\n' \"$1\" >> " + ShellQuoteForTest(calls) + "\nexec \"$@\"");
    EXPECT_EQ(run(out), 0) << out;
    EXPECT_NE(out.find("Installing: ombrel-missing-one ombrel-missing-two"), std::string::npos) << out;
    const std::string withSudo = ReadWholeFile(calls);
    // Unless told otherwise, the locks watched are the package system's own (those that exist).
    const std::string frontEnd = "/var/lib/dpkg/lock-frontend";
    EXPECT_NE(withSudo.find("sudo fuser\nfuser " + (FileExists(frontEnd) ? frontEnd + "\n" : std::string())),
              std::string::npos)
        << withSudo;
    EXPECT_NE(withSudo.find("sudo apt-get\napt-get -o DPkg::Lock::Timeout=300 update"), std::string::npos) << withSudo;
    EXPECT_NE(withSudo.find("sudo apt-get\napt-get -o DPkg::Lock::Timeout=300 install -y -q --no-install-recommends "
                            "ombrel-missing-one ombrel-missing-two\n"),
              std::string::npos)
        << withSudo;
}

} // namespace
