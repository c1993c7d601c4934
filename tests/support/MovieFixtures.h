// Small movies made with the ffmpeg program for the tests that author discs: made once per
// build folder and kept there for every later test; tests read them and never change them.
#pragma once

#include <string>

struct MovieFixtures {
    std::string folder;
    // DVD-ready: an MPEG-2 program stream with navigation packs (ffmpeg -target pal-dvd).
    std::string dvdMpeg;
    double dvdSeconds = 0;
    // An MPEG-2 program stream without navigation packs.
    std::string plainMpeg;
    double plainSeconds = 0;
    // MPEG-4 video with MPEG audio in an AVI file.
    std::string avi;
    double aviSeconds = 0;
};

// The movies; a test fails (and gets empty paths) when ffmpeg cannot make them.
const MovieFixtures& TestMovies();

// An AVI file whose headers are whole but whose pictures cannot be decoded.
void WriteCorruptAvi(const std::string& path);
