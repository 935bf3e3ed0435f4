// The replay tells the emulator when each host step begins, so that the
// scenario's scanner steps keep their place after the host's calls whatever
// the load: in the field a finger lifted after the host's stop came after
// it, and a replay running late must not show it before.
#ifndef TOOLS_EMULATORPACING_H
#define TOOLS_EMULATORPACING_H

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"

// The library the tracing library loaded as tracer finds as genuine, as the
// tracer finds it: ZOCAP_TRACE_LIBRARY, else beside itself; empty when
// neither is known.
std::string genuineLibraryBehindTracer(PlatformLibrary tracer);

class EmulatorPacing {
public:
    explicit EmulatorPacing(PlatformLibrary scannerLibrary) : scannerLibrary_(scannerLibrary) {}
    ~EmulatorPacing();
    EmulatorPacing(const EmulatorPacing&) = delete;
    EmulatorPacing& operator=(const EmulatorPacing&) = delete;

    // Once the plug-in has taken its scanner library (an initialize that
    // succeeded): loading the emulator earlier would let the plug-in's load
    // by file name reach it past the tracing library in front. The emulator
    // is the scanner library itself or, behind the tracer, the genuine
    // library the tracer loads. From then on the emulator awaits the host
    // steps, told of those begun so far. False when none could be reached.
    bool connect();
    // At the end of the replay: the scenario's remaining steps keep their times.
    void disconnect();
    void hostStepBegun(int scenarioLine);

private:
    typedef void (*Switch)(int32_t);
    std::mutex mutex_;
    const PlatformLibrary scannerLibrary_;
    PlatformLibrary genuine_ = nullptr;
    bool tried_ = false;
    Switch await_ = nullptr;
    Switch begun_ = nullptr;
    std::vector<int> begunBefore_;
};

#endif
