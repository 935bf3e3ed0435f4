/*
 * Keeps the count of calls under way and one optional hold behind a single mutex, with enter() and
 * leave() bracketing each call.
 */
#include "CallGate.h"

namespace emu {

CallGate& CallGate::instance() {
    static CallGate gate;
    return gate;
}

void CallGate::hold(int entryPoint) {
    std::lock_guard<std::mutex> lock(mutex_);
    holdEntryPoint_ = entryPoint;
}

void CallGate::release() {
    std::lock_guard<std::mutex> lock(mutex_);
    holding_ = false;
    released_.notify_all();
}

int32_t CallGate::heldCalls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return holding_ ? 1 : 0;
}

int32_t CallGate::overlappingCalls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return overlaps_;
}

// underWay_ is kept, because calls still running will each subtract themselves in leave().
void CallGate::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    holdEntryPoint_ = -1;
    holding_ = false;
    overlaps_ = 0;
    released_.notify_all();
}

void CallGate::enter(int entryPoint) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (underWay_ > 0) ++overlaps_;
    ++underWay_;
    // A matching call passes straight through while another is held, so at most one waits.
    if (entryPoint != holdEntryPoint_ || holding_) return;
    // The hold is used up here, so later calls of this entry point run freely.
    holdEntryPoint_ = -1;
    holding_ = true;
    // Waiting gives up the mutex; without that neither release() nor other calls could get in.
    // Testing holding_ again guards against spurious wake-ups.
    released_.wait(lock, [this] { return !holding_; });
}

void CallGate::leave() {
    std::lock_guard<std::mutex> lock(mutex_);
    --underWay_;
}

}  // namespace emu
