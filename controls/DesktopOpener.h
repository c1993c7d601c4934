// Hands an address to the desktop's opener (xdg-open from xdg-utils) as a child process with
// an argument vector, never through a shell, and says how it went.
#pragma once

#include <string>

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
