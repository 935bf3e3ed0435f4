#include "MonitorThread.h"

#include <cstdint>

namespace {
thread_local bool ownerReleasedHere = false;
}

MonitorThread::MonitorThread(Runnable* owner) : owner(owner) {}

bool MonitorThread::startThread() {
    std::lock_guard<std::mutex> gate(startGate);
    finished = false;
    return pthread_create(&thread, nullptr, monitorThreadMain, this) == 0;
}

bool MonitorThread::joinThread() {
    if (finished) return true;
    if (isCurrentThread()) return false;
    finished = true;
    pthread_join(thread, &exitValue);
    return true;
}

void MonitorThread::cancelAndJoin() {
    if (finished) return;
    if (!isCurrentThread()) {
        exitValue = nullptr;
        pthread_cancel(thread);
    }
    if (!finished && !isCurrentThread()) {
        finished = true;
        pthread_join(thread, &exitValue);
    }
}

bool MonitorThread::isCurrentThread() const {
    std::lock_guard<std::mutex> gate(startGate);
    return !finished && pthread_equal(pthread_self(), thread) != 0;
}

void MonitorThread::releaseOwner() {
    ownerReleased = true;
    ownerReleasedHere = true;
}

bool MonitorThread::ownerReleasedOnThisThread() { return ownerReleasedHere; }

void* monitorThreadMain(void* argument) {
    MonitorThread* record = static_cast<MonitorThread*>(argument);
    { std::lock_guard<std::mutex> gate(record->startGate); }
    int32_t result = record->owner->run();
    if (record->ownerReleased) {
        pthread_detach(pthread_self());
        delete record;
    }
    return reinterpret_cast<void*>(static_cast<intptr_t>(result));
}
