#include "ScannerEmulator.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// With the tracing library in front, the library of that name is the
// tracer: the emulator it forwards to is named by full path, and loading
// the tracer first keeps the plug-in's load by name on the tracer.
PlatformLibrary tracedEmulator(PlatformLibrary loaded) {
    const char* genuine = std::getenv("ZOCAP_TRACE_LIBRARY");
    if (!loaded || !genuine || !*genuine || platformLookupSymbol(loaded, "emuReset")) return nullptr;
    return platformLoadLibrary(genuine);
}

}  // namespace

ScannerEmulator::ScannerEmulator()
    : library_(platformLoadLibrary("ftrScanAPI.dll")), tracedEmulator_(tracedEmulator(library_)) {
    PlatformLibrary control = tracedEmulator_ ? tracedEmulator_ : library_;
#define EMU_RESOLVE_MEMBER(result, name, params) \
    name = reinterpret_cast<result(*) params>(platformLookupSymbol(control, #name));
    EMU_CONTROL_EXPORTS(EMU_RESOLVE_MEMBER)
#undef EMU_RESOLVE_MEMBER
    if (library_ && emuReset) emuReset();
}

ScannerEmulator::~ScannerEmulator() {
    if (library_ && emuReset) emuReset();
    platformFreeLibrary(tracedEmulator_);
    platformFreeLibrary(library_);
}

EmuDevice ScannerEmulator::defaultDevice() const {
    EmuDevice device{};
    if (emuDefaultDevice) emuDefaultDevice(&device);
    return device;
}

EmuDevice ScannerEmulator::deviceWith(uint8_t compatibility, const std::string& serial) const {
    EmuDevice device = defaultDevice();
    device.compatibility = compatibility;
    const size_t length = std::min(serial.size(), sizeof device.serial);
    std::memset(device.serial, 0, sizeof device.serial);
    std::memcpy(device.serial, serial.data(), length);
    device.serialLength = static_cast<int32_t>(length);
    return device;
}

const char* ScannerEmulator::missingControlExport() const {
#define EMU_FIND_MISSING(result, name, params) \
    if (!name) return #name;
    EMU_CONTROL_EXPORTS(EMU_FIND_MISSING)
#undef EMU_FIND_MISSING
    return nullptr;
}
