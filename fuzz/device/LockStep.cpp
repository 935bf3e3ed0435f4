#include "LockStep.h"

// Destroyed when the monitor thread ends, however run() returned.
struct MonitorExitNote {
    LockStep* lockStep = nullptr;
    ~MonitorExitNote() {
        if (lockStep) lockStep->monitorExited();
    }
};

namespace {
thread_local MonitorExitNote exitNote;
}

void LockStep::beginRun() {
    std::lock_guard<std::mutex> lock(mutex_);
    driver_ = std::this_thread::get_id();
    turn_ = Turn::Monitor;
    released_ = false;
    ended_ = false;
}

void LockStep::waitForTurn() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return turn_ == Turn::Driver || ended_; });
}

void LockStep::resumeMonitor() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (ended_) return;
    turn_ = Turn::Monitor;
    changed_.notify_all();
    changed_.wait(lock, [this] { return turn_ == Turn::Driver || ended_; });
}

void LockStep::yieldToDriver() {
    noteMonitorThread();
    std::unique_lock<std::mutex> lock(mutex_);
    if (released_) return;
    turn_ = Turn::Driver;
    changed_.notify_all();
    changed_.wait(lock, [this] { return turn_ == Turn::Monitor || released_; });
}

void LockStep::release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
}

bool LockStep::monitorEnded() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ended_;
}

void LockStep::noteMonitorThread() {
    if (!exitNote.lockStep) exitNote.lockStep = this;
}

void LockStep::monitorExited() {
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
    turn_ = Turn::Driver;
    changed_.notify_all();
}
