// The burning kit's drives and media: the writers libburn finds (and the pseudo drive that a
// file stands in for), the selected drive, and what its medium is.
#include "burn/BurningKitState.h"

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <libburn/libburn.h>

using namespace burn;

namespace BurningKit {

burn_drive* Drive()
{
    return g.driveInfo ? g.driveInfo[0].drive : nullptr;
}

// The gate before a drive is used: on failure *drive is null and the result says whether the kit
// is not started, is busy or has no drive selected.
int IdleDrive(burn_drive** drive)
{
    *drive = nullptr;
    if (!g.initialized)
        return kErrNotInitialized;
    if (Busy())
        return kErrBusy;
    *drive = Drive();
    return *drive ? kOk : kErrNoDrive;
}

void ReleaseDrive(bool eject)
{
    std::lock_guard<std::mutex> lock(g.mu);
    if (g.driveInfo) {
        // The handle comes from the info array, so the drive is released before the array is
        // freed.
        burn_drive_release(g.driveInfo[0].drive, eject ? 1 : 0);
        burn_drive_info_free(g.driveInfo);
        g.driveInfo = nullptr;
    }
    g.driveAddress.clear();
}

bool GrabDrive(const std::string& address, int load)
{
    burn_drive_info* info = nullptr;
    // libburn takes the address as a writable char array, so it gets a copy with its own NUL.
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
    // The pseudo drive keeps one place free: at most 25 real drives plus it fill the 26 entries
    // the caller provides.
    const int room = pseudo.empty() ? kMaxDevices : kMaxDevices - 1;

    if (g.scanReal) {
        burn_drive_info* infos = nullptr;
        unsigned int n = 0;
        int r;
        // burn_drive_scan returns 0 while the scan is still running, so it is polled; a negative
        // result ends the loop with no real drives listed.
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
                // Only the shown text is cut, to 49 characters and the NUL; the address stays
                // whole, so SetDevice can still open a drive whose text was cut.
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
    // Not in the list: a "stdio:" address is taken whole, since its path may hold spaces, while
    // "/dev/sr0  HL-DT-ST" is cut at the first space to "/dev/sr0".
    if (address.empty()) {
        if (want.rfind("stdio:", 0) == 0)
            address = want;
        else
            address = want.substr(0, want.find(' '));
    }
    if (address == g.driveAddress && Drive())
        return kOk;
    // The old drive is let go first, so a failed grab leaves no drive selected.
    ReleaseDrive();
    return GrabDrive(address, 1) ? kOk : kErrDriveNotFound;
}

int GetMediumInformation(MediumInformation* info)
{
    if (!info)
        return kErrBadParameter;
    burn_drive* d = nullptr;
    if (const int r = IdleDrive(&d))
        return r;
    burn_disc_status status = burn_disc_get_status(d);
    // A drive still loading its medium gets up to 50 waits of 100 ms, about 5 seconds, before it
    // counts as empty.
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
    // Counted in blocks of 2048 bytes, so 1000 readable blocks give 2,048,000 bytes; used stays 0
    // for a blank disc or when the capacity can't be read.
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

int AddPseudoDrive(const char* path)
{
    // Null clears the path just as an empty text does; the list changes only at the next
    // GetDevices.
    g.pseudoPath = path ? path : "";
    return kOk;
}

int SetScanRealDrives(bool scan)
{
    g.scanReal = scan;
    return kOk;
}

} // namespace BurningKit
