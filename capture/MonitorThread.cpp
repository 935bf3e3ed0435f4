#include "MonitorThread.h"

#include "CaptureCore.h"

bool MonitorThread::startThread() {
    MutexLock gate(startGate);
    finished = false;
    thread = platformStartThread(threadMain, this);
    if (!thread) finished = true;
    return thread != nullptr;
}

bool MonitorThread::joinThread() {
    if (finished) return true;
    if (platformIsCurrentThread(thread)) return false;
    finished = true;
    platformJoinThread(thread);
    thread = nullptr;
    return true;
}

void MonitorThread::releaseOwner() {
    ownerReleased = true;
    finished = true;
    platformDetachThread(thread);
    thread = nullptr;
}

// The loop tells the host everything through its callbacks: the thread's
// own result says nothing.
int32_t MonitorThread::threadMain(void* argument) {
    MonitorThread* record = static_cast<MonitorThread*>(argument);
    { MutexLock gate(record->startGate); }
    record->owner->run();
    if (record->ownerReleased) delete record;
    return 0;
}
