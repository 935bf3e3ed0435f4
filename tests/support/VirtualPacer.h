// The loop's pauses in virtual time: each one ends a pass, advances the
// clock and hands the turn to the driver; stop (from finalize) ends the
// pause under way and lets the monitor run on to its exit.
#ifndef TESTS_SUPPORT_VIRTUALPACER_H
#define TESTS_SUPPORT_VIRTUALPACER_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>

#include "LockStep.h"
#include "capture/LoopPacer.h"

class VirtualPacer : public LoopPacer {
public:
    // Told on the monitor thread at each pause, before the turn goes to the
    // driver: the pause's length and the clock with it added.
    using PauseListener = std::function<void(uint32_t milliseconds, uint64_t clock)>;

    explicit VirtualPacer(LockStep& lockStep, PauseListener listener = nullptr)
        : lockStep_(lockStep), listener_(std::move(listener)) {}
    bool pause(uint32_t milliseconds) override {
        const uint64_t clock = clock_ += milliseconds;
        if (listener_) listener_(milliseconds, clock);
        if (stopped_) return false;
        lockStep_.yieldToDriver();
        return !stopped_;
    }
    void stop() override {
        stopped_ = true;
        lockStep_.release();
    }
    void rearm() override { stopped_ = false; }
    void loopEnded() override { lockStep_.monitorExited(); }

    // Milliseconds of pauses so far.
    uint64_t clock() const { return clock_; }

private:
    LockStep& lockStep_;
    const PauseListener listener_;
    std::atomic<bool> stopped_{false};
    std::atomic<uint64_t> clock_{0};
};

#endif
