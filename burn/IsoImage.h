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

class CImageJobRecord;

// The genisoimage program by its absolute path; empty when it is not installed.
std::string GenIsoImageProgram();
// The cause a job names when genisoimage is not installed.
extern const char* const kGenIsoImageMissing;

// The volume label of an image written to imagePath: its file name without the extension, in
// ISO 9660 d-characters (A-Z, 0-9, "_"; a letter with accents its base capital, "été" ETE;
// every run of other characters one "_"), at most 32 of them; "DVD_VIDEO" when nothing of
// the name is left.
std::string VolumeLabelFor(const std::string& imagePath);

// Writes the image to `output` (the caller picks a temporary name and renames it). A data
// disc holding VIDEO_TS has its DVD-Video files laid out in the order players expect: per set
// the IFO, the VOBs in order and contiguous, then the BUP. Returns 0, or a kit text id:
// missing tool or tool failure, cancelled (the file may then be partial: the caller removes
// it). `detail` gets why on failure, in words for the user: kGenIsoImageMissing, "the disk is
// full", or genisoimage's own message. The scratch folder the job needs is in `record` while
// it exists.
int WriteIsoImage(const IsoImageJob& job, const std::string& output, const IsoImageHooks& hooks,
                  CImageJobRecord& record, std::string* detail);

// Why no image can be written to imagePath's folder, for the user ("The ISO image can not be
// written in /proc: the folder takes no files"), or empty when it can: the folder must exist
// and take a new file, which is tried (and leaves nothing behind).
std::string ImageFolderProblem(const std::string& imagePath);

// A fresh name beside `path` for writing it: same folder, hidden, unique; the file is created
// empty, with the mode of any new file (0666 less the umask). Empty when the folder is not
// writable, with errno telling why.
std::string MakeTemporaryBeside(const std::string& path);

// The image as a stream: genisoimage writes it into a pipe that the burn reads, so a burn
// needs no image file on disk.
class IsoImageStream {
public:
    // The scratch folder is in `record` while it exists.
    explicit IsoImageStream(CImageJobRecord& record);
    ~IsoImageStream(); // stops genisoimage if it still runs
    IsoImageStream(const IsoImageStream&) = delete;
    IsoImageStream& operator=(const IsoImageStream&) = delete;

    // Measures the image and starts genisoimage. bufferBytes: the pipe's buffer (as far as
    // the system allows). 0, or a kit text id with why in detail, as for WriteIsoImage.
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
