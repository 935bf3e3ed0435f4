// The replay tells the emulator when each host step begins, so that the
// scenario's scanner steps keep their place after the host's calls whatever
// the load: in the field a finger lifted after the host's stop came after
// it, and a replay running late must not show it before.
#ifndef TOOLS_EMULATORPACING_H
#define TOOLS_EMULATORPACING_H

#include <cstdint>

#include "platform/platform.h"

class EmulatorPacing {
public:
    // The emulator is the scanner library itself or, behind the tracing
    // library, the genuine library the tracer loads.
    explicit EmulatorPacing(PlatformLibrary scannerLibrary);
    ~EmulatorPacing();
    EmulatorPacing(const EmulatorPacing&) = delete;
    EmulatorPacing& operator=(const EmulatorPacing&) = delete;

    // False when no emulator could be reached: its steps keep their times.
    bool reached() const { return begun_ != nullptr; }
    void awaitHostSteps(bool on) const;
    void hostStepBegun(int scenarioLine) const;

private:
    typedef void (*Switch)(int32_t);
    PlatformLibrary genuine_ = nullptr;
    Switch await_ = nullptr;
    Switch begun_ = nullptr;
};

#endif
