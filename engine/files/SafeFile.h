#pragma once
// Files that are either whole or absent: they are written under a temporary name beside
// the target and take the target's name only when complete, so a reader never finds half
// a file under the real name.
#include <initializer_list>
#include <string>
#include <string_view>

// Writes all the bytes at the descriptor's offset, again after interruptions; false with errno
// on failure (a write that takes nothing counts as EIO).
bool WriteAll(int fd, std::string_view bytes);

// Name under which a file is written before it takes its place ("<path>.part").
std::string PartFileName(const std::string& path);

// Renames a finished temporary file over path. On failure the temporary file is removed,
// errno tells why, and false is returned.
bool CommitPartFile(const std::string& partPath, const std::string& path);

// Mode for WriteFileReplacing meaning "as any new file": 0666 less the umask.
constexpr int kNewFileMode = -1;

// Whether a replacement waits until the new file and its name are on the disk: files the
// user keeps from one run to the next (settings) do; work files that a job makes again do not.
enum class FileSync { Cached, ToDisk };

// Writes the pieces, one after the other, to a new temporary file beside path
// ("<path>.part-<pid>-<n>"), flushes it and renames it over path. exactMode (e.g. 0755), when
// given, is set on the file whatever the umask. On any failure the temporary file is removed,
// path is left as it was, errno tells why, and false is returned.
bool WriteFileReplacing(const std::string& path, std::initializer_list<std::string_view> pieces,
                        int exactMode = kNewFileMode, FileSync sync = FileSync::Cached);
bool WriteFileReplacing(const std::string& path, std::string_view bytes, int exactMode = kNewFileMode,
                        FileSync sync = FileSync::Cached);

// Removes the temporary files of WriteFileReplacing for path that a process left when it was
// killed mid-write: regular files named exactly "<path>.part-<pid>-<n>" whose process is gone.
// Those of a living process (another window saving now) stay, and so does anything else.
void RemoveDeadPartFiles(const std::string& path);
