#include "engine/files/WriteFailure.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>

namespace {
// Less than this left, and no VOB, copy or menu of a job can be written whole.
constexpr unsigned long long kNearlyFullBytes = 1ull << 20;
}

std::string WriteFailureText(int err)
{
    if (err == ENOSPC || err == EDQUOT)
        return "the disk is full";
    return std::strerror(err);
}

bool DiskIsFull(const std::string& folder)
{
    struct statvfs fs {};
    if (statvfs(folder.c_str(), &fs) != 0)
        return false;
    return (unsigned long long)fs.f_bavail * fs.f_frsize < kNearlyFullBytes;
}
