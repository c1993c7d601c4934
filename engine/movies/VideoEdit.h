// The movie probe: duration, frame rate and picture size of a movie file, and its frame at a
// given time written as a BMP file. Also the fallback grab, which gives the frame nearest a
// time as an 80x60 picture. Both read the movie through FFmpeg and never write to it.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "engine/files/FileIdentity.h"
#include "engine/movies/FfmpegHolders.h"

class MovieReader;

class CVideoEdit {
public:
    CVideoEdit();
    ~CVideoEdit();
    CVideoEdit(const CVideoEdit&) = delete;
    CVideoEdit& operator=(const CVideoEdit&) = delete;

    // What the probe found out about one movie file.
    struct MovieFacts {
        std::string error;        // why the file cannot be used as a movie; empty when it can
        double duration = 0;      // seconds
        double frameRate = 0;     // frames per second
        int width = 0;
        int height = 0;
        double displayAspect = 0; // picture width / height as the screen shows it
    };

    // Duration in seconds (0 for a file that is not a readable movie).
    double GetMovieDuration(const std::string& movie);
    // Writes the frame shown at `seconds` as a 24-bit BMP file, at width x height square pixels
    // when they are given (the whole picture at its display shape inside them, black bars where
    // it does not fill them), else at the movie's stored picture size; false, and nothing
    // written, when there is no such frame or it cannot be decoded.
    bool GrabFrameToBmp(const std::string& movie, double seconds, const std::string& bitmap, int width = 0,
                        int height = 0);
    std::int16_t GetMovieHeight(const std::string& movie);
    std::int16_t GetMovieWidth(const std::string& movie);
    double GetMovieFrameRate(const std::string& movie);

    // Starts opening the movie on a thread of its own for a grab that may follow (the movie's
    // property sheet is open, and its OK grabs the thumbnail again), so that grab only decodes.
    // The grab takes the opened movie only while its file is unchanged; nothing waits for a
    // grab that does not come.
    void PrepareGrab(const std::string& movie);

    // All facts at once; the last file's answer is kept while the file stays unchanged. A
    // movie has a positive length, a picture size and a first picture that decodes; anything
    // else gets the reason in `error`. Folders, pipes and devices are refused unread.
    const MovieFacts& Probe(const std::string& movie);

private:
    bool IsProbed(const std::string& movie) const;
    // The movie opened by PrepareGrab, when it is this file unchanged; null otherwise.
    std::unique_ptr<MovieReader> TakePreparedReader(const std::string& movie);

    struct PreparedGrab;
    std::unique_ptr<PreparedGrab> m_prepared;

    // The picture at 0 seconds of the movie last probed, until a grab has used it.
    AvFramePtr m_firstPicture;
    std::string m_path;
    FileStamp m_stamp;
    MovieFacts m_facts;
};

// The main window's probe (null before it opens).
extern CVideoEdit* g_videoEdit;

// Result codes of the fallback grab.
constexpr std::int32_t kGrabOk = 0;
constexpr std::int32_t kGrabFailed = (std::int32_t)0x80004005;        // file or decoder failure
constexpr std::int32_t kGrabNoVideo = (std::int32_t)0x80040200;       // no usable video stream
constexpr std::int32_t kGrabOutOfMemory = (std::int32_t)0x8007000E;

// The frame nearest `seconds` of the movie's first video stream, at its display shape inside
// 80x60 square pixels, as a BITMAPINFOHEADER followed by 24-bit pixels. On success the buffer is replaced and size is
// its length; every failure leaves a line in the trace log and a negative result.
std::int32_t GrabPosterFrame(const std::string& movie, std::vector<std::uint8_t>& buffer, std::uint32_t& size,
                             double seconds);
// Writes that frame as a BMP file; false when there is no frame or the file was not written.
bool SaveFrameAsBmp(const std::string& movie, double seconds, const std::string& bitmap);
