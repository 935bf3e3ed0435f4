// The x86 call helper against a plain call through a typed pointer, on
// functions of three arguments that do nothing, built __cdecl and __stdcall:
// what reaching a scanner entry point costs more when the plug-in does not
// know the library's calling convention. Prints nanoseconds per call.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/entry_call.h"

#if PLATFORM_ENTRY_CALL_HELPER

namespace {

int32_t __cdecl cdeclNothing(uint32_t a, uint32_t b, uint32_t c) { return static_cast<int32_t>(a + b + c); }
int32_t __stdcall stdcallNothing(uint32_t a, uint32_t b, uint32_t c) { return static_cast<int32_t>(a + b + c); }

// Read through volatile pointers so that no call is inlined or hoisted.
int32_t(__cdecl* volatile cdeclTarget)(uint32_t, uint32_t, uint32_t) = cdeclNothing;
int32_t(__stdcall* volatile stdcallTarget)(uint32_t, uint32_t, uint32_t) = stdcallNothing;

template <typename Call>
double nanosecondsPerCall(long calls, Call call) {
    uint32_t sink = 0;
    auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < calls; ++i) sink += static_cast<uint32_t>(call(static_cast<uint32_t>(i)));
    auto elapsed = std::chrono::steady_clock::now() - start;
    if (sink == 1u) std::puts("");
    return std::chrono::duration<double, std::nano>(elapsed).count() / static_cast<double>(calls);
}

int32_t throughHelper(PlatformProc entry, uint32_t i) {
    const uint32_t words[] = {i, 2u, 3u};
    return static_cast<int32_t>(platformCallEntry(entry, words, 3));
}

}  // namespace

int main(int argc, char** argv) {
    long calls = argc > 1 ? std::atol(argv[1]) : 50000000L;
    if (calls <= 0) calls = 50000000L;
    PlatformProc cdeclEntry = reinterpret_cast<PlatformProc>(cdeclTarget);
    PlatformProc stdcallEntry = reinterpret_cast<PlatformProc>(stdcallTarget);
    for (int round = 0; round < 3; ++round) {
        double plainCdecl = nanosecondsPerCall(calls, [](uint32_t i) { return cdeclTarget(i, 2u, 3u); });
        double plainStdcall = nanosecondsPerCall(calls, [](uint32_t i) { return stdcallTarget(i, 2u, 3u); });
        double helperCdecl = nanosecondsPerCall(calls, [&](uint32_t i) { return throughHelper(cdeclEntry, i); });
        double helperStdcall = nanosecondsPerCall(calls, [&](uint32_t i) { return throughHelper(stdcallEntry, i); });
        std::printf(
            "round %d, %ld calls each, ns per call: plain __cdecl %.2f, plain __stdcall %.2f, "
            "helper to __cdecl %.2f, helper to __stdcall %.2f\n",
            round + 1, calls, plainCdecl, plainStdcall, helperCdecl, helperStdcall);
    }
    return 0;
}

#else

int main() {
    std::puts("the call helper exists on x86 Windows only");
    return 0;
}

#endif
