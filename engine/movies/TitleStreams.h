// What a title's file holds, read with libavformat: the facts that decide whether it can go
// onto the disc as it is or must be converted.
#pragma once

#include <string>

struct AVFormatContext;

struct TitleStreams {
    bool opened = false;        // libavformat could read the file
    std::string notAMovie;      // why it reads as a movie but is none (NotAMovieReason)
    double seconds = 0;         // length; 0 when unknown

    bool hasVideo = false;
    bool mpeg2 = false;         // the video is MPEG-2
    int width = 0, height = 0;
    double fps = 0;
    double displayAspect = 0;   // picture width / height as shown

    int audioStreams = 0;
    std::string audioCodec;     // libavcodec's name of the first audio stream ("ac3", "mp2")
    int channels = 0;
    int sampleRate = 0;
};

// Why what libavformat has opened reads as a movie but is none, empty for a movie: a still
// picture, which reads as a movie of one frame (a GIF of 0.1 s, a JPEG of 0.04 s): "it is a
// picture (JPEG), not a movie"; or text shown as pictures (a .txt file reads as a 640x400
// movie of its characters): "it is a text file, not a movie".
std::string NotAMovieReason(const AVFormatContext* format);

// Reads the streams of the file at path. Nothing is decoded beyond what the probe needs.
TitleStreams ProbeTitleStreams(const std::string& path);
