// What the tool can tell of the scanner library the plug-in loaded, so that
// it never says "waiting for a scanner" when none can come: the entry points
// the library lacks, and with the emulator, a scenario that is missing or a
// scanner that the plug-in opens and passes over.
#ifndef TOOLS_SCANNERWATCH_H
#define TOOLS_SCANNERWATCH_H

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

class ScannerWatch {
public:
    // Takes the copy of fileName the plug-in loaded; nothing when none is.
    explicit ScannerWatch(const char* fileName);
    ~ScannerWatch();
    ScannerWatch(const ScannerWatch&) = delete;
    ScannerWatch& operator=(const ScannerWatch&) = delete;

    // "the scanner library /x/ftrScanAPI.dll lacks ftrScanGetFrame, ...",
    // or empty when it has every entry point the plug-in calls.
    std::string missingEntryPoints() const;

    // The emulator plays no scenario: no scanner will ever be attached.
    bool emulatorWithoutScenario() const;

    struct Verdict {
        std::string text;    // empty: nothing to tell
        bool final = false;  // the plug-in has stopped looking for scanners
    };
    // Asked about once a second while no scanner is plugged: once, when the
    // emulator's call counts show that the plug-in opens the attached
    // scanner and passes over it, why. Nothing for the genuine library,
    // which keeps no counts.
    Verdict judge();
    // A scanner was plugged or unplugged: judge afresh from here.
    void restart();

private:
    typedef int32_t (*CallCount)(const char* entryPoint);
    int32_t calls(const char* entryPoint) const;

    PlatformLibrary library_ = nullptr;
    CallCount callCount_ = nullptr;
    int32_t sized_ = 0, configured_ = 0, identified_ = 0;
    bool identifying_ = false;
    bool told_ = false;
};

#endif
