// The record of the one thread that runs a capture object's monitor loop.
#ifndef CAPTURE_MONITORTHREAD_H
#define CAPTURE_MONITORTHREAD_H

#include <cstdint>

#include "platform/annotated_mutex.h"
#include "platform/platform.h"

class CaptureCore;

class MonitorThread {
public:
    explicit MonitorThread(CaptureCore* loopOwner) : owner(loopOwner) {}
    MonitorThread(const MonitorThread&) = delete;
    MonitorThread& operator=(const MonitorThread&) = delete;

    // Starts the thread, which runs the owner's loop once.
    bool startThread();
    // Waits for the loop to return; false (doing nothing) when called on the
    // thread itself.
    bool joinThread();

    // For an owner destroyed on its own monitor thread (from a callback),
    // called on that thread: nobody will join it, so it is detached at once,
    // before the host can unload the library, and frees this record once
    // the loop returns.
    void releaseOwner();

private:
    static int32_t threadMain(void* argument);

    CaptureCore* owner;
    PlatformThread thread = nullptr;
    bool finished = true;
    // Written and read only on the monitor thread.
    bool ownerReleased = false;
    // Held across the start, so the new thread reads `thread` only once it
    // has been stored.
    Mutex startGate;
};

#endif
