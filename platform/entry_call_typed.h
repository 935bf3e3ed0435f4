// Typed calls into a library entry point of either convention, for the
// binding and the tracer (entry_call.h itself stays free of the C++ library:
// the freestanding MSVC-ABI test host compiles it).
#ifndef PLATFORM_ENTRY_CALL_TYPED_H
#define PLATFORM_ENTRY_CALL_TYPED_H

#include <cstdint>
#include <type_traits>

#include "entry_call.h"

// Bytes of stack arguments an entry point takes, as __stdcall names count
// them: each argument in a whole number of 32-bit words.
template <typename Result, typename... Args>
constexpr uint32_t platformArgumentBytes(Result (*)(Args...)) {
    // A pointer argument takes a pointer's room, whatever it points to.
    // NOLINTNEXTLINE(bugprone-sizeof-expression)
    return (0u + ... + static_cast<uint32_t>((sizeof(Args) + 3) / 4 * 4));
}

// PlatformEntryCall<Result>{address}(arguments...) calls an entry point of
// either convention: through the helper where there are two, else through
// a pointer of the arguments' types.
template <typename Result>
struct PlatformEntryCall {
    PlatformProc address;

#if PLATFORM_ENTRY_CALL_HELPER
    template <typename... Args>
    Result operator()(Args... args) const {
        const uint32_t words[sizeof...(Args) + 1] = {toWord(args)..., 0u};
        return fromWord(platformCallEntry(address, words, static_cast<uint32_t>(sizeof...(Args))));
    }

private:
    template <typename T>
    static uint32_t toWord(T value) {
        if constexpr (std::is_pointer_v<T>) return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value));
        else return static_cast<uint32_t>(value);
    }
    static Result fromWord(uint32_t word) {
        if constexpr (std::is_pointer_v<Result>) return reinterpret_cast<Result>(static_cast<uintptr_t>(word));
        else return static_cast<Result>(word);
    }
#else
    template <typename... Args>
    Result operator()(Args... args) const {
        return reinterpret_cast<Result (*)(Args...)>(address)(args...);
    }
#endif
};

#endif
