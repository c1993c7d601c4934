// Runs the DVD tools: one command line as a child process without a terminal, waited for
// while the calling (user-interface) thread keeps dispatching its events.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

// Run flag of RunCommand: wait for the child's end and return its exit code. Every run the
// program makes is synchronous.
constexpr int kExecSync = 1;

// Told of a child's end, on the calling thread: process id and exit code.
using ChildTerminationHandler = std::function<void(std::uint32_t pid, std::uint32_t exitCode)>;

// Shared by the caller and the waiter thread for one run.
struct ChildWaitRecord {
    std::uint32_t pid = 0;
    ChildTerminationHandler handler;
    std::atomic<std::uint32_t> exitCode{0};
    // Set while the caller waits; the waiter clears it once the exit code is stored, and
    // wakes the caller from its sleep.
    std::atomic<bool> running{false};
    std::mutex mutex;
    std::condition_variable ended;
    // Read end of the child's stdout and stderr (-1: none). The waiter copies each line
    // into the trace log and keeps in errorLine the one that tells most of why it failed.
    int outputFd = -1;
    std::string errorLine;
};

// Starts the command line as a child process: its words are split by the quoting rules of
// /bin/sh (nothing is expanded) and the first one is looked up in PATH. The child runs in a
// session of its own, without a terminal, with stdin from /dev/null and its stdout and
// stderr going line by line into the trace log. A small guard process stands between the
// program and the child (see StartGuarded): when the program ends, however it ends, the
// guard kills the whole session, and whatever the command leaves running in it is stopped
// when it returns.
// While it runs, the caller sleeps up to 50 ms (the child's end cuts the sleep short) and
// dispatches pending events, in turn. The result is the child's exit code (128 + signal
// number for a child killed by a signal), -1 when it cannot be started (with a line in the
// trace log), 0 for an empty line. errorLine, when given, receives the child's first line
// that tells of an error, or else the last line of its output that says something.
std::int32_t RunCommand(const std::string& commandLine, int flags = kExecSync,
                        ChildTerminationHandler handler = {}, std::string* errorLine = nullptr);

// Standard streams of a guarded program: the caller's descriptors (which stay the caller's),
// -1 for /dev/null.
struct GuardedStreams {
    int in = -1;
    int out = -1;
    int err = -1;
};

// Starts a program by argument vector: args[0] is an absolute path or a name looked up in
// PATH; nothing is expanded. The program runs in a session of its own, without a terminal,
// with the given standard streams and no other descriptor of this process, under a guard
// process. The result stands for the program: the guard's process id, a child of this
// process. Waiting for it gives the program's exit code (128 + the signal number for a
// program killed by a signal); SIGTERM to it kills the program and everything the program
// started, and the guard then ends with 128 + 15. The program cannot outlive this process:
// when it ends, however it ends (SIGKILL too), the guard kills the program's session. -1
// when the program cannot be started, with the reason in why and a line in the trace log.
pid_t StartGuarded(const std::vector<std::string>& args, const GuardedStreams& streams = {},
                   std::string* why = nullptr);

// For the program's own end: no guarded program starts any more, every running one is
// stopped, and the call returns once they have all ended or after timeoutMs.
void StopGuardedPrograms(int timeoutMs);

// Waits for the record's child while copying its output, stores its exit code and clears
// the running flag. Returns 0.
int ChildWaiterThread(ChildWaitRecord* record);

namespace ombrel {
// Runs command through /bin/sh -c synchronously (/bin/sh alone when it is empty); true when
// the shell's exit code is 0. Pipes and redirections in command are the shell's to carry out.
// errorLine as for RunCommand.
bool wxShell(const std::string& command = std::string(), std::string* errorLine = nullptr);
} // namespace ombrel
