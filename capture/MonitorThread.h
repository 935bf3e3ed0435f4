// The record of the one thread that runs a capture object's monitor loop.
#ifndef CAPTURE_MONITORTHREAD_H
#define CAPTURE_MONITORTHREAD_H

#include <pthread.h>

#include <atomic>
#include <mutex>

#include "Runnable.h"

class MonitorThread {
public:
    // Work to do on the thread itself after run() has returned; set when the
    // owner was destroyed from one of its own callbacks.
    typedef void (*Completion)(void* context);

    explicit MonitorThread(Runnable* owner);

    bool startThread();
    // Waits for the thread; false (doing nothing) when called on the thread.
    bool joinThread();
    void cancelAndJoin();
    bool isCurrentThread() const;

    void markFinished() { finished = true; }
    // Runs completion(context) on the thread after run(), then detaches it.
    void completeOnThread(Completion completion, void* context);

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
    Completion completion = nullptr;
    void* completionContext = nullptr;
};

void* monitorThreadMain(void* record);

#endif
