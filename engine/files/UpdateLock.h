// One read-change-write of a file shared by the programs of one user (Settings.ini): while the
// lock is held, no other program reads the file for its own change and writes it back. The
// file itself is replaced whole by each write, so the lock lies on a file beside it
// ("<path>.lock") that nobody replaces.
#pragma once

#include <string>

class CUpdateLock {
public:
    // Waits until no other program holds the lock of path. A lock file that cannot be made or
    // locked (a read-only folder, a file system without locks) leaves the update unguarded.
    explicit CUpdateLock(const std::string& path);
    ~CUpdateLock();
    CUpdateLock(const CUpdateLock&) = delete;
    CUpdateLock& operator=(const CUpdateLock&) = delete;

private:
    int m_fd = -1;
};
