#include "MonitorThread.h"

bool MonitorThread::startThread() {
    MutexLock gate(startGate);
    finished = false;
    thread = platformStartThread(threadMain, this);
    if (!thread) finished = true;
    return thread != nullptr;
}

bool MonitorThread::joinThread() {
    // Also covers a record never started, a failed start and a detach, where no handle is left to
    // join.
    if (finished) return true;
    if (isCurrentThread()) return false;
    finished = true;
    exitValue = platformJoinThread(thread);
    thread = nullptr;
    return true;
}

bool MonitorThread::isCurrentThread() const { return thread && platformIsCurrentThread(thread); }

void MonitorThread::releaseOwner() {
    ownerReleased = true;
    finished = true;
    platformDetachThread(thread);
    thread = nullptr;
}

int32_t MonitorThread::threadMain(void* argument) {
    MonitorThread* record = static_cast<MonitorThread*>(argument);
    { MutexLock gate(record->startGate); }
    const int32_t result = record->owner->run();
    if (record->ownerReleased) delete record;
    return result;
}
