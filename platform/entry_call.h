// Calls into a library whose calling convention is not known when the
// plug-in is built. Only 32-bit x86 Windows has more than one convention for
// C functions (__cdecl: the caller pops the arguments; __stdcall: the callee
// does); everywhere else a plain call through a typed pointer is right.
#ifndef PLATFORM_ENTRY_CALL_H
#define PLATFORM_ENTRY_CALL_H

#include <cstdint>

// As in platform.h; this header is also built into a host with no C++ library.
typedef void (*PlatformProc)();

#if defined(_WIN32) && (defined(_M_IX86) || defined(__i386__))
#define PLATFORM_ENTRY_CALL_HELPER 1

// Pushes count 32-bit words (words[0] last, so it is the first argument),
// calls entry and answers what it left in EAX. The stack pointer is restored
// from a saved copy, so it does not matter whether entry popped the words.
extern "C" uint32_t platformCallEntry(PlatformProc entry, const uint32_t* words, uint32_t count);

#else
#define PLATFORM_ENTRY_CALL_HELPER 0
#endif

#endif
