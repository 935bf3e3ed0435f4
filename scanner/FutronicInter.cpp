#include "FutronicInter.h"

const char* const FutronicInter::kLibraryFileName = "ftrScanAPI.dll";

FutronicInter::FutronicInter() {
    for (EntryCache& cache : caches) cache.stamp.store(static_cast<uint16_t>(~lookedUpStamp()));
}

PlatformProc FutronicInter::lookUp(EntryCache& cache, const char* name) {
    PlatformProc address = platformLookupSymbol(moduleHandle, name);
    cache.address.store(address, std::memory_order_relaxed);
    cache.stamp.store(lookedUpStamp(), std::memory_order_release);
    return address;
}

#define FTR_DEFINE_CALL(result, name, params, args)                      \
    result FutronicInter::name params {                                  \
        using EntryFunction = result(FTR_API*) params;                   \
        PlatformProc address = entry(k_##name, #name);                   \
        if (!address) return result();                                   \
        return reinterpret_cast<EntryFunction>(address) args;            \
    }
FTR_SCAN_ENTRY_POINTS(FTR_DEFINE_CALL)
#undef FTR_DEFINE_CALL
