#pragma once
// Readers take regular files only: a FIFO would keep them waiting for ever, a device such as
// /dev/zero never ends, and a folder is no file. Every reader of a movie, picture or text file
// opens or checks it here, and tells the user the reason it gives.
#include <cstddef>
#include <cstdio>
#include <string>

// Opens path for reading when it is a regular file; the check is made on the opened file, so
// a FIFO never blocks the open. -1 otherwise, with the reason in why: the system's error text
// ("No such file or directory") or what the path is instead ("it is a folder, not a file").
int OpenRegularFile(const std::string& path, std::string& why);

// The same as a stdio stream for binary reading; null with the reason otherwise.
std::FILE* OpenRegularStream(const std::string& path, std::string& why);

// For readers that hand the path to a library which opens it itself: true when path is a
// regular file now; false with the reason otherwise.
bool IsRegularFile(const std::string& path, std::string& why);

// A regular file held open for a library that opens files by name itself (libavformat,
// GStreamer): Path() names the very file opened through the process's descriptor table, so
// the library meets that regular file even when a pipe or a device has taken its path since,
// and its own open never waits for a writer.
class CHeldRegularFile {
public:
    CHeldRegularFile() = default;
    ~CHeldRegularFile();
    CHeldRegularFile(const CHeldRegularFile&) = delete;
    CHeldRegularFile& operator=(const CHeldRegularFile&) = delete;

    // Opens path as OpenRegularFile does (an earlier file held goes first); false with the
    // reason in why.
    bool Open(const std::string& path, std::string& why);
    void Close();
    // "/proc/self/fd/N" while a file is held, else empty.
    std::string Path() const;

private:
    int m_fd = -1;
};

// The whole regular file into bytes; false with the reason for anything else, or for a file
// longer than maxBytes.
bool ReadRegularFile(const std::string& path, std::string& bytes, std::string& why, std::size_t maxBytes);

// Whether a reason says that the path names nothing, which some readers take as "no file yet".
bool IsNoSuchFile(const std::string& why);

// Leaves "<path> is not read: <why>." in the trace log, for readers without a window.
void LogRefusedFile(const std::string& path, const std::string& why);
