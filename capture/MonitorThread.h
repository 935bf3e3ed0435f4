// The record of the one thread that runs a capture object's monitor loop.
#ifndef CAPTURE_MONITORTHREAD_H
#define CAPTURE_MONITORTHREAD_H

#include <pthread.h>

#include <atomic>
#include <mutex>

#include "Runnable.h"

class MonitorThread {
public:
    explicit MonitorThread(Runnable* owner);

    bool startThread();
    // Waits for the thread; false (doing nothing) when called on the thread.
    bool joinThread();
    void cancelAndJoin();
    bool isCurrentThread() const;

    void markFinished() { finished = true; }

    // For an owner destroyed on its own monitor thread (from a callback):
    // from then on the loop must not touch the owner, and the thread frees
    // this record and detaches itself once run() has returned.
    void releaseOwner();
    static bool ownerReleasedOnThisThread();

private:
    friend void* monitorThreadMain(void* record);

    Runnable* owner;
    void* exitValue = nullptr;
    pthread_t thread{};
    // Read by isCurrentThread on the monitor thread while finalize joins.
    std::atomic<bool> finished{true};
    // Held across pthread_create, so the new thread reads `thread` only once
    // it has been stored.
    mutable std::mutex startGate;
    bool ownerReleased = false;
};

void* monitorThreadMain(void* record);

#endif
