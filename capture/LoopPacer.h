// Paces the monitor loop: its pauses, and the stop signal that ends them
// early so that finalize does not wait out a pause.
#ifndef CAPTURE_LOOPPACER_H
#define CAPTURE_LOOPPACER_H

#include <cstdint>

#include "platform/platform.h"

class LoopPacer {
public:
    virtual ~LoopPacer() = default;
    // Waits the given milliseconds unless stopped first; false when stopped.
    virtual bool pause(uint32_t milliseconds) = 0;
    // Ends the pause under way and every later one until rearm.
    virtual void stop() = 0;
    virtual void rearm() = 0;
};

// The pacer of real time: the platform's stop signal.
class StopSignalPacer : public LoopPacer {
public:
    StopSignalPacer() : signal(platformCreateStopSignal()) {}
    ~StopSignalPacer() override { platformDestroyStopSignal(signal); }
    StopSignalPacer(const StopSignalPacer&) = delete;
    StopSignalPacer& operator=(const StopSignalPacer&) = delete;

    bool usable() const { return signal != nullptr; }
    bool pause(uint32_t milliseconds) override { return !platformWaitStopSignal(signal, milliseconds); }
    void stop() override { platformRaiseStopSignal(signal); }
    void rearm() override { platformLowerStopSignal(signal); }

private:
    PlatformStopSignal signal;
};

#endif
