// Small movies made with the ffmpeg program for the tests that author discs: made once per
// build folder and kept there for every later test; tests read them and never change them.
#pragma once

#include <string>

struct MovieFixtures {
    std::string folder;
    // DVD-ready: an MPEG-2 program stream with navigation packs (ffmpeg -target pal-dvd),
    // 4:3 with AC-3 stereo at 48 kHz, as a converted title.
    std::string dvdMpeg;
    double dvdSeconds = 0;
    // An MPEG-2 program stream without navigation packs.
    std::string plainMpeg;
    double plainSeconds = 0;
    // MPEG-4 video with MPEG audio in an AVI file, 4:3.
    std::string avi;
    double aviSeconds = 0;

    // Movies that have navigation packs but do not match a PAL 4:3 AC-3 stereo title set,
    // and a widescreen AVI; 2 seconds each.
    std::string ntscDvdMpeg;  // 720x480 at 29.97 fps, 4:3, AC-3 stereo
    std::string wideDvdMpeg;  // PAL, 16:9, AC-3 stereo
    std::string monoDvdMpeg;  // PAL, 4:3, AC-3 mono
    std::string wideAvi;      // 640x360 MPEG-4 in AVI
    double otherSeconds = 0;
};

// The movies; a test fails (and gets empty paths) when ffmpeg cannot make them.
const MovieFixtures& TestMovies();

// An AVI movie of 30 s (640x480, MPEG-4 and MPEG audio): three conversions of it at once are
// still at work seconds after they began. Empty when ffmpeg cannot make it.
const std::string& LongTestAvi();

// An AVI file whose headers are whole but whose pictures cannot be decoded.
void WriteCorruptAvi(const std::string& path);
// 100 bytes of the DVD-ready MPEG from the start of its first pack of pictures: a pack
// header and the beginning of a picture, as a download cut short leaves it.
void WriteMpegFragment(const std::string& path);
