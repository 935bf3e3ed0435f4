#include "tools/trace/EmulatorPacing.h"

#include <string>

#include "platform/diagnostics.h"
#include "tracer/TracerNames.h"

std::string genuineLibraryBehindTracer(PlatformLibrary tracer) {
    return genuineLibraryPath(platformEnvironmentVariable(kGenuineLibraryVariable),
                              platformModulePathOf(
                                  reinterpret_cast<const void*>(platformLookupSymbol(tracer, "ftrScanOpenDevice"))));
}

EmulatorPacing::~EmulatorPacing() {
    if (genuine_) platformFreeLibrary(genuine_);
}

bool EmulatorPacing::connect() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (tried_) return begun_ != nullptr;
    tried_ = true;
    PlatformLibrary emulator = scannerLibrary_;
    if (emulator && !platformLookupSymbol(emulator, "emuHostStepBegun")) {
        // Loading the path the tracer loads reaches the copy it loaded.
        const std::string path = genuineLibraryBehindTracer(emulator);
        genuine_ = path.empty() ? nullptr : platformLoadLibrary(path.c_str());
        emulator = genuine_;
    }
    if (!emulator) return false;
    await_ = reinterpret_cast<Switch>(platformLookupSymbol(emulator, "emuAwaitHostSteps"));
    begun_ = reinterpret_cast<Switch>(platformLookupSymbol(emulator, "emuHostStepBegun"));
    if (!await_ || !begun_) {
        begun_ = nullptr;
        return false;
    }
    await_(1);
    for (int line : begunBefore_) begun_(line);
    begunBefore_.clear();
    return true;
}

void EmulatorPacing::disconnect() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (begun_) await_(0);
}

void EmulatorPacing::hostStepBegun(int scenarioLine) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (begun_) begun_(scenarioLine);
    else if (!tried_) begunBefore_.push_back(scenarioLine);
}
