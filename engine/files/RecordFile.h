// The small record files a job keeps open, and locked, while it runs (what it made in the
// temporary folder, what an image job leaves behind): read whole from the start, written
// whole over what they held, through the open descriptor.
#pragma once

#include <string>

// Everything from the start of the file open at fd.
std::string ReadRecordFile(int fd);

// Replaces what the file open at fd holds by text. False, with errno telling why, when that
// could not be done in full.
bool RewriteRecordFile(int fd, const std::string& text);

// 0 when a new file can be made in the folder, else the errno that says why not: tried with
// an unnamed file where the file system has them, else with a named one removed at once.
int FolderWriteError(const std::string& folder);
