#include "FutronicInter.h"

#include <type_traits>

#include "platform/entry_call.h"

const char* const FutronicInter::kLibraryFileName = "ftrScanAPI.dll";

namespace {

// Bytes of stack arguments the entry point takes, as __stdcall names count
// them: each argument in a whole number of 32-bit words.
template <typename Result, typename... Args>
constexpr uint32_t argumentBytes(Result (*)(Args...)) {
    return (0u + ... + static_cast<uint32_t>((sizeof(Args) + 3) / 4 * 4));
}

#if PLATFORM_ENTRY_CALL_HELPER
// Whether the library pops the arguments itself or leaves them to us, the
// helper puts the stack back: one plug-in works with either convention.
template <typename T>
uint32_t toWord(T value) {
    if constexpr (std::is_pointer_v<T>)
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value));
    else
        return static_cast<uint32_t>(value);
}

template <typename Result>
Result fromWord(uint32_t word) {
    if constexpr (std::is_pointer_v<Result>)
        return reinterpret_cast<Result>(static_cast<uintptr_t>(word));
    else
        return static_cast<Result>(word);
}

template <typename Result>
struct EntryCall {
    PlatformProc address;
    template <typename... Args>
    Result operator()(Args... args) const {
        const uint32_t words[sizeof...(Args) + 1] = {toWord(args)..., 0u};
        return fromWord<Result>(platformCallEntry(address, words, static_cast<uint32_t>(sizeof...(Args))));
    }
};
#define FTR_CALL_ENTRY(result, params, address, args) EntryCall<result>{address} args
#else
#define FTR_CALL_ENTRY(result, params, address, args) reinterpret_cast<result(*) params>(address) args
#endif

}  // namespace

FutronicInter::FutronicInter() {
    for (EntryCache& cache : caches) cache.stamp.store(static_cast<uint16_t>(~lookedUpStamp()));
}

PlatformProc FutronicInter::lookUp(EntryCache& cache, const char* name, uint32_t argumentBytes) {
    PlatformProc address = platformLookupEntryPoint(moduleHandle, name, argumentBytes);
    cache.address.store(address, std::memory_order_relaxed);
    cache.stamp.store(lookedUpStamp(), std::memory_order_release);
    return address;
}

#define FTR_DEFINE_CALL(result, name, params, args)                                  \
    result FutronicInter::name params {                                              \
        constexpr uint32_t bytes = argumentBytes(static_cast<result(*) params>(nullptr)); \
        PlatformProc address = entry(k_##name, #name, bytes);                        \
        if (!address) return result();                                               \
        return FTR_CALL_ENTRY(result, params, address, args);                        \
    }
FTR_SCAN_ENTRY_POINTS(FTR_DEFINE_CALL)
#undef FTR_DEFINE_CALL
