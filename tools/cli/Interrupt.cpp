#include "tools/cli/Interrupt.h"

#include <atomic>

#include "platform/diagnostics.h"

namespace {

std::atomic<bool> requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from a signal handler");

void onInterrupt() { requested.store(true); }

}  // namespace

void installInterruptHandler() { platformInstallStopHandler(onInterrupt); }

bool interruptRequested() { return requested.load(); }

void interruptHandled() { platformStopHandled(); }
