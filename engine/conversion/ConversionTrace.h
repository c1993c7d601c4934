// The conversion's trace file (mcltrace.txt in the current directory): our own lines and,
// while a conversion runs, the FFmpeg libraries' messages.
#pragma once

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

// The libraries' text for one of their error codes.
std::string AvErrorText(int code);

class CConversionTrace {
public:
    // Starts a new trace file at path (relative paths are taken from the current directory),
    // or adds to it while another trace of this process has it open.
    explicit CConversionTrace(const std::string& path);
    // Restores the libraries' own log output if it was routed here, and closes the file.
    ~CConversionTrace();
    CConversionTrace(const CConversionTrace&) = delete;
    CConversionTrace& operator=(const CConversionTrace&) = delete;

    bool IsOpen() const { return m_file != nullptr; }
    // One time-stamped line; safe from any thread.
    void Line(const std::string& text);
    // printf-style convenience for Line.
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The text of the first line that began "error: " (without it): what made the conversion
    // fail. Empty when there was none.
    std::string FirstError();

    // Sends the libraries' messages (info and more serious) into this trace until
    // StopLibraryLog or destruction.
    void StartLibraryLog();
    void StopLibraryLog();

private:
    static void LibraryLogCallback(void* avcl, int level, const char* fmt, va_list args);
    void WriteRaw(const char* text);

    std::string m_path;
    std::FILE* m_file = nullptr;
    std::mutex m_mutex;
    bool m_routed = false;
    std::string m_firstError;
    std::atomic<int> m_libraryLines{0};
};
