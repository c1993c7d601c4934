// Why writing a file failed, in the user's words: a full disk is named as such, whatever the
// writer made of it.
#pragma once

#include <string>

// "the disk is full" for a full disk or a used-up quota, otherwise the system's text for err.
std::string WriteFailureText(int err);

// True when the disk that holds folder has less room left for the user than any file of a
// job needs (1 MiB): a writer that failed there failed for want of room, whatever it said.
bool DiskIsFull(const std::string& folder);
