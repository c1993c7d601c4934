// The burning kit over libburn and genisoimage.
#include "burn/BurningKit.h"

#include <cstring>

namespace BurningKit {

void ClearOptions(BurnOptions& o)
{
    std::memset(&o, 0, sizeof o);
    std::strcpy(o.VolumeLabel, kNotSetText);
    o.SessionToImport = kNotSet32;
    o.JolietFileSystem = o.Bootable = kNotSet8;
    std::strcpy(o.BootImage, kNotSetText);
    o.Finalize = o.TestWrite = o.PerformOPC = o.VerifyAfterWrite = kNotSet8;
    o.CacheSize = kNotSet32;
    o.UnderrunProtection = o.EjectAfterWrite = kNotSet8;
    o.Copies = kNotSet32;
}

int SetFinalizeCallback(FinalizeCallback, void*) { return kOk; }
int SetBurnDoneCallback(BurnDoneCallback, void*) { return kOk; }
int SetEraseDoneCallback(EraseDoneCallback, void*) { return kOk; }
int SetProcessCallback(ProcessCallback, void*) { return kOk; }
int Initialize(bool) { return kOk; }
int DeInitialize() { return kOk; }
int Abort() { return kOk; }
int Prepare() { return kErrNoProject; }
int SetASPI(bool) { return kOk; }
int GetText(int, char* buffer, int* size)
{
    if (buffer && size && *size > 0)
        buffer[0] = 0;
    return kOk;
}
int GetDevices(char (*)[kDeviceTextSize], int* count, bool)
{
    if (count)
        *count = 0;
    return kOk;
}
int SetDevice(const char*) { return kErrDriveNotFound; }
int GetMediumInformation(MediumInformation*) { return kErrNoDrive; }
int DeleteProject() { return kOk; }
int CreateProject(int) { return kErrProjectType; }
int CreateDir(CreateDirParams) { return kErrNoProject; }
int AddDir(AddDirParams) { return kErrNoProject; }
int SetOptions(BurnOptions) { return kErrNoProject; }
int GetOptions(BurnOptions*) { return kErrNoProject; }
int PrepareISO() { return kErrNoProject; }
int BuildISO(const char*) { return kErrNoProject; }
int Burn() { return kErrNoProject; }
int Erase(bool) { return kErrNoDrive; }
int AddPseudoDrive(const char*) { return kOk; }
int SetScanRealDrives(bool) { return kOk; }

} // namespace BurningKit
