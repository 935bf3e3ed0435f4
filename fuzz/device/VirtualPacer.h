// The loop's pauses in virtual time: each one ends a pass, advances the
// clock and hands the turn to the driver; stop (from finalize) ends the
// pause under way and lets the monitor run on to its exit.
#ifndef FUZZ_DEVICE_VIRTUALPACER_H
#define FUZZ_DEVICE_VIRTUALPACER_H

#include <atomic>
#include <cstdint>

#include "HostChecker.h"
#include "LockStep.h"
#include "ScannerModel.h"
#include "capture/LoopPacer.h"

class VirtualPacer : public LoopPacer {
public:
    VirtualPacer(LockStep& lockStep, ScannerModel& model, HostChecker& checker)
        : lockStep_(lockStep), model_(model), checker_(checker) {}
    bool pause(uint32_t milliseconds) override {
        lockStep_.noteMonitorThread();
        if (milliseconds == 0) fuzzFail("a pause of no time");
        clock_ += milliseconds;
        fuzzTrace("pause %u ms, at %llu ms\n", milliseconds, static_cast<unsigned long long>(clock_));
        model_.pauseReached();
        checker_.passEnded();
        if (stopped_) return false;
        lockStep_.yieldToDriver();
        return !stopped_;
    }
    void stop() override {
        stopped_ = true;
        lockStep_.release();
    }
    void rearm() override { stopped_ = false; }

private:
    LockStep& lockStep_;
    ScannerModel& model_;
    HostChecker& checker_;
    std::atomic<bool> stopped_{false};
    uint64_t clock_ = 0;
};

#endif
