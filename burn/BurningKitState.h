// What the parts of the burning kit share: its one record and the helpers each part uses of
// the others. Callers of the kit see only burn/BurningKit.h; this header is the kit's own.
//
// Its files: BurningKit.cpp (start, end, notifications), BurningKitTexts.cpp (messages and fixed
// texts), BurningKitDrives.cpp (drives and media), BurningKitProject.cpp (the project and its
// ISO image), BurningKitWorkers.cpp (the burn and erase workers).
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <libburn/libburn.h>

#include "burn/BurningKit.h"
#include "burn/IsoImage.h"

namespace BurningKit {

// libburn declares its C API inside namespace burn when compiled as C++.
using burn::burn_drive;
using burn::burn_drive_info;

struct DeviceEntry {
    std::string text;    // as listed (cut to the entry size)
    std::string address; // libburn's address
};

struct DirSource {
    std::string source;      // folder on disk
    std::string destination; // folder in the image, no leading/trailing "/"
    std::string mask;
    bool recurse = false;
};

struct Project {
    int type = 0;
    std::set<std::string> folders;
    std::vector<DirSource> sources;
    BurnOptions options{};
    bool prepared = false;
};

enum class Work { None, Burn, Erase, Image };

struct Kit {
    std::mutex mu; // callbacks and the drive, which the worker also reads
    bool initialized = false;
    std::string pseudoPath;
    bool scanReal = true;
    std::vector<DeviceEntry> devices;
    burn_drive_info* driveInfo = nullptr;
    std::string driveAddress;
    std::optional<Project> project;
    std::string lastCause; // of the last failed BuildISO

    FinalizeCallback finalizeFn = nullptr;
    void* finalizeUser = nullptr;
    BurnDoneCallback burnDoneFn = nullptr;
    void* burnDoneUser = nullptr;
    EraseDoneCallback eraseDoneFn = nullptr;
    void* eraseDoneUser = nullptr;
    ProcessCallback processFn = nullptr;
    void* processUser = nullptr;

    std::thread worker;
    std::atomic<bool> workerFinished{true};
    std::atomic<Work> work{Work::None};
    std::atomic<bool> abort{false};
    std::atomic<bool> shuttingDown{false};
    std::atomic<unsigned> generation{0};
    std::atomic<long> posted{0}, delivered{0};
};

// The kit's one record, defined in BurningKit.cpp. The C-style calls run on the
// user-interface thread; the worker thread reads the drive and the notifications under mu,
// and the flags it shares are atomic.
extern Kit g;

// ---- texts (BurningKitTexts.cpp) ----

// The English message of a text id.
std::string TextOf(int id);
// The message of a text id with what went wrong in brackets, when there is a detail.
std::string ErrorText(int id, const std::string& detail);
// text into a fixed array of room chars, cut to fit, always NUL-terminated.
void CopyText(char* dst, std::size_t room, const std::string& text);
// A text into the caller's buffer: size in, its room; out, the text's length. A text too
// long for the room is cut, and kErrBufferTooSmall returned.
int CopyOut(const std::string& text, char* buffer, int* size);
// A fixed array's text up to its NUL or its end.
std::string FixedText(const char* src, std::size_t room);
// libburn's queued messages (errors and warnings): into the trace log, and back as one text.
std::string DrainLibburnMessages();

// ---- drives (BurningKitDrives.cpp) ----

// The selected drive, or null.
burn_drive* Drive();
// What every call on the selected drive checks first: the kit started, no burn or erase
// running, a drive selected. kOk with drive set, else the text id.
int IdleDrive(burn_drive** drive);
void ReleaseDrive(bool eject = false);
// Opens the drive at address as the selected one; false when libburn cannot.
bool GrabDrive(const std::string& address, int load);

// ---- the project (BurningKitProject.cpp) ----

// What the project puts into the image, read from the disk now.
int CollectTree(const Project& p, IsoImageTree* tree);
IsoImageJob MakeJob(const Project& p, const IsoImageTree& tree);

// ---- the workers (BurningKitWorkers.cpp) ----

// Waits for the worker thread. With pump, the user-interface thread's events are handled
// meanwhile, so a done notification that waits for that thread cannot block the wait.
void JoinWorker(bool pump = true);
// A burn, an erase or an image is being made.
bool Busy();

} // namespace BurningKit
