#include "FutronicInter.h"

#include "platform/entry_call_typed.h"

const char* const FutronicInter::kLibraryFileName = "ftrScanAPI.dll";

PlatformProc FutronicInter::lookUp(EntryCache& cache, const char* name, uint32_t argumentBytes) {
    PlatformProc address = platformLookupEntryPoint(moduleHandle, name, argumentBytes);
    cache.address.store(address, std::memory_order_relaxed);
    cache.stamp.store(loadStamp, std::memory_order_release);
    return address;
}

// Whether the library pops the arguments itself or leaves them to us, the
// call puts the stack back: one plug-in works with either convention.
#define FTR_DEFINE_CALL(result, name, params, args)                                                       \
    result FutronicInter::name params {                                                                   \
        constexpr uint32_t argumentBytes = platformArgumentBytes(static_cast<result(*) params>(nullptr)); \
        PlatformProc address = entry(k_##name, #name, argumentBytes);                                     \
        if (!address) return result();                                                                    \
        return PlatformEntryCall<result>{address} args;                                                   \
    }
FTR_SCAN_ENTRY_POINTS(FTR_DEFINE_CALL)
#undef FTR_DEFINE_CALL
