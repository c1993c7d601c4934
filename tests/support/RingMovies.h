// Movies of a white ring on grey, round as the screen shows each one, in every shape a user
// brings: made with the ffmpeg program once per build folder and kept there; tests read them
// and never change them. A thumbnail or menu that bends a picture shows the ring as an oval.
#pragma once

#include <string>
#include <vector>

struct RingMovie {
    std::string path;
    double displayAspect; // width / height on the screen
    const char* what;
};

struct RingMovies {
    std::string folder;
    double seconds = 2;
    RingMovie narrowSquareAvi;    // 320x240 MPEG-4 in AVI, square pixels: 4:3
    RingMovie narrowReadyMpeg;    // DVD-ready PAL 720x576, 4:3 (pixels 16:15)
    RingMovie wideAnamorphicMpeg; // MPEG-2 program stream 720x576 shown 16:9 (pixels 64:45)
    RingMovie wideAnamorphicAvi;  // MPEG-4 in AVI 720x576 shown 16:9, the pixel shape in its headers
    RingMovie wideSquareAvi;      // 640x360 MPEG-4 in AVI, square pixels: 16:9

    std::vector<RingMovie> All() const
    {
        return {narrowSquareAvi, narrowReadyMpeg, wideAnamorphicMpeg, wideAnamorphicAvi, wideSquareAvi};
    }
};

// The movies; a test fails (and gets empty paths) when ffmpeg cannot make them.
const RingMovies& TestRingMovies();
