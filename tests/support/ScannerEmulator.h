// The emulated scanner library as a test sees it: loaded by its file name,
// exactly as the plug-in loads it, so both reach the same emulated device.
#ifndef TESTS_SUPPORT_SCANNEREMULATOR_H
#define TESTS_SUPPORT_SCANNEREMULATOR_H

#include <string>

#include "emulator/EmulatorControl.h"
#include "platform/platform.h"

class ScannerEmulator {
public:
    // Loads "ftrScanAPI.dll" from the library search path; loaded() tells.
    ScannerEmulator();
    ~ScannerEmulator();
    ScannerEmulator(const ScannerEmulator&) = delete;
    ScannerEmulator& operator=(const ScannerEmulator&) = delete;

    bool loaded() const { return library_ != nullptr; }
    PlatformLibrary library() const { return library_; }

#define EMU_DECLARE_MEMBER(result, name, params) result(*name) params = nullptr;
    EMU_CONTROL_EXPORTS(EMU_DECLARE_MEMBER)
#undef EMU_DECLARE_MEMBER

    // The name of the first control export the loaded library lacks, or
    // null when it has them all.
    const char* missingControlExport() const;

    // A working device record, as emuDefaultDevice fills it.
    EmuDevice defaultDevice() const;
    // The default record with another compatibility code and serial number
    // (its first 50 bytes; an empty one gives the library nothing to copy).
    EmuDevice deviceWith(uint8_t compatibility, const std::string& serial) const;

private:
    PlatformLibrary library_ = nullptr;
    PlatformLibrary tracedEmulator_ = nullptr;
};

#endif
