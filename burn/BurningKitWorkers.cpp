// The burning kit's workers: the burn (the image streamed or built, written, verified) and the
// erase, each on the kit's worker thread, with their progress and done notifications.
#include "burn/BurningKitState.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include <libburn/libburn.h>
#include <wx/app.h>

#include "burn/ImageJobRecord.h"
#include "burn/IsoImage.h"
#include "engine/Utilities.h"

using namespace burn;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace BurningKit {

// Waits for the worker thread. With pump, the user-interface thread's events are handled
// meanwhile, so a done notification that waits for that thread cannot block the wait.
void JoinWorker(bool pump)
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

namespace {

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

// A registered notification and its user data, read under the lock; it is called outside it.
template <class Fn>
std::pair<Fn, void*> Registered(Fn Kit::*fn, void* Kit::*user)
{
    std::lock_guard<std::mutex> lock(g.mu);
    return {g.*fn, g.*user};
}

// Burn done or erase done: null for success, else the error text.
void CallDone(BurnDoneCallback Kit::*slot, void* Kit::*userSlot, const std::string& error)
{
    const auto [fn, user] = Registered(slot, userSlot);
    if (fn)
        fn(error.empty() ? nullptr : error.c_str(), user);
}

void CallFinalize()
{
    const auto [fn, user] = Registered(&Kit::finalizeFn, &Kit::finalizeUser);
    if (fn)
        fn(user);
}

// Starts body on the kit's worker thread, once the last worker has ended.
template <class Body>
void StartWorker(Work work, Body body)
{
    JoinWorker();
    g.abort = false;
    g.work = work;
    g.workerFinished = false;
    g.worker = std::thread(std::move(body));
}

// Where the image of a burn is built: the folder the caller names, else the system's
// temporary folder.
std::string BurnImageFolder(const std::string& named)
{
    std::error_code ec;
    if (!named.empty() && fs::is_directory(named, ec))
        return named;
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
    std::string imageFolder; // where a verified burn builds its image
    std::string imagePath;
    BurnOptions options;
    burn_drive* drive;
    std::string address;
};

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
        job.imagePath = MakeTemporaryBeside(BurnImageFolder(job.imageFolder) + "/disc-image.iso");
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
    CallDone(&Kit::burnDoneFn, &Kit::burnDoneUser, error);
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
    CallDone(&Kit::eraseDoneFn, &Kit::eraseDoneUser, error);
    g.workerFinished = true;
}

} // namespace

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

int Burn(const char* imageFolder)
{
    burn_drive* d = nullptr;
    if (const int r = IdleDrive(&d))
        return r;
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
    job.imageFolder = imageFolder ? imageFolder : "";

    StartWorker(Work::Burn, [job] { BurnWorker(job); });
    return kOk;
}

int Erase(bool quick)
{
    burn_drive* d = nullptr;
    if (const int r = IdleDrive(&d))
        return r;
    const burn_disc_status status = burn_disc_get_status(d);
    if (status == BURN_DISC_EMPTY)
        return kErrNoMedium;
    if (!burn_disc_erasable(d))
        return kErrNotErasable;
    StartWorker(Work::Erase, [d, quick] { EraseWorker(d, quick); });
    return kOk;
}

} // namespace BurningKit
