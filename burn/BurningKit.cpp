// The burning kit over libburn and genisoimage.
#include "burn/BurningKit.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fnmatch.h>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <libburn/libburn.h>
#include <wx/app.h>
#include <wx/thread.h>

#include "burn/ImageJobRecord.h"
#include "burn/IsoImage.h"
#include "engine/AppSettings.h"
#include "engine/SafeFile.h"
#include "engine/Utilities.h"

// libburn declares its C API inside namespace burn when compiled as C++.
using namespace burn;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace BurningKit {

namespace {

const char* const kTexts[] = {
    "No error.",                                                               // 0
    "The burning kit is not initialized.",                                     // 1
    "The burning kit is already initialized.",                                 // 2
    "The disc writing library could not be started.",                         // 3
    "No drive is selected.",                                                   // 4
    "The drive cannot be found or opened.",                                    // 5
    "The drive is busy with a burn or an erase.",                              // 6
    "No project has been created.",                                            // 7
    "The project type does not allow this.",                                   // 8
    "Invalid parameter.",                                                      // 9
    "A source folder does not exist.",                                         // 10
    "The DVD-Video project has no VIDEO_TS folder with VIDEO_TS.IFO.",         // 11
    "The ISO image could not be made (genisoimage failed or is missing).",     // 12
    "The image file could not be written.",                                    // 13
    "The project has not been prepared.",                                      // 14
    "The medium in the drive cannot be written.",                              // 15
    "The medium is too small for the project.",                                // 16
    "Writing to the disc failed.",                                             // 17
    "The written data differs from the image (verify failed).",                // 18
    "The operation was cancelled.",                                            // 19
    "The medium cannot be erased.",                                            // 20
    "Erasing the disc failed.",                                                // 21
    "The buffer is too small for the text.",                                   // 22
    "No medium in the drive.",                                                 // 23
    "Unknown error.",                                                          // 24
    "A project already exists; delete it first.",                              // 25
    "The option is not supported.",                                            // 26
};
constexpr int kTextCount = (int)(sizeof(kTexts) / sizeof(kTexts[0]));

std::string TextOf(int id)
{
    if (id >= 0 && id < kTextCount)
        return kTexts[id];
    return "Unknown error (" + std::to_string(id) + ").";
}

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

Kit g;

burn_drive* Drive()
{
    return g.driveInfo ? g.driveInfo[0].drive : nullptr;
}

void CopyText(char* dst, std::size_t room, const std::string& text)
{
    if (room == 0)
        return;
    std::size_t n = std::min(room - 1, text.size());
    std::memcpy(dst, text.data(), n);
    dst[n] = 0;
}

// A text into the caller's buffer: size in, its room; out, the text's length. A text too
// long for the room is cut, and kErrBufferTooSmall returned.
int CopyOut(const std::string& text, char* buffer, int* size)
{
    if (!buffer || !size || *size <= 0)
        return kErrBadParameter;
    CopyText(buffer, (std::size_t)*size, text);
    const bool cut = (int)text.size() >= *size;
    *size = (int)text.size();
    return cut ? kErrBufferTooSmall : kOk;
}

std::string FixedText(const char* src, std::size_t room)
{
    return std::string(src, strnlen(src, room));
}

// libburn's queued messages (errors and warnings): into the trace log, and back as one text.
std::string DrainLibburnMessages()
{
    std::string all;
    char msg[BURN_MSGS_MESSAGE_LEN];
    char severity[80];
    int code = 0, osErrno = 0;
    while (burn_msgs_obtain(const_cast<char*>("SORRY"), &code, msg, &osErrno, severity) > 0) {
        AppendLog(std::string("libburn ") + severity + ": " + msg);
        all += (all.empty() ? "" : "; ") + std::string(msg);
    }
    return all;
}

void ReleaseDrive(bool eject = false)
{
    std::lock_guard<std::mutex> lock(g.mu);
    if (g.driveInfo) {
        burn_drive_release(g.driveInfo[0].drive, eject ? 1 : 0);
        burn_drive_info_free(g.driveInfo);
        g.driveInfo = nullptr;
    }
    g.driveAddress.clear();
}

bool GrabDrive(const std::string& address, int load)
{
    burn_drive_info* info = nullptr;
    std::vector<char> adr(address.begin(), address.end());
    adr.push_back(0);
    if (burn_drive_scan_and_grab(&info, adr.data(), load) != 1) {
        DrainLibburnMessages();
        return false;
    }
    std::lock_guard<std::mutex> lock(g.mu);
    g.driveInfo = info;
    g.driveAddress = address;
    return true;
}

// Waits for the worker thread. With pump, the user-interface thread's events are handled
// meanwhile, so a done notification that waits for that thread cannot block the wait.
void JoinWorker(bool pump = true)
{
    if (!g.worker.joinable())
        return;
    while (pump && !g.workerFinished.load()) {
        PumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    g.worker.join();
}

bool Busy()
{
    return g.work.load() != Work::None;
}

// Progress goes to the thread of Initialize (the user-interface thread) through the event loop.
class ProgressPoster {
public:
    void Post(float total, float track, float buffer, double done, double all, bool force = false)
    {
        auto now = Clock::now();
        if (m_any && now - m_last < kInterval) {
            if (!force)
                return;
            // A report that must go out still keeps the spacing.
            std::this_thread::sleep_for(kInterval - (now - m_last));
            now = Clock::now();
        }
        m_any = true;
        m_last = now;
        if (!wxTheApp)
            return;
        const unsigned gen = g.generation.load();
        ++g.posted;
        wxTheApp->CallAfter([=] {
            ProcessCallback fn = nullptr;
            void* user = nullptr;
            {
                std::lock_guard<std::mutex> lock(g.mu);
                if (gen == g.generation.load()) {
                    fn = g.processFn;
                    user = g.processUser;
                }
            }
            if (fn)
                fn(total, track, buffer, done, all, user);
            ++g.delivered;
        });
    }

    // The done notification comes after every progress notification has been handled.
    void WaitDelivered()
    {
        const auto until = Clock::now() + std::chrono::seconds(5);
        while (g.delivered.load() < g.posted.load() && !g.shuttingDown.load() && !g.abort.load() &&
               Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

private:
    static constexpr std::chrono::milliseconds kInterval{250};
    Clock::time_point m_last{};
    bool m_any = false;
};

// "/VIDEO_TS/", "\\Video_Ts\\", "VIDEO_TS" -> "VIDEO_TS"; "/" -> "". False for "." or "..".
bool NormalizeImagePath(const std::string& in, bool upper, std::string* out)
{
    std::string s = in;
    std::replace(s.begin(), s.end(), '\\', '/');
    std::string result;
    std::size_t start = 0;
    while (start <= s.size()) {
        std::size_t slash = s.find('/', start);
        if (slash == std::string::npos)
            slash = s.size();
        std::string part = s.substr(start, slash - start);
        start = slash + 1;
        if (part.empty())
            continue;
        if (part == "." || part == "..")
            return false;
        if (upper)
            for (char& c : part)
                c = (char)std::toupper((unsigned char)c);
        result += (result.empty() ? "" : "/") + part;
    }
    *out = result;
    return true;
}

void AddFolderWithParents(std::set<std::string>& folders, const std::string& path)
{
    std::string p = path;
    while (!p.empty()) {
        folders.insert(p);
        std::size_t slash = p.rfind('/');
        p = slash == std::string::npos ? "" : p.substr(0, slash);
    }
}

bool MaskMatches(const std::string& mask, const std::string& name)
{
    if (mask.empty() || mask == "*" || mask == "*.*")
        return true;
    return fnmatch(mask.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}

std::string JoinImage(const std::string& folder, const std::string& name)
{
    return folder.empty() ? name : folder + "/" + name;
}

void CollectFolder(const fs::path& dir, const std::string& dest, const DirSource& src, bool upperFolders,
                   IsoImageTree& tree)
{
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    for (const auto& e : fs::directory_iterator(dir, ec))
        entries.push_back(e);
    for (const auto& e : entries) {
        const std::string name = e.path().filename().string();
        if (e.is_directory(ec)) {
            if (!src.recurse)
                continue;
            std::string sub = name;
            if (upperFolders)
                for (char& c : sub)
                    c = (char)std::toupper((unsigned char)c);
            const std::string subDest = JoinImage(dest, sub);
            AddFolderWithParents(tree.folders, subDest);
            CollectFolder(e.path(), subDest, src, upperFolders, tree);
        } else if (e.is_regular_file(ec) && MaskMatches(src.mask, name)) {
            tree.files[JoinImage(dest, name)] = e.path().string();
        }
    }
}

// What the project puts into the image, read from the disk now.
int CollectTree(const Project& p, IsoImageTree* tree)
{
    *tree = {};
    tree->folders = p.folders;
    const bool dvd = p.type == kProjectDvdVideo;
    for (const DirSource& s : p.sources) {
        std::error_code ec;
        if (!fs::is_directory(s.source, ec))
            return kErrSourceMissing;
        AddFolderWithParents(tree->folders, s.destination);
        CollectFolder(s.source, s.destination, s, dvd, *tree);
    }
    if (dvd) {
        if (!tree->files.count("VIDEO_TS/VIDEO_TS.IFO"))
            return kErrNoVideoTs;
        // Players look for both folders; dvdauthor does not always make AUDIO_TS.
        tree->folders.insert("AUDIO_TS");
    }
    return kOk;
}

IsoImageJob MakeJob(const Project& p, const IsoImageTree& tree)
{
    IsoImageJob job;
    job.tree = tree;
    job.dvdVideo = p.type == kProjectDvdVideo;
    job.joliet = p.options.JolietFileSystem == 1;
    job.volumeLabel = FixedText(p.options.VolumeLabel, sizeof p.options.VolumeLabel);
    if (job.volumeLabel == kNotSetText)
        job.volumeLabel.clear();
    return job;
}

BurnOptions DefaultOptions(int type)
{
    BurnOptions o;
    std::memset(&o, 0, sizeof o);
    o.SessionToImport = -1;
    o.JolietFileSystem = type == kProjectDataDisc ? 1 : 0;
    o.Bootable = 0;
    o.Finalize = 1;
    o.TestWrite = 0;
    o.PerformOPC = 0;
    o.VerifyAfterWrite = 0;
    o.CacheSize = 4;
    o.UnderrunProtection = 1;
    o.EjectAfterWrite = 0;
    o.Copies = 1;
    return o;
}

std::string ErrorText(int id, const std::string& detail)
{
    std::string text = TextOf(id);
    if (!detail.empty())
        text += " (" + detail + ")";
    return text;
}

void CallBurnDone(const std::string& error)
{
    BurnDoneCallback fn;
    void* user;
    {
        std::lock_guard<std::mutex> lock(g.mu);
        fn = g.burnDoneFn;
        user = g.burnDoneUser;
    }
    if (fn)
        fn(error.empty() ? nullptr : error.c_str(), user);
}

void CallEraseDone(const std::string& error)
{
    EraseDoneCallback fn;
    void* user;
    {
        std::lock_guard<std::mutex> lock(g.mu);
        fn = g.eraseDoneFn;
        user = g.eraseDoneUser;
    }
    if (fn)
        fn(error.empty() ? nullptr : error.c_str(), user);
}

void CallFinalize()
{
    FinalizeCallback fn;
    void* user;
    {
        std::lock_guard<std::mutex> lock(g.mu);
        fn = g.finalizeFn;
        user = g.finalizeUser;
    }
    if (fn)
        fn(user);
}

// Where the image of a burn is built: beside the authored folder, which has the room.
std::string BurnImageFolder()
{
    std::error_code ec;
    const std::string temp = g_settings.TempFolder();
    if (fs::is_directory(temp, ec))
        return temp;
    std::string tmp = fs::temp_directory_path(ec).string();
    return tmp.empty() ? "/tmp" : tmp;
}

bool IsStdioFile(burn_drive* d, const std::string& address)
{
    if (burn_drive_get_drive_role(d) == 1)
        return false;
    if (address.rfind("stdio:", 0) != 0)
        return false;
    struct stat st {};
    return stat(address.c_str() + 6, &st) == 0 && S_ISREG(st.st_mode);
}

// Reads the written data back through the drive and compares it with the image.
int VerifyWritten(burn_drive* d, const std::string& image, off_t size, ProgressPoster& poster, int stage, int stages,
                  std::string* detail)
{
    std::ifstream in(image, std::ios::binary);
    if (!in) {
        *detail = "cannot read " + image;
        return kErrVerifyFailed;
    }
    constexpr off_t kChunk = 32 * 2048;
    std::vector<char> disc(kChunk), file(kChunk);
    for (off_t pos = 0; pos < size; pos += kChunk) {
        if (g.abort.load())
            return kErrAborted;
        const off_t want = std::min(kChunk, size - pos);
        off_t got = 0;
        if (burn_read_data(d, pos, disc.data(), want, &got, 0) <= 0 || got != want) {
            *detail = DrainLibburnMessages();
            if (detail->empty())
                *detail = "read error at byte " + std::to_string((long long)pos);
            return kErrVerifyFailed;
        }
        in.read(file.data(), want);
        if (in.gcount() != want || std::memcmp(disc.data(), file.data(), (std::size_t)want) != 0) {
            *detail = "difference near byte " + std::to_string((long long)pos);
            return kErrVerifyFailed;
        }
        const double frac = (double)(pos + want) / (double)size;
        poster.Post((float)((stage + frac) / stages * 100.0), (float)(frac * 100.0), 0, (double)(pos + want),
                    (double)size);
    }
    return kOk;
}

struct BurnJob {
    IsoImageJob image;
    std::string imagePath;
    BurnOptions options;
    burn_drive* drive;
    std::string address;
};

// Writes size bytes of data (which this call frees) as one data track.
// Writes size bytes of data (which this call frees) as one data track.
int WriteImageToDrive(const BurnJob& job, burn_source* file, off_t size, ProgressPoster& poster, int stage,
                      int stages, bool* writingStarted, std::string* detail)
{
    burn_drive* d = job.drive;
    const BurnOptions& o = job.options;
    burn_write_opts* opts = burn_write_opts_new(d);
    if (!opts) {
        if (file)
            burn_source_free(file);
        return kErrWriteFailed;
    }
    burn_write_opts_set_perform_opc(opts, o.PerformOPC == 1);
    burn_write_opts_set_underrun_proof(opts, o.UnderrunProtection == 1);
    burn_write_opts_set_simulate(opts, o.TestWrite == 1);
    burn_write_opts_set_multi(opts, o.Finalize == 1 ? 0 : 1);

    const off_t available = burn_disc_available_space(d, opts);
    if (available < size) {
        burn_write_opts_free(opts);
        if (file)
            burn_source_free(file);
        *detail = std::to_string((long long)size) + " bytes to write, " + std::to_string((long long)available) +
                  " free";
        return kErrMediumTooSmall;
    }

    // No libburn fifo: its reading thread can outlive a cancelled write and then touch the
    // freed source. The data comes straight from a file, or from a pipe with a large buffer.
    burn_source* data = file;
    file = nullptr;
    burn_disc* disc = burn_disc_create();
    burn_session* session = burn_session_create();
    burn_track* track = burn_track_create();
    burn_disc_add_session(disc, session, BURN_POS_END);
    burn_session_add_track(session, track, BURN_POS_END);
    burn_track_define_data(track, 0, 0, 1, BURN_MODE1);

    int result = kOk;
    if (!data || burn_track_set_source(track, data) != BURN_SOURCE_OK) {
        *detail = "cannot read the image";
        result = kErrWriteFailed;
    }
    char reasons[BURN_REASONS_LEN] = "";
    if (result == kOk && burn_write_opts_auto_write_type(opts, disc, reasons, 0) == BURN_WRITE_NONE) {
        *detail = reasons;
        result = kErrMediumNotWritable;
    }
    if (result == kOk) {
        *writingStarted = true;
        burn_disc_write(opts, disc);
        while (burn_drive_get_status(d, nullptr) == BURN_DRIVE_SPAWNING)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        bool cancelSent = false;
        burn_progress p{};
        while (burn_drive_get_status(d, &p) != BURN_DRIVE_IDLE) {
            if (g.abort.load() && !cancelSent) {
                burn_drive_cancel(d);
                cancelSent = true;
            }
            const double frac = p.sectors > 0 ? std::clamp((double)p.sector / p.sectors, 0.0, 1.0) : 0.0;
            const float bufferFill =
                p.buffer_capacity ? (float)(100.0 * (p.buffer_capacity - p.buffer_available) / p.buffer_capacity)
                                  : 0.0f;
            poster.Post((float)((stage + frac) / stages * 100.0), (float)(frac * 100.0), bufferFill,
                        frac * (double)size, (double)size);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // After a cancel, libburn's writing thread still runs a moment past the idle state and
        // would touch the library after a prompt burn_finish (a crash seen when the dialog
        // closes right after Cancel Burn). It gives no signal for its end; let it finish.
        if (cancelSent)
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const bool wroteWell = burn_drive_wrote_well(d);
        const std::string messages = DrainLibburnMessages();
        if (g.abort.load())
            result = kErrAborted;
        else if (!wroteWell) {
            *detail = messages;
            result = kErrWriteFailed;
        }
    }
    burn_track_free(track);
    burn_session_free(session);
    burn_disc_free(disc);
    if (data)
        burn_source_free(data);
    burn_write_opts_free(opts);
    return result;
}

void BurnWorker(BurnJob job)
{
    ProgressPoster poster;
    // Verifying compares with the image, so only then is the image built as a file first;
    // otherwise genisoimage's output streams straight to the drive.
    const bool verify = job.options.VerifyAfterWrite == 1 && job.options.TestWrite != 1;
    const int stages = verify ? 3 : 1;
    std::string detail;
    bool writingStarted = false;
    int result = kOk;
    off_t size = 0;

    poster.Post(0, 0, 0, 0, 0, true);
    // Whatever ends the burn, the next image job removes the scratch folder and the image.
    CImageJobRecord record;
    if (verify) {
        job.imagePath = MakeTemporaryBeside(BurnImageFolder() + "/disc-image.iso");
        if (!job.imagePath.empty())
            record.Add(job.imagePath);
        IsoImageHooks hooks;
        hooks.progress = [&](double f) { poster.Post((float)(f / stages * 100.0), (float)(f * 100.0), 0, f, 1.0); };
        hooks.cancelled = [] { return g.abort.load(); };
        result =
            job.imagePath.empty() ? kErrImageWrite : WriteIsoImage(job.image, job.imagePath, hooks, record, &detail);
        struct stat st {};
        if (result == kOk && stat(job.imagePath.c_str(), &st) != 0)
            result = kErrImageWrite;
        if (result == kOk) {
            size = st.st_size;
            result = WriteImageToDrive(job, burn_file_source_new(job.imagePath.c_str(), nullptr), size, poster, 1,
                                       stages, &writingStarted, &detail);
        }
    } else {
        IsoImageStream stream(record);
        // The options' cache (MB) sizes the pipe between genisoimage and the drive.
        const int cacheMb = job.options.CacheSize > 0 ? std::min(job.options.CacheSize, 256) : 4;
        result = stream.Start(job.image, &detail, cacheMb * 1024 * 1024);
        if (result == kOk) {
            size = (off_t)stream.Size();
            result = WriteImageToDrive(job, burn_fd_source_new(stream.TakeFd(), -1, size), size, poster, 0, stages,
                                       &writingStarted, &detail);
            std::string toolDetail;
            const int tool = stream.Finish(result != kOk, &toolDetail);
            if (result == kOk && tool != kOk) { // the image ended early: the disc is not whole
                result = tool;
                detail = toolDetail;
            }
        }
    }

    // libburn overwrites a file in place: what lay beyond the new disc's end goes.
    if (result == kOk && job.options.TestWrite != 1 && IsStdioFile(job.drive, job.address))
        truncate(job.address.c_str() + 6, size);
    if (result == kOk && verify)
        result = VerifyWritten(job.drive, job.imagePath, size, poster, 2, stages, &detail);

    // A file standing in for a disc must not look like a whole disc after a failed write.
    if (result != kOk && writingStarted && job.options.TestWrite != 1 && IsStdioFile(job.drive, job.address))
        truncate(job.address.c_str() + 6, 0);
    if (!job.imagePath.empty())
        record.Remove(job.imagePath);

    if (burn_drive_get_drive_role(job.drive) == 1) {
        if (result == kOk && job.options.EjectAfterWrite == 1) {
            ReleaseDrive(true);
            GrabDrive(job.address, 0);
        } else {
            burn_drive_re_assess(job.drive, 0);
        }
    }
    DrainLibburnMessages();

    if (result == kOk) {
        poster.Post(100, 100, 0, (double)size, (double)size, true);
        if (job.options.Finalize == 1)
            CallFinalize();
    }
    poster.WaitDelivered();
    const std::string error = result == kOk ? std::string() : ErrorText(result, detail);
    AppendLog(result == kOk ? std::string("Burn finished") : "Burn failed: " + error);
    g.work = Work::None;
    CallBurnDone(error);
    g.workerFinished = true;
}

void EraseWorker(burn_drive* d, bool quick)
{
    ProgressPoster poster;
    burn_disc_erase(d, quick ? 1 : 0);
    while (burn_drive_get_status(d, nullptr) == BURN_DRIVE_SPAWNING)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    burn_progress p{};
    while (burn_drive_get_status(d, &p) != BURN_DRIVE_IDLE) {
        const double frac = p.sectors > 0 ? std::clamp((double)p.sector / p.sectors, 0.0, 1.0) : 0.0;
        poster.Post((float)(frac * 100), (float)(frac * 100), 0, frac, 1.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const bool ok = burn_drive_wrote_well(d);
    const std::string messages = DrainLibburnMessages();
    if (burn_drive_get_drive_role(d) == 1)
        burn_drive_re_assess(d, 0);
    DrainLibburnMessages();
    poster.WaitDelivered();
    const std::string error = ok ? std::string() : ErrorText(kErrEraseFailed, messages);
    AppendLog(ok ? std::string("Erase finished") : "Erase failed: " + error);
    g.work = Work::None;
    CallEraseDone(error);
    g.workerFinished = true;
}

} // namespace

void ClearOptions(BurnOptions& o)
{
    std::memset(&o, 0, sizeof o);
    CopyText(o.VolumeLabel, sizeof o.VolumeLabel, kNotSetText);
    o.SessionToImport = kNotSet32;
    o.JolietFileSystem = o.Bootable = kNotSet8;
    CopyText(o.BootImage, sizeof o.BootImage, kNotSetText);
    o.Finalize = o.TestWrite = o.PerformOPC = o.VerifyAfterWrite = kNotSet8;
    o.CacheSize = kNotSet32;
    o.UnderrunProtection = o.EjectAfterWrite = kNotSet8;
    o.Copies = kNotSet32;
}

namespace {
// Every notification is registered the same way: the function and its user data, under the lock.
template <class Fn>
int Register(Fn& slot, void*& userSlot, Fn fn, void* user)
{
    std::lock_guard<std::mutex> lock(g.mu);
    slot = fn;
    userSlot = user;
    return kOk;
}
} // namespace

int SetFinalizeCallback(FinalizeCallback fn, void* user)
{
    return Register(g.finalizeFn, g.finalizeUser, fn, user);
}

int SetBurnDoneCallback(BurnDoneCallback fn, void* user)
{
    return Register(g.burnDoneFn, g.burnDoneUser, fn, user);
}

int SetEraseDoneCallback(EraseDoneCallback fn, void* user)
{
    return Register(g.eraseDoneFn, g.eraseDoneUser, fn, user);
}

int SetProcessCallback(ProcessCallback fn, void* user)
{
    return Register(g.processFn, g.processUser, fn, user);
}

int Initialize(bool)
{
    if (g.initialized)
        return kOk;
    if (!burn_initialize()) {
        AppendLog("libburn could not be initialized");
        return kErrLibburn;
    }
    // Errors are queued for the texts and the trace log, not printed.
    burn_msgs_set_severities(const_cast<char*>("SORRY"), const_cast<char*>("NEVER"),
                             const_cast<char*>("libburn: "));
    g.shuttingDown = false;
    g.abort = false;
    g.initialized = true;
    return kOk;
}

int DeInitialize()
{
    if (!g.initialized)
        return kOk;
    {
        std::lock_guard<std::mutex> lock(g.mu);
        g.finalizeFn = nullptr;
        g.burnDoneFn = nullptr;
        g.eraseDoneFn = nullptr;
        g.processFn = nullptr;
    }
    ++g.generation;
    g.shuttingDown = true;
    g.abort = true;
    // No notification reaches anyone any more, so the worker needs nothing of this thread.
    JoinWorker(false);
    ReleaseDrive();
    g.devices.clear();
    g.project.reset();
    burn_finish();
    g.initialized = false;
    g.abort = false;
    return kOk;
}

int Abort()
{
    if (!Busy())
        return kOk;
    if (g.work.load() == Work::Erase)
        return kErrNotSupported; // the drive finishes a blanking once started
    g.abort = true;
    // Returns once the drive has stopped (libburn cancels within moments), so the drive is
    // free for what comes next; burn done follows from the worker.
    // A drive busy flushing its cache under heavy disk load can take a while to stop.
    const auto until = Clock::now() + std::chrono::seconds(60);
    while (Busy() && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return kOk;
}

int Prepare()
{
    if (!g.initialized)
        return kErrNotInitialized;
    if (!g.project)
        return kErrNoProject;
    IsoImageTree tree;
    int r = CollectTree(*g.project, &tree);
    g.project->prepared = r == kOk;
    return r;
}

int SetASPI(bool)
{
    return g.initialized ? kOk : kErrNotInitialized;
}

int GetText(int id, char* buffer, int* size)
{
    return CopyOut(TextOf(id), buffer, size);
}

int GetDevices(char (*entries)[kDeviceTextSize], int* count, bool writersOnly)
{
    if (count)
        *count = 0;
    if (!entries || !count)
        return kErrBadParameter;
    if (!g.initialized)
        return kErrNotInitialized;
    if (Busy())
        return kErrBusy;
    JoinWorker();
    // Scanning needs every drive released.
    ReleaseDrive();
    g.devices.clear();

    const std::string pseudo = g.pseudoPath;
    const int room = pseudo.empty() ? kMaxDevices : kMaxDevices - 1;

    if (g.scanReal) {
        burn_drive_info* infos = nullptr;
        unsigned int n = 0;
        int r;
        while ((r = burn_drive_scan(&infos, &n)) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (r > 0) {
            for (unsigned i = 0; i < n && (int)g.devices.size() < room; ++i) {
                const burn_drive_info& di = infos[i];
                if (writersOnly && !(di.write_cdr || di.write_cdrw || di.write_dvdr || di.write_dvdram))
                    continue;
                char adr[BURN_DRIVE_ADR_LEN] = "";
                if (burn_drive_get_adr(&infos[i], adr) <= 0)
                    continue;
                auto trimmed = [](std::string t) {
                    while (!t.empty() && t.back() == ' ')
                        t.pop_back();
                    return t;
                };
                const std::string text = trimmed(std::string(adr) + "  " +
                                                 trimmed(FixedText(di.vendor, sizeof di.vendor)) + " " +
                                                 trimmed(FixedText(di.product, sizeof di.product)));
                g.devices.push_back({text.substr(0, kDeviceTextSize - 1), adr});
            }
            burn_drive_info_free(infos);
        }
        DrainLibburnMessages();
    }
    if (!pseudo.empty()) {
        const std::string adr = "stdio:" + pseudo;
        g.devices.push_back({adr.substr(0, kDeviceTextSize - 1), adr});
    }
    for (std::size_t i = 0; i < g.devices.size(); ++i)
        CopyText(entries[i], kDeviceTextSize, g.devices[i].text);
    *count = (int)g.devices.size();
    return kOk;
}

int SetDevice(const char* device)
{
    if (!g.initialized)
        return kErrNotInitialized;
    if (!device || !*device)
        return kErrBadParameter;
    if (Busy())
        return kErrBusy;
    JoinWorker();
    const std::string want = device;
    std::string address;
    for (const DeviceEntry& e : g.devices)
        if (e.text == want || e.address == want) {
            address = e.address;
            break;
        }
    if (address.empty()) {
        if (want.rfind("stdio:", 0) == 0)
            address = want;
        else
            address = want.substr(0, want.find(' '));
    }
    if (address == g.driveAddress && Drive())
        return kOk;
    ReleaseDrive();
    return GrabDrive(address, 1) ? kOk : kErrDriveNotFound;
}

int GetMediumInformation(MediumInformation* info)
{
    if (!info)
        return kErrBadParameter;
    if (!g.initialized)
        return kErrNotInitialized;
    if (Busy())
        return kErrBusy;
    burn_drive* d = Drive();
    if (!d)
        return kErrNoDrive;
    burn_disc_status status = burn_disc_get_status(d);
    for (int i = 0; status == BURN_DISC_UNREADY && i < 50; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        status = burn_disc_get_status(d);
    }
    if (status == BURN_DISC_EMPTY || status == BURN_DISC_UNREADY)
        return kErrNoMedium;
    int profile = 0;
    char name[80] = "";
    burn_disc_get_profile(d, &profile, name);
    std::string type = name;
    if (type.size() > sizeof info->szTypeName - 1) { // cut at a word: "DVD-R/DL sequential"
        std::size_t cut = type.rfind(' ', sizeof info->szTypeName - 1);
        type = type.substr(0, cut == std::string::npos ? sizeof info->szTypeName - 1 : cut);
    }
    CopyText(info->szTypeName, sizeof info->szTypeName, type);
    switch (status) {
    case BURN_DISC_BLANK: info->nDiscStatus = kDiscBlank; break;
    case BURN_DISC_APPENDABLE: info->nDiscStatus = kDiscAppendable; break;
    case BURN_DISC_FULL: info->nDiscStatus = kDiscFull; break;
    default: info->nDiscStatus = kDiscOther; break;
    }
    double freeBytes = 0;
    if (status == BURN_DISC_BLANK || status == BURN_DISC_APPENDABLE)
        freeBytes = (double)burn_disc_available_space(d, nullptr);
    double used = 0;
    int readable = 0;
    if (status != BURN_DISC_BLANK && burn_get_read_capacity(d, &readable, 0) > 0)
        used = (double)readable * 2048.0;
    info->dCapacity = used + freeBytes;
    info->dUsed = used;
    info->dFreeSpace = freeBytes;
    info->nErasable = burn_disc_erasable(d) ? 1 : 0;
    info->nProfile = profile;
    info->nReserved = 0;
    DrainLibburnMessages();
    return kOk;
}

int DeleteProject()
{
    if (!g.initialized)
        return kErrNotInitialized;
    if (Busy())
        return kErrBusy;
    if (!g.project)
        return kErrNoProject;
    g.project.reset();
    return kOk;
}

int CreateProject(int type)
{
    if (!g.initialized)
        return kErrNotInitialized;
    if (type != kProjectDataDisc && type != kProjectDvdVideo)
        return kErrProjectType;
    if (g.project)
        return kErrProjectExists;
    Project p;
    p.type = type;
    p.options = DefaultOptions(type);
    g.project = p;
    return kOk;
}

int CreateDir(CreateDirParams params)
{
    if (!g.initialized)
        return kErrNotInitialized;
    if (!g.project)
        return kErrNoProject;
    const bool upper = g.project->type == kProjectDvdVideo;
    const std::string name = FixedText(params.szDirName, sizeof params.szDirName);
    std::string parent, leaf;
    if (name.find_first_of("/\\") != std::string::npos ||
        !NormalizeImagePath(FixedText(params.szParentDir, sizeof params.szParentDir), upper, &parent) ||
        !NormalizeImagePath(name, upper, &leaf) || leaf.empty())
        return kErrBadParameter;
    AddFolderWithParents(g.project->folders, JoinImage(parent, leaf));
    g.project->prepared = false;
    return kOk;
}

int AddDir(AddDirParams params)
{
    if (!g.initialized)
        return kErrNotInitialized;
    if (!g.project)
        return kErrNoProject;
    DirSource s;
    s.source = FixedText(params.szSourceDir, sizeof params.szSourceDir);
    s.mask = FixedText(params.szFileMask, sizeof params.szFileMask);
    s.recurse = params.bFlag == 1;
    if (s.source.empty() ||
        !NormalizeImagePath(FixedText(params.szDestinationDir, sizeof params.szDestinationDir),
                            g.project->type == kProjectDvdVideo, &s.destination))
        return kErrBadParameter;
    std::error_code ec;
    if (!fs::is_directory(s.source, ec))
        return kErrSourceMissing;
    g.project->sources.push_back(s);
    g.project->prepared = false;
    return kOk;
}

int SetOptions(BurnOptions o)
{
    if (!g.initialized)
        return kErrNotInitialized;
    if (!g.project)
        return kErrNoProject;
    // What the kit cannot do is refused as a whole, so nothing is half applied.
    if ((o.Bootable != 0 && o.Bootable != kNotSet8) || (o.Copies != kNotSet32 && o.Copies != 1) ||
        (o.SessionToImport != kNotSet32 && o.SessionToImport != 0))
        return kErrNotSupported;
    BurnOptions& p = g.project->options;
    const std::string label = FixedText(o.VolumeLabel, sizeof o.VolumeLabel);
    if (label != kNotSetText)
        CopyText(p.VolumeLabel, sizeof p.VolumeLabel, label);
    auto set8 = [](std::uint8_t& dst, std::uint8_t v) {
        if (v != kNotSet8)
            dst = v ? 1 : 0;
    };
    set8(p.JolietFileSystem, o.JolietFileSystem);
    set8(p.Finalize, o.Finalize);
    set8(p.TestWrite, o.TestWrite);
    set8(p.PerformOPC, o.PerformOPC);
    set8(p.VerifyAfterWrite, o.VerifyAfterWrite);
    set8(p.UnderrunProtection, o.UnderrunProtection);
    set8(p.EjectAfterWrite, o.EjectAfterWrite);
    if (o.CacheSize != kNotSet32)
        p.CacheSize = std::clamp(o.CacheSize, 1, 256);
    return kOk;
}

int GetOptions(BurnOptions* options)
{
    if (!options)
        return kErrBadParameter;
    if (!g.initialized)
        return kErrNotInitialized;
    if (!g.project)
        return kErrNoProject;
    *options = g.project->options;
    return kOk;
}

int PrepareISO()
{
    if (!g.initialized)
        return kErrNotInitialized;
    if (!g.project)
        return kErrNoProject;
    if (g.project->type != kProjectDataDisc)
        return kErrProjectType;
    return Prepare();
}

int BuildISO(const char* path)
{
    g.lastCause.clear();
    if (!g.initialized)
        return kErrNotInitialized;
    if (!path || !*path)
        return kErrBadParameter;
    if (!g.project)
        return kErrNoProject;
    if (g.project->type != kProjectDataDisc)
        return kErrProjectType;
    if (!g.project->prepared)
        return kErrNotPrepared;
    if (Busy())
        return kErrBusy;
    IsoImageTree tree;
    int r = CollectTree(*g.project, &tree);
    if (r != kOk)
        return r;
    auto fail = [](int result, const std::string& cause) {
        g.lastCause = cause;
        AppendLog("The ISO image is not made: " + cause);
        return result;
    };
    // Whatever ends this job, the next one removes what it leaves.
    CImageJobRecord record;
    const std::string temp = MakeTemporaryBeside(path);
    if (temp.empty())
        return fail(kErrImageWrite, std::string("Can not write the ISO image ") + path + ": " + std::strerror(errno));
    record.Add(temp);
    g.work = Work::Image;
    g.abort = false;
    IsoImageHooks hooks;
    hooks.pumpEvents = true;
    hooks.cancelled = [] { return g.abort.load(); };
    std::string detail;
    r = WriteIsoImage(MakeJob(*g.project, tree), temp, hooks, record, &detail);
    g.work = Work::None;
    g.abort = false;
    if (r == kErrImageTool && detail == kGenIsoImageMissing)
        return fail(r, detail);
    if (r != kOk)
        return fail(r, std::string("Can not write the ISO image ") + path + ": " + (detail.empty() ? TextOf(r) : detail));
    if (!CommitPartFile(temp, path))
        return fail(kErrImageWrite, std::string("Can not give the ISO image its name ") + path + ": " +
                                        std::strerror(errno));
    record.Forget(temp);
    return kOk;
}

int GetLastCause(char* buffer, int* size)
{
    return CopyOut(g.lastCause, buffer, size);
}

int Burn()
{
    if (!g.initialized)
        return kErrNotInitialized;
    if (Busy())
        return kErrBusy;
    burn_drive* d = Drive();
    if (!d)
        return kErrNoDrive;
    if (!g.project)
        return kErrNoProject;
    if (!g.project->prepared)
        return kErrNotPrepared;
    const burn_disc_status status = burn_disc_get_status(d);
    if (status == BURN_DISC_EMPTY)
        return kErrNoMedium;
    IsoImageTree tree;
    int r = CollectTree(*g.project, &tree);
    if (r != kOk)
        return r;
    BurnJob job;
    job.image = MakeJob(*g.project, tree);
    job.options = g.project->options;
    job.drive = d;
    job.address = g.driveAddress;

    JoinWorker();
    g.abort = false;
    g.work = Work::Burn;
    g.workerFinished = false;
    g.worker = std::thread(BurnWorker, job);
    return kOk;
}

int Erase(bool quick)
{
    if (!g.initialized)
        return kErrNotInitialized;
    if (Busy())
        return kErrBusy;
    burn_drive* d = Drive();
    if (!d)
        return kErrNoDrive;
    const burn_disc_status status = burn_disc_get_status(d);
    if (status == BURN_DISC_EMPTY)
        return kErrNoMedium;
    if (!burn_disc_erasable(d))
        return kErrNotErasable;
    JoinWorker();
    g.abort = false;
    g.work = Work::Erase;
    g.workerFinished = false;
    g.worker = std::thread(EraseWorker, d, quick);
    return kOk;
}

int AddPseudoDrive(const char* path)
{
    g.pseudoPath = path ? path : "";
    return kOk;
}

int SetScanRealDrives(bool scan)
{
    g.scanReal = scan;
    return kOk;
}

} // namespace BurningKit
