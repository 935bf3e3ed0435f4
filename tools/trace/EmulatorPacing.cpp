#include "tools/trace/EmulatorPacing.h"

#include <string>

#include "platform/diagnostics.h"
#include "tracer/TracerNames.h"

namespace {

// Where the tracer in front finds the genuine library, as it does: the
// variable, else beside itself.
std::string genuineLibraryBehind(PlatformLibrary tracer) {
    const std::string chosen = platformEnvironmentVariable(kGenuineLibraryVariable);
    if (!chosen.empty()) return chosen;
    const std::string own =
        platformModulePathOf(reinterpret_cast<const void*>(platformLookupSymbol(tracer, "ftrScanOpenDevice")));
    const size_t slash = own.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : own.substr(0, slash + 1) + kGenuineLibraryBeside;
}

}  // namespace

EmulatorPacing::EmulatorPacing(PlatformLibrary scannerLibrary) {
    PlatformLibrary emulator = scannerLibrary;
    if (emulator && !platformLookupSymbol(emulator, "emuHostStepBegun")) {
        // Loading the path the tracer loads reaches the copy it loaded.
        const std::string path = genuineLibraryBehind(emulator);
        genuine_ = path.empty() ? nullptr : platformLoadLibrary(path.c_str());
        emulator = genuine_;
    }
    if (!emulator) return;
    await_ = reinterpret_cast<Switch>(platformLookupSymbol(emulator, "emuAwaitHostSteps"));
    begun_ = reinterpret_cast<Switch>(platformLookupSymbol(emulator, "emuHostStepBegun"));
    if (!await_) begun_ = nullptr;
}

EmulatorPacing::~EmulatorPacing() {
    if (genuine_) platformFreeLibrary(genuine_);
}

void EmulatorPacing::awaitHostSteps(bool on) const {
    if (await_ && begun_) await_(on ? 1 : 0);
}

void EmulatorPacing::hostStepBegun(int scenarioLine) const {
    if (begun_) begun_(scenarioLine);
}
