// Small movies for the probe and thumbnail tests, made with the ffmpeg program once per build
// folder and kept there; tests read them and never change them.
#pragma once

#include <string>

struct ProbeMovies {
    std::string folder;
    // MPEG-2 program stream, 720x576 at 25 fps with MPEG audio, 4 seconds: second 0 red,
    // 1 green, 2 blue, 3 yellow.
    std::string coloursMpeg;
    // The same colours as MPEG-4 video in an AVI file, 320x240 at 25 fps.
    std::string coloursAvi;
    // MPEG-2 program stream, 720x576 with a 16:9 display aspect, 2 seconds.
    std::string wideMpeg;
    // MPEG-2 program stream, 720x480 at 29.97 fps, 2 seconds.
    std::string ntscMpeg;
    // MPEG-4 in AVI, 352x240 at 23.976 fps, 2 seconds.
    std::string filmAvi;
    // An MPEG program stream with sound only.
    std::string soundOnly;
    // An AVI file with headers and no picture: a movie of 0 seconds.
    std::string noPictures;
    // Uncompressed pictures in an AVI file, 64x48 at 25 fps, 1 second.
    std::string rawAvi;
};

// The solid colour of second k of the colour movies, as red, green, blue.
struct SolidColour {
    int red, green, blue;
};
extern const SolidColour kSecondColours[4];

// The movies; a test fails (and gets empty paths) when ffmpeg cannot make them.
const ProbeMovies& TestProbeMovies();

// The raw-picture AVI with a picture size of 0x0 in its headers.
void WriteSizelessAvi(const std::string& path);
