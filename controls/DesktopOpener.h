// Hands an address to the desktop's opener (xdg-open from xdg-utils), and to a desktop entry's
// program, as child processes with an argument vector, never through a shell.
#pragma once

#include <string>
#include <vector>

// What became of one hand-over.
enum class OpenerOutcome {
    NotStarted,   // the opener could not be started (not installed, no process)
    Opened,       // it ended with success, or is still at work with the address
    NoHandler,    // nothing on the desktop opens this address
    NotFound,     // the file or folder named does not exist
    Failed,       // a handler was found but it failed
};

// Runs the opener with the address and waits up to waitMs for its answer; an opener still
// running by then (it can wait for the browser it started) counts as opened.
OpenerOutcome RunDesktopOpener(const std::string& address, int waitMs = 3000);

// The argument vector that a desktop entry's Exec value stands for with one address, by the
// desktop entry rules: words part at blanks, double quotes group a word (inside them \", \`,
// \$ and \\ stand for the character), %u, %U, %f and %F are replaced by the address as one
// whole argument, %% is a percent sign, and %i, %c, %k and the deprecated codes go. Without a
// field code the address is added as the last argument. Empty when the value cannot be used
// safely: no program, an unclosed quote, or a field code inside a longer word (which a shell
// named in the entry would read as a command line of its own).
std::vector<std::string> DesktopEntryArguments(const std::string& exec, const std::string& address);

// The commands that $BROWSER (the value given) names for an address, as the desktop's opener
// reads it: entries parted by ":", empty ones skipped; in an entry that holds "%s" each word
// has its "%s" replaced by the address (and "%%" by "%"), otherwise the address is added as
// the last argument. Words part at blanks; nothing else is interpreted.
std::vector<std::vector<std::string>> BrowserVariableCommands(const std::string& browser, const std::string& address);

// What became of a browser started with an address.
struct BrowserRun {
    std::string program; // the file run (args[0] as found on PATH); empty when there is none
    bool started = false;
    bool opened = false;  // it ended with success, or is still at work after the wait
    int exitCode = -1;    // when it ended with a code
    int signal = 0;       // when a signal ended it
};

// Runs the browser (args[0], looked up on PATH) with its arguments and waits up to waitMs for
// its answer, as RunDesktopOpener does.
BrowserRun RunBrowser(const std::vector<std::string>& args, int waitMs = 3000);

// What a browser that ran and failed did, for the user: "The browser /usr/bin/b ran and ended
// with status 1.", or "... ran and was ended by signal SIGSEGV.".
std::string BrowserFailureText(const BrowserRun& run);
