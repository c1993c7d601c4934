// The burning kit over libburn and genisoimage: its start and end, and the notifications its
// callers register. The other calls live with their concern (see BurningKitState.h).
#include "burn/BurningKit.h"

#include <mutex>

#include <libburn/libburn.h>

#include "burn/BurningKitState.h"
#include "engine/Utilities.h"

// libburn declares its C API inside namespace burn when compiled as C++.
using namespace burn;

namespace BurningKit {

// The kit's one record: made with the program, and emptied again by DeInitialize.
Kit g;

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

int SetASPI(bool)
{
    return g.initialized ? kOk : kErrNotInitialized;
}

} // namespace BurningKit
