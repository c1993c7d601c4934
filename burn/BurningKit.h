// The burning kit: writers and their media, erase, one disc project (data disc or DVD-Video),
// ISO image files and burning. It runs over libburn (drives, media, erase, writing) and
// genisoimage (the file systems of the image).
//
// Every function returns 0 on success, else a text id that GetText turns into an English
// message. Texts live in fixed char arrays, always NUL-terminated; paths use "/".
//
// Drives are named by their libburn address: a writer's device text starts with it
// ("/dev/sr0  HL-DT-ST DVDRAM GH24NSD1"), and SetDevice takes either that whole text or the
// address alone. A file can stand in for a drive ("stdio:/path/disc.iso", libburn's pseudo
// drive that writes a disc into a file): AddPseudoDrive lists one such entry after the real
// writers. Only the tests name one.
//
// Threads: Initialize is called on the user-interface thread; progress notifications come on
// that thread (through wxWidgets' event loop), at most once per 250 ms. Burn done and erase
// done come from the kit's worker thread after the work has ended.
#pragma once

#include <cstdint>

namespace BurningKit {

// Project types.
enum : int {
    kProjectDataDisc = 2, // ISO 9660 with Joliet
    kProjectDvdVideo = 5, // DVD-Video with the UDF bridge
};

// Text ids (results). 0 is success.
enum : int {
    kOk = 0,
    kErrNotInitialized = 1,
    kErrAlreadyInitialized = 2,
    kErrLibburn = 3,            // libburn could not be started
    kErrNoDrive = 4,            // no drive selected
    kErrDriveNotFound = 5,      // SetDevice: no such drive / cannot be opened
    kErrBusy = 6,               // a burn or an erase runs
    kErrNoProject = 7,
    kErrProjectType = 8,        // unknown project type, or the call does not fit the project
    kErrBadParameter = 9,
    kErrSourceMissing = 10,     // a source folder of AddDir does not exist
    kErrNoVideoTs = 11,         // a DVD-Video project without VIDEO_TS
    kErrImageTool = 12,         // genisoimage missing or failed
    kErrImageWrite = 13,        // the image file could not be written or renamed
    kErrNotPrepared = 14,       // PrepareISO / Prepare was not called for the current project
    kErrMediumNotWritable = 15, // the medium is not blank (or appendable) for writing
    kErrMediumTooSmall = 16,
    kErrWriteFailed = 17,
    kErrVerifyFailed = 18,
    kErrAborted = 19,
    kErrNotErasable = 20,
    kErrEraseFailed = 21,
    kErrBufferTooSmall = 22,
    kErrNoMedium = 23,          // no medium in the drive
    kErrUnknown = 24,
    kErrProjectExists = 25,     // CreateProject while a project is held
    kErrNotSupported = 26,      // an option the kit cannot honour
};

// Sizes of the fixed texts.
constexpr int kMaxDevices = 26;
constexpr int kDeviceTextSize = 50;
constexpr int kPathSize = 260;

// "Not set / leave unchanged" values of the records.
constexpr const char* kNotSetText = "BS_NDEF";
constexpr std::uint8_t kNotSet8 = 255;
constexpr std::int32_t kNotSet32 = -1;

// Disc status of MediumInformation.
enum : std::int32_t {
    kDiscBlank = 0,
    kDiscAppendable = 1,
    kDiscFull = 2,
    kDiscOther = 3, // unusable or unknown medium
};

#pragma pack(push, 4)
struct MediumInformation {
    char szTypeName[28];       // libburn's profile name, e.g. "DVD+RW", "stdio file"
    std::int32_t nDiscStatus;  // kDisc...
    double dCapacity;          // bytes the medium holds in all
    double dUsed;              // bytes already written
    double dFreeSpace;         // bytes still writable
    std::int32_t nErasable;    // 1 when the medium can be blanked
    std::int32_t nProfile;     // the MMC profile number (0 none, 0xffff stdio file)
    std::int32_t nReserved;
};
#pragma pack(pop)
static_assert(sizeof(MediumInformation) == 68);

struct CreateDirParams {
    char szDirName[kPathSize];   // the new folder's name
    char szParentDir[kPathSize]; // its parent inside the image, "/" for the root
};
static_assert(sizeof(CreateDirParams) == 520);

struct AddDirParams {
    char szSourceDir[kPathSize];      // folder on disk whose files go into the image
    char szDestinationDir[kPathSize]; // folder inside the image, e.g. "/VIDEO_TS/"
    char szFileMask[12];              // "*.*" (or "*") for every file
    std::int32_t nAttributes;         // 0x3f: files of every attribute
    std::uint8_t bFlag;               // 1: take subfolders too
    std::int32_t nMode;               // 0
};
static_assert(sizeof(AddDirParams) == 544);

struct BurnOptions {
    char VolumeLabel[128];
    std::int32_t SessionToImport;
    std::uint8_t JolietFileSystem;
    std::uint8_t Bootable;
    char BootImage[kPathSize];
    std::uint8_t Finalize;           // close the disc (no later session)
    std::uint8_t TestWrite;          // simulate: the laser stays off
    std::uint8_t PerformOPC;
    std::uint8_t VerifyAfterWrite;   // read back and compare
    std::int32_t CacheSize;          // MB of libburn's write buffer
    std::uint8_t UnderrunProtection; // buffer underrun protection (BURN-Proof)
    std::uint8_t EjectAfterWrite;
    std::int32_t Copies;
};
static_assert(sizeof(BurnOptions) == 412);

// Fills every field with the "not set" values (texts "BS_NDEF", 8-bit 255, 32-bit -1).
void ClearOptions(BurnOptions& options);

// Notifications.
using FinalizeCallback = void (*)(void* user);
// error: NULL or "" on success, else the English message of what went wrong.
using BurnDoneCallback = void (*)(const char* error, void* user);
using EraseDoneCallback = void (*)(const char* error, void* user);
// totalPercent 0..100 over the whole burn (image building, writing, verifying);
// trackPercent 0..100 of the current stage; bufferPercent fill of libburn's buffer;
// bytesDone / bytesTotal of the current stage.
using ProcessCallback = void (*)(float totalPercent, float trackPercent, float bufferPercent,
                                 double bytesDone, double bytesTotal, void* user);

int SetFinalizeCallback(FinalizeCallback fn, void* user);
int SetBurnDoneCallback(BurnDoneCallback fn, void* user);
int SetEraseDoneCallback(EraseDoneCallback fn, void* user);
int SetProcessCallback(ProcessCallback fn, void* user);

// Starts libburn; remembers the calling thread as the one that receives progress. transport
// is accepted for the usual call shape and has no meaning here.
int Initialize(bool transport);
// Stops a running burn or erase (waiting for it), releases the drive and libburn, drops the
// project and every callback.
int DeInitialize();
// Cancels a running burn (or erase). Burn done follows with the "aborted" text.
int Abort();
// Lays out the project for Burn: checks that what it names exists.
int Prepare();
// Accepted for the usual call shape; libburn talks to the drive through the kernel's SG_IO.
int SetASPI(bool useBuiltIn);

// The English message of a text id. size: in, the room of buffer (with the NUL); out, the
// length of the message. A message too long for the buffer is cut and kErrBufferTooSmall
// returned.
int GetText(int id, char* buffer, int* size);

// Lists the drives into entries (room for kMaxDevices texts of kDeviceTextSize chars) and
// sets count. writersOnly leaves out drives that cannot write. The pseudo drive, when one is
// configured, comes last.
int GetDevices(char (*entries)[kDeviceTextSize], int* count, bool writersOnly);
// Selects (and opens) a drive by its device text or its address.
int SetDevice(const char* device);

// Reads the medium of the selected drive. kErrNoMedium when the drive holds none.
int GetMediumInformation(MediumInformation* info);

int DeleteProject();
int CreateProject(int type);
// A folder inside the image (it stays empty unless AddDir fills it).
int CreateDir(CreateDirParams params);
// The files of a folder on disk go into a folder of the image.
int AddDir(AddDirParams params);
int SetOptions(BurnOptions options);
int GetOptions(BurnOptions* options);

// Data-disc projects only: checks the project, then BuildISO writes the image file. BuildISO
// returns when the file is complete (the user-interface thread's events are handled while it
// waits). The image is written under a temporary name beside path and renamed to path only
// when complete; on failure nothing is left at path.
int PrepareISO();
int BuildISO(const char* path);
// Why the last BuildISO failed, for the user: the image's path and the cause ("the disk is
// full", the system's text), or that genisoimage is not installed. Empty after a success.
// size as for GetText.
int GetLastCause(char* buffer, int* size);

// Starts writing the project (after Prepare) to the selected drive on the kit's worker
// thread. 0: started, and burn done follows. genisoimage's output streams to the drive; only
// VerifyAfterWrite builds the image as a temporary file first, to compare the disc with: in
// imageFolder (the system's temporary folder when it is null or no folder). A pseudo drive's
// file ends at the disc's size, and is emptied when a burn fails or is aborted.
int Burn(const char* imageFolder);
// Starts blanking a rewritable medium (quick: the fast way). 0: started, erase done follows.
int Erase(bool quick);

// Test seam and configuration: names a file as a drive (libburn's "stdio:" pseudo drive).
// GetDevices then lists "stdio:" + path after the real writers. An empty path removes it.
// The setting outlives DeInitialize, so it can be made before the burn dialog opens.
int AddPseudoDrive(const char* path);
// Whether GetDevices asks libburn for the real drives (default true). Tests switch the scan
// off so that no machine's drive leaks into them.
int SetScanRealDrives(bool scan);

} // namespace BurningKit
