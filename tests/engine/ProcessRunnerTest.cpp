// The runner that starts the DVD tools: exit codes, the shell's part of a command line,
// quoting that keeps file names from running commands, and how the child is started.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "engine/processes/ProcessRunner.h"
#include "engine/processes/ShellQuote.h"
#include "engine/Utilities.h"
#include "support/TestChild.h"
#include "support/TestEnv.h"

namespace {

struct ExitCase {
    const char* commandLine;
    int expected;
};

TEST(ProcessRunnerTest, ResultIsTheChildsExitCode)
{
    TestEnv env;
    const ExitCase cases[] = {
        {"/bin/sh -c 'exit 0'", 0},
        {"/bin/sh -c 'exit 7'", 7},
        {"/bin/sh -c \"exit 4\"", 4},
        {"/bin/sh -c 'kill -TERM $$'", 128 + 15},
        {"/bin/sh -c no_such_tool_in_any_path", 127},
        {"", 0},
    };
    for (const ExitCase& c : cases)
        EXPECT_EQ(RunCommand(c.commandLine, kExecSync), c.expected) << c.commandLine;
}

TEST(ProcessRunnerTest, ShellVerdictIsExitCodeZero)
{
    TestEnv env;
    EXPECT_TRUE(ombrel::wxShell("true"));
    EXPECT_TRUE(ombrel::wxShell("")); // the shell alone, reading an empty stdin
    EXPECT_FALSE(ombrel::wxShell("exit 1"));
    EXPECT_FALSE(ombrel::wxShell("no_such_tool_in_any_path --help"));
}

TEST(ProcessRunnerTest, ProgramThatCannotStartGivesMinusOneAndATraceLine)
{
    TestEnv env;
    const std::string line = "/no/such/folder/tool -x";
    EXPECT_EQ(RunCommand(line, kExecSync), -1);
    const std::string log = ReadWholeFile(TraceLogPath());
    EXPECT_NE(log.find("Execution of command '" + line + "' failed"), std::string::npos) << log;

    EXPECT_EQ(RunCommand("/bin/sh -c 'unclosed", kExecSync), -1);
}

TEST(ProcessRunnerTest, PipeAndRedirectionsAreTheShells)
{
    TestEnv env;
    const std::string in = env.Root() + "/in.txt";
    const std::string out = env.Root() + "/out.txt";
    WriteWholeFile(in, "menu page\n");
    ASSERT_TRUE(ombrel::wxShell("tr a-z A-Z <" + ShellQuote(in) + "> " + ShellQuote(out) + " | cat"));
    EXPECT_EQ(ReadWholeFile(out), "MENU PAGE\n");
    ASSERT_TRUE(ombrel::wxShell("printf 'a b' | tr ab xy > " + ShellQuote(out)));
    EXPECT_EQ(ReadWholeFile(out), "x y");
}

// File names that would run a command, or split into words, under naive quoting.
TEST(ProcessRunnerTest, QuotedValuesReachTheProgramUnchanged)
{
    TestEnv env;
    ASSERT_EQ(chdir(env.Root().c_str()), 0);
    const std::string values[] = {
        "plain",
        "two words",
        "it's",
        "'",
        "''\\''",
        "$(touch pwned)",
        "`touch pwned`",
        "\"; touch pwned; \"",
        "a\\b\\",
        "$HOME ${PATH} $1 $@ *",
        "semi;colon|pipe&amp>gt<lt",
        "line\nend\ttab",
        "",
        "-n",
        "Ünïcødé 映画",
    };
    const std::string out = env.Root() + "/value.txt";
    for (const std::string& v : values) {
        ASSERT_TRUE(ombrel::wxShell("printf '%s' " + ShellQuote(v) + " > " + ShellQuote(out))) << v;
        EXPECT_EQ(ReadWholeFile(out), v);
    }
    EXPECT_FALSE(FileExists(env.Root() + "/pwned"));
}

TEST(ProcessRunnerTest, ChildRunsWithoutATerminalInItsOwnSession)
{
    TestEnv env;
    const std::string out = env.Root() + "/child.txt";
    // stdin is /dev/null: a reading tool sees its end at once instead of waiting.
    ASSERT_TRUE(ombrel::wxShell("cat > " + ShellQuote(out)));
    EXPECT_EQ(ReadWholeFile(out), "");
    EXPECT_TRUE(ombrel::wxShell("test ! -t 0"));
    // The shell leads a session of its own (field 6 of its stat line).
    EXPECT_TRUE(ombrel::wxShell("test \"$(cut -d' ' -f6 /proc/$$/stat)\" = \"$$\""));
    // Nothing of the program's but the standard streams is open in the child.
    EXPECT_TRUE(ombrel::wxShell("test \"$(ls /proc/$$/fd | wc -l)\" -le 4"));
}

TEST(ProcessRunnerTest, HandlerHearsOfTheEnd)
{
    TestEnv env;
    std::uint32_t pid = 0, code = 99;
    int r = RunCommand("/bin/sh -c 'exit 5'", kExecSync, [&](std::uint32_t p, std::uint32_t c) {
        pid = p;
        code = c;
    });
    EXPECT_EQ(r, 5);
    EXPECT_EQ(code, 5u);
    EXPECT_NE(pid, 0u);
}

// The tools' output: into the trace log line by line, never onto the program's terminal, and
// the line that tells why a run failed is handed back.
TEST(ProcessRunnerTest, OutputGoesToTheTraceLogAndTheTellingLineComesBack)
{
    TestEnv env;
    struct Case {
        const char* command;
        const char* errorLine;
    } cases[] = {
        {"echo one; echo 'ERR:  broken pipe dream' >&2; echo three", "ERR:  broken pipe dream"},
        {"echo '   INFO: [tool] fine'; echo 'last words'", "last words"},
        // The tools' own warnings and notes are no failure.
        {"echo 'WARN: an error was corrected'; echo 'STAT: no error'; echo done", "done"},
        // Progress lines that overwrite each other on a terminal are dropped.
        {"printf 'STAT: 1%%\\rSTAT: 2%%\\r'; echo finished", "finished"},
        {"printf 'no line end'", "no line end"},
        {"true", ""},
        {"echo '  --  '", ""},
        // In a pipe the first tool to fail names the cause.
        {"sh -c 'echo \"**ERROR: [first] cannot open x\" >&2' | sh -c 'sleep 0.2; echo \"**ERROR: [second] no input\" >&2'",
         "**ERROR: [first] cannot open x"},
        {"no_such_tool_in_any_path", "*not found"},
        // A failure reported with the error number 0 names no cause: the line before it does.
        {"echo 'STAT: VOBU 16 at 0MB'; echo 'ERR:  Error 0 -- Success -- writing data' >&2; exit 1",
         "STAT: VOBU 16 at 0MB"},
        {"echo 'write error: Success' >&2", ""},
    };
    // Whatever reaches the program's own stdout or stderr lands in this file.
    const std::string terminal = env.Root() + "/terminal.txt";
    const int saved[2] = {dup(1), dup(2)};
    std::fflush(nullptr);
    const int file = open(terminal.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(file, 1);
    dup2(file, 2);
    std::vector<std::string> got;
    for (const Case& c : cases) {
        std::string line = "unchanged";
        ombrel::wxShell(c.command, &line);
        got.push_back(line);
    }
    std::fflush(nullptr);
    dup2(saved[0], 1);
    dup2(saved[1], 2);
    close(saved[0]);
    close(saved[1]);
    close(file);
    EXPECT_EQ(ReadWholeFile(terminal), "");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string want = cases[i].errorLine;
        if (!want.empty() && want[0] == '*' && want[1] != '*')
            EXPECT_NE(got[i].find(want.substr(1)), std::string::npos) << cases[i].command << ": " << got[i];
        else
            EXPECT_EQ(got[i], want) << cases[i].command;
    }
    const std::string log = ReadWholeFile(TraceLogPath());
    for (const char* line : {"  one\n", "  three\n", "  last words\n", "  STAT: no error\n", "  finished\n",
                             "  no line end\n", "  **ERROR: [second] no input\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_EQ(log.find("  STAT: 1"), std::string::npos) << log;
    EXPECT_EQ(log.find("  STAT: 2"), std::string::npos) << log;
    EXPECT_NE(log.find("Running /bin/sh -c 'echo one;"), std::string::npos) << log;
}

TEST(ProcessRunnerTest, WhatTheCommandLeavesRunningEndsWithIt)
{
    TestEnv env;
    const std::string pidFile = env.Root() + "/pid";
    const auto start = std::chrono::steady_clock::now();
    // The leftover holds the output pipe open and ignores nothing: the run still returns.
    ASSERT_TRUE(ombrel::wxShell("sleep 60 & echo $! > " + ShellQuote(pidFile)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    const pid_t leftover = (pid_t)std::stol(ReadWholeFile(pidFile));
    EXPECT_TRUE(ProcessEnds(leftover, 5));
}

int WaitForExitCode(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A program started by argument vector: its words arrive as they are, with the caller's
// descriptors as its standard streams and none of the program's others, and its exit code
// comes back through the guard.
TEST(ProcessRunnerTest, GuardedProgramGetsItsWordsItsStreamsAndNothingElse)
{
    TestEnv env;
    const std::string in = env.Root() + "/in.txt", out = env.Root() + "/out.txt", err = env.Root() + "/err.txt";
    WriteWholeFile(in, "from stdin\n");
    const int inFd = open(in.c_str(), O_RDONLY | O_CLOEXEC);
    const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int leaked = open("/dev/null", O_RDONLY); // not close-on-exec: still not the child's
    const std::string word = "it's \"$(touch pwned)\" two  words";
    // The shell's descriptors are listed by ls, a process of its own, with no pipe or
    // redirection of the shell's open meanwhile: the listing sees the shell's alone.
    const pid_t guard = StartGuarded({"/bin/sh", "-c",
                                      "read line; printf '%s|%s\\n' \"$line\" \"$0\"; ls /proc/$$/fd; echo err >&2; exit 3",
                                      word},
                                     GuardedStreams{inFd, outFd, errFd});
    ASSERT_GT(guard, 0);
    EXPECT_EQ(WaitForExitCode(guard), 3);
    for (int fd : {inFd, outFd, errFd, leaked})
        close(fd);
    // 0, 1 and 2.
    EXPECT_EQ(ReadWholeFile(out), "from stdin|" + word + "\n0\n1\n2\n");
    EXPECT_EQ(ReadWholeFile(err), "err\n");
    EXPECT_FALSE(FileExists(env.Root() + "/pwned"));

    // Without streams of the caller's, all three are /dev/null; a name is looked up in PATH.
    const pid_t quiet = StartGuarded({"sh", "-c", "test ! -t 0 && test \"$(readlink /proc/$$/fd/1)\" = /dev/null"});
    ASSERT_GT(quiet, 0);
    EXPECT_EQ(WaitForExitCode(quiet), 0);

    std::string why;
    EXPECT_EQ(StartGuarded({"/no/such/tool", "-x"}, {}, &why), -1);
    EXPECT_EQ(why, "error 2: No such file or directory");
    const std::string log = ReadWholeFile(TraceLogPath());
    EXPECT_NE(log.find("Execution of '/no/such/tool -x' failed"), std::string::npos) << log;
}

// SIGTERM to the guard ends the program and everything it started, at once.
TEST(ProcessRunnerTest, StoppedGuardTakesTheProgramAndAllItStartedAlong)
{
    TestEnv env;
    const std::string pids = env.Root() + "/pids";
    const pid_t guard =
        StartGuarded({"/bin/sh", "-c", "sleep 600 & echo $$ $! > \"$0.part\"; mv \"$0.part\" \"$0\"; exec sleep 600", pids});
    ASSERT_GT(guard, 0);
    for (int i = 0; i < 200 && !FileExists(pids); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(FileExists(pids));
    pid_t program = 0, started = 0;
    std::sscanf(ReadWholeFile(pids).c_str(), "%d %d", &program, &started);
    ASSERT_EQ(kill(guard, SIGTERM), 0);
    EXPECT_EQ(WaitForExitCode(guard), 128 + SIGTERM);
    EXPECT_TRUE(ProcessEnds(program, 5));
    EXPECT_TRUE(ProcessEnds(started, 5));
}

// The guard stands for the program as long as this process lives, whichever thread started
// it: a worker that starts a program and ends does not take the program along.
TEST(ProcessRunnerTest, ProgramStartedByAWorkerOutlivesTheWorker)
{
    TestEnv env;
    const std::string done = env.Root() + "/done";
    pid_t guard = -1;
    std::thread([&] { guard = StartGuarded({"/bin/sh", "-c", "sleep 1; echo done > \"$0\"", done}); }).join();
    ASSERT_GT(guard, 0);
    EXPECT_EQ(WaitForExitCode(guard), 0);
    EXPECT_EQ(ReadWholeFile(done), "done\n");
}

} // namespace
