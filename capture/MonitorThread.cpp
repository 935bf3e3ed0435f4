/*
 * Runs the owner's loop on a platform thread whose handle is given up either by a join from
 * another thread or by a detach on the thread itself.
 */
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

void MonitorThread::releaseOwner() {
    ownerReleased = true;
    finished = true;
    platformDetachThread(thread);
    thread = nullptr;
}

bool MonitorThread::isCurrentThread() const { return runningThread.load() == platformCurrentThreadId(); }

int32_t MonitorThread::threadMain(void* argument) {
    MonitorThread* record = static_cast<MonitorThread*>(argument);
    { MutexLock gate(record->startGate); }
    record->runningThread = platformCurrentThreadId();
    int32_t result = record->owner->run();
    record->runningThread = 0;
    // Tested after run(), during which releaseOwner may set it; the result is a local because the
    // record is gone by the return.
    if (record->ownerReleased) delete record;
    return result;
}
