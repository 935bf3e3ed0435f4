#include "LockStep.h"

namespace {
// A turn usually comes back within tens of microseconds: spinning that long
// first spares a sleep and a wake-up at almost every hand-over.
const int kSpins = 200000;
}  // namespace

void LockStep::beginRun() {
    std::lock_guard<std::mutex> lock(mutex_);
    driver_ = std::this_thread::get_id();
    turn_ = Turn::Monitor;
    released_ = false;
    ended_ = false;
}

template <typename Ready>
void LockStep::waitUntil(Ready ready) {
    for (int i = 0; i < kSpins; ++i)
        if (ready()) return;
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, ready);
}

void LockStep::hand(Turn to) {
    std::lock_guard<std::mutex> lock(mutex_);
    turn_ = to;
    changed_.notify_all();
}

void LockStep::waitForTurn() {
    waitUntil([this] { return turn_ == Turn::Driver || ended_; });
    // A thread that ended may still be inside monitorExited; once its lock is
    // free it no longer touches this object.
    if (ended_) {
        std::lock_guard<std::mutex> settled(mutex_);
    }
}

void LockStep::resumeMonitor() {
    if (ended_) return;
    hand(Turn::Monitor);
    waitForTurn();
}

void LockStep::yieldToDriver() {
    if (released_) return;
    hand(Turn::Driver);
    waitUntil([this] { return turn_ == Turn::Monitor || released_; });
}

void LockStep::release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
}

bool LockStep::monitorEnded() { return ended_; }

void LockStep::monitorExited() {
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
    turn_ = Turn::Driver;
    changed_.notify_all();
}
