// The record of the one thread that runs a capture object's monitor loop.
#ifndef CAPTURE_MONITORTHREAD_H
#define CAPTURE_MONITORTHREAD_H

#include <cstdint>

#include "Runnable.h"
#include "platform/annotated_mutex.h"
#include "platform/platform.h"

class MonitorThread {
public:
    explicit MonitorThread(Runnable* runner) : owner(runner) {}
    MonitorThread(const MonitorThread&) = delete;
    MonitorThread& operator=(const MonitorThread&) = delete;

    // Starts the thread, which runs the owner once.
    bool startThread();
    // Waits for run() to return; false (doing nothing) when called on the
    // thread itself.
    bool joinThread();
    // Whether the caller is this record's thread, as the system tells it.
    bool isCurrentThread() const;

    // For an owner destroyed on its own monitor thread (from a callback),
    // called on that thread: nobody will join it, so it is detached at once,
    // before the host can unload the library, and frees this record once
    // run() returns.
    void releaseOwner();

private:
    static int32_t threadMain(void* argument);

    Runnable* owner;
    // The thread's result, stored when it is joined; nothing reads it.
    int32_t exitValue = 0;
    PlatformThread thread = nullptr;
    bool finished = true;
    // Written and read only on the monitor thread.
    bool ownerReleased = false;
    // Held across the start, so the new thread reads `thread` only once it
    // has been stored.
    Mutex startGate;
};

#endif
