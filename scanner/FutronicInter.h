// The scanner library binding: one call operation per entry point, each
// looked up by name on its first call after a load and remembered (found or
// missing) until the library is loaded again.
#ifndef SCANNER_FUTRONICINTER_H
#define SCANNER_FUTRONICINTER_H

#include <atomic>
#include <cstdint>

#include "PDLL.h"
#include "ScanApi.h"

// An entry point's address, valid when its stamp equals the binding's load
// stamp (0, which no load has, marks it never looked up). The address is
// published before the stamp, so a thread that sees the stamp also sees the
// address.
struct EntryCache {
    std::atomic<PlatformProc> address{nullptr};
    std::atomic<uint64_t> stamp{0};
};
// The binding takes no lock, also on 32-bit x86.
static_assert(std::atomic<uint64_t>::is_always_lock_free, "a 64-bit stamp is read and written without a lock");

class FutronicInter : public PDLL {
public:
    FutronicInter() = default;

    // Each answers the entry point's result, or 0 when the library is not
    // loaded or lacks the entry point.
#define FTR_DECLARE_CALL(result, name, params, args) result name params;
    FTR_SCAN_ENTRY_POINTS(FTR_DECLARE_CALL)
#undef FTR_DECLARE_CALL

    // The name of the library the plug-in asks for.
    static const char* const kLibraryFileName;

private:
    enum EntryIndex {
#define FTR_ENTRY_INDEX(result, name, params, args) k_##name,
        FTR_SCAN_ENTRY_POINTS(FTR_ENTRY_INDEX)
#undef FTR_ENTRY_INDEX
            kEntryCount
    };

    PlatformProc entry(EntryIndex index, const char* name, uint32_t argumentBytes) {
        if (!moduleHandle) return nullptr;
        EntryCache& cache = caches[index];
        if (cache.stamp.load(std::memory_order_acquire) == loadStamp)
            return cache.address.load(std::memory_order_relaxed);
        return lookUp(cache, name, argumentBytes);
    }
    PlatformProc lookUp(EntryCache& cache, const char* name, uint32_t argumentBytes);

    EntryCache caches[kEntryCount];
};

#endif
