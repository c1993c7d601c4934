#pragma once
// FFmpeg's messages never reach the terminal. A conversion keeps them in its own trace file;
// at any other time (a probe, a grab) they go to the trace log, a bounded number per read.

// Sends the libraries' messages (warnings and worse) to the trace log from now on, and
// starts a new count for the read that is about to begin.
void RouteLibraryLogToTraceLog();
