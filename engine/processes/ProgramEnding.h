// The program's end on SIGTERM, SIGINT or SIGHUP (a logout, Ctrl+C in a terminal, kill): the
// DVD tools stop, what the step in progress has half written goes, then the program ends by
// that signal, as it would have without a handler. The settings are not saved: an end that is
// not the user's leaves Settings.ini as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>

// Takes the three signals from now on. The picture library sets handlers of its own when it
// starts (and would end the program at once); it is started here first, so that these come
// after it. On a signal, a thread of its own removes the partial files (CPartialFile), stops
// every guarded program (StopGuardedPrograms), runs the clean-ups registered at that moment,
// leaves a line in the trace log and ends the program. Whatever that thread waits for, the
// program ends a few seconds after the signal, its partial files removed. A second signal
// ends it at once, the partial files removed first. Call once, early, on the main thread.
void InstallEndingSignals();

// A clean-up for the end on a signal, registered while the object lives. It runs on the
// ending thread, after the tools have stopped, while other threads may still be running:
// it holds by value whatever it needs. From the signal's handling on, the object's end (and
// a new one's start) waits for the program's end: whatever its owner undoes itself must be
// undone before the object goes, while the ending still waits for it.
class CEndingCleanup {
public:
    explicit CEndingCleanup(std::function<void()> cleanup);
    ~CEndingCleanup();
    CEndingCleanup(const CEndingCleanup&) = delete;
    CEndingCleanup& operator=(const CEndingCleanup&) = delete;

private:
    std::uint64_t m_id;
};

// A file written under a temporary name, as the step writing it begins: created here (emptied
// when it is there already, never through a link) and held open while the object lives, and
// removed at the end on a signal as long as its name in its folder still holds this very file
// (device and inode), whatever has become of the folder's path meanwhile. Its removal takes
// no lock that a thread of the program may hold. From the signal on, the object's end waits
// for the program's end.
class CPartialFile {
public:
    // exclusive: only a new file is made; one that is there already is an error (EEXIST).
    explicit CPartialFile(const std::string& path, bool exclusive = false);
    ~CPartialFile();
    CPartialFile(const CPartialFile&) = delete;
    CPartialFile& operator=(const CPartialFile&) = delete;

    // 0 when the file was created, else the errno of why not.
    int Error() const { return m_error; }
    // The file made, by device and inode.
    dev_t Device() const { return m_dev; }
    ino_t Inode() const { return m_ino; }

private:
    int m_error = 0;
    dev_t m_dev = 0;
    ino_t m_ino = 0;
    int m_folder = -1; // the folder's descriptor, shared with the clean-up
    int m_file = -1;
    int m_slot = -1; // in the ending's table of partial files
    std::unique_ptr<CEndingCleanup> m_cleanup; // when the table is full
};
