// The emulator's entry points, looked up by name in the loaded library as the
// plug-in's binding does.
#ifndef TESTS_EMULATOR_SCANCALLS_H
#define TESTS_EMULATOR_SCANCALLS_H

#include "platform/platform.h"
#include "scanner/ScanApi.h"

// Holds one function pointer per scanner entry point, filled from a loaded library. The list macro
// is expanded three times, to declare, look up and check the pointers, so they cannot drift apart.
// Check complete() before calling; the library must stay loaded, since this struct does not hold
// it.
struct ScanCalls {
#define SCAN_CALL_MEMBER(result, name, params, args) result(FTR_API* name) params = nullptr;
    FTR_SCAN_ENTRY_POINTS(SCAN_CALL_MEMBER)
#undef SCAN_CALL_MEMBER

    explicit ScanCalls(PlatformLibrary library) {
#define SCAN_CALL_RESOLVE(result, name, params, args) \
    name = reinterpret_cast<result(FTR_API*) params>(platformLookupSymbol(library, #name));
        FTR_SCAN_ENTRY_POINTS(SCAN_CALL_RESOLVE)
#undef SCAN_CALL_RESOLVE
    }

    bool complete() const {
        bool all = true;
#define SCAN_CALL_PRESENT(result, name, params, args) all = all && name != nullptr;
        FTR_SCAN_ENTRY_POINTS(SCAN_CALL_PRESENT)
#undef SCAN_CALL_PRESENT
        return all;
    }
};

inline bool isLossCode(uint32_t code) { return meansDeviceGone(code); }

#endif
