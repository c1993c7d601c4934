// The shared part of the generated test movies: one ffmpeg run per movie, and a set made once
// per build folder, kept there for every later test process.
#pragma once

#include <functional>
#include <string>

// Runs ffmpeg with args and out; true when out was written and is not empty.
bool MakeMovie(const std::string& args, const std::string& out);

// The folder beside the test output folder that holds the set called name.
std::string SharedMovieFolder(const std::string& name);

// Makes the set into folder unless it is already complete: make fills a folder of its own,
// which is renamed into place whole, so parallel tests never see a half-made set.
bool BuildMovieSet(const std::string& folder, const std::function<bool(const std::string& madeIn)>& make);
