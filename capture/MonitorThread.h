// The record of the one thread that runs a capture object's monitor loop.
#ifndef CAPTURE_MONITORTHREAD_H
#define CAPTURE_MONITORTHREAD_H

#include <atomic>
#include <cstdint>

#include "Runnable.h"
#include "platform/annotated_mutex.h"
#include "platform/platform.h"

class MonitorThread {
public:
    explicit MonitorThread(Runnable* owner) : owner(owner) {}
    MonitorThread(const MonitorThread&) = delete;
    MonitorThread& operator=(const MonitorThread&) = delete;

    bool startThread();
    // Waits for run() to return; false (doing nothing) when called on the
    // thread itself.
    bool joinThread();
    // Whether the caller is this record's thread while it runs its owner; set
    // and cleared by the thread itself, so no other thread's call changes it.
    bool isCurrentThread() const;

    // For an owner destroyed on its own monitor thread (from a callback),
    // called on that thread: nobody will join it, so it is detached at once,
    // before the host can unload the library, and frees this record once
    // run() returns.
    void releaseOwner();

private:
    static int32_t threadMain(void* record);

    Runnable* owner;
    int32_t exitValue = 0;
    PlatformThread thread = nullptr;
    bool finished = true;
    // Written and read only on the monitor thread.
    bool ownerReleased = false;
    // The id of the thread while it runs its owner, else 0.
    std::atomic<uint64_t> runningThread{0};
    // Held across the start, so the new thread reads `thread` only once it
    // has been stored.
    Mutex startGate;
};

#endif
