// The runner that starts the DVD tools: exit codes, the shell's part of a command line,
// quoting that keeps file names from running commands, and how the child is started.
#include <gtest/gtest.h>

#include <unistd.h>

#include "engine/ProcessRunner.h"
#include "engine/ShellQuote.h"
#include "engine/Utilities.h"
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

} // namespace
