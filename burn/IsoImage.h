// Writes the file systems of a disc project into an image file with genisoimage: ISO 9660 with
// Joliet, Rock Ridge and UDF for a data disc, ISO 9660 with the UDF bridge for DVD-Video.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

struct IsoImageTree {
    // Folders inside the image, without leading or trailing "/" ("VIDEO_TS", "A/B").
    std::set<std::string> folders;
    // File inside the image -> its file on disk.
    std::map<std::string, std::string> files;
};

struct IsoImageJob {
    IsoImageTree tree;
    bool dvdVideo = false;   // VIDEO_TS in the root; UDF bridge
    bool joliet = true;
    std::string volumeLabel; // empty: none
};

struct IsoImageHooks {
    // Fraction 0..1 of the image written so far (from genisoimage's own reports).
    std::function<void(double)> progress;
    // Polled while genisoimage runs; true stops it.
    std::function<bool()> cancelled;
    // Handle the user-interface thread's events while waiting.
    bool pumpEvents = false;
};

// The genisoimage program by its absolute path (looked up once, before any job changes PATH);
// empty when it is not installed.
std::string GenIsoImageProgram();

// Writes the image to `output` (the caller picks a temporary name and renames it). Returns 0,
// or a kit text id: missing tool or tool failure, cancelled (the file may then be partial:
// the caller removes it). `detail` gets genisoimage's last messages on failure.
int WriteIsoImage(const IsoImageJob& job, const std::string& output, const IsoImageHooks& hooks,
                  std::string* detail);

// A fresh name beside `path` for writing it: same folder, hidden, unique; the file is created
// empty, with the mode of any new file (0666 less the umask). Empty when the folder is not
// writable.
std::string MakeTemporaryBeside(const std::string& path);

// The image as a stream: genisoimage writes it into a pipe that the burn reads, so a burn
// needs no image file on disk.
class IsoImageStream {
public:
    IsoImageStream();
    ~IsoImageStream(); // stops genisoimage if it still runs
    IsoImageStream(const IsoImageStream&) = delete;
    IsoImageStream& operator=(const IsoImageStream&) = delete;

    // Measures the image and starts genisoimage. bufferBytes: the pipe's buffer (as far as
    // the system allows). 0, or a kit text id.
    int Start(const IsoImageJob& job, std::string* detail, int bufferBytes = 1 << 20);
    // The read end of the pipe; the caller owns it from now on.
    int TakeFd();
    // Bytes the image has.
    long long Size() const;
    // Asks genisoimage to stop (it ends; Finish collects it).
    void Stop();
    // Waits for genisoimage, stopping it first when stop. 0 when it wrote the whole image.
    int Finish(bool stop, std::string* detail);

private:
    struct State;
    std::unique_ptr<State> m;
};
