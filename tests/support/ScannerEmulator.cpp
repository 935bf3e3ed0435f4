#include "ScannerEmulator.h"

#include <algorithm>
#include <cstring>

ScannerEmulator::ScannerEmulator() : library_(platformLoadLibrary("ftrScanAPI.dll")) {
#define EMU_RESOLVE_MEMBER(result, name, params) \
    name = reinterpret_cast<result(*) params>(platformLookupSymbol(library_, #name));
    EMU_CONTROL_EXPORTS(EMU_RESOLVE_MEMBER)
#undef EMU_RESOLVE_MEMBER
    if (library_ && emuReset) emuReset();
}

ScannerEmulator::~ScannerEmulator() {
    if (library_ && emuReset) emuReset();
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
