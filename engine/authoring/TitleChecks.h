// What the titles step asks of each title's file before anything converts or authors it:
// whether it is a file now, can be read, is DVD-ready, and whether it is still the movie added.
#pragma once

#include <string>

#include "engine/conversion/TitleSetFormat.h"

// What a title's file is instead of a file (a pipe or a device put in its place after Add),
// as the cause for the user, or empty: such a file keeps every reader waiting, or reading,
// for ever.
std::string NoFileNow(const std::string& path);

// Why a title's file cannot be read, or empty when it can.
std::string UnreadableMovie(const std::string& path);

// Why a title whose file libavformat reads is no longer the movie that was added (a length
// added seconds long, 0 when unknown): it holds no video picture now (a sound file put in
// its place; Add refuses such files), or its length, where known, differs by more than 2 s or
// a tenth (a file cut short meanwhile). Empty when neither.
std::string ChangedSinceAdd(const std::string& path, double added, const TitleStreams& now);

// What the choice of the title set and of the conversions needs to know of a title.
// HasNavPacks runs for every title, with its message box for a file that cannot be opened.
TitleCandidate DescribeTitle(const std::string& file);
