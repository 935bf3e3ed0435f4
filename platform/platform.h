// The only interface to the operating system. One implementation file per OS
// is compiled; nothing outside platform/ includes an OS header.
#ifndef PLATFORM_PLATFORM_H
#define PLATFORM_PLATFORM_H

#include <cstdint>

typedef void* PlatformLibrary;
typedef void (*PlatformProc)();

// Loads a library; null when it cannot be loaded. Safe from any thread. A
// name with a folder in it is loaded as given. On Windows a bare file name is
// never looked for in the current folder: a library of that name already
// loaded in the process is used, else the first found in the program's
// folder, the system folders, then each absolute PATH entry in order. POSIX
// passes the name to dlopen as given.
PlatformLibrary platformLoadLibrary(const char* fileName);

// Address of an exported symbol, or null when the library lacks it. Safe from
// any thread, concurrently with other look-ups in the same library.
PlatformProc platformLookupSymbol(PlatformLibrary library, const char* name);

// Address of a library entry point taking argumentBytes of stack arguments,
// or null. Where C names can be __stdcall-decorated (32-bit x86 Windows), the
// decorated forms "_name@N" (as MSVC exports them) and "name@N" (as MinGW
// does), N = argumentBytes, are tried when the plain name is absent. Counts as
// one symbol look-up.
PlatformProc platformLookupEntryPoint(PlatformLibrary library, const char* name, uint32_t argumentBytes);

// Drops one load of the library; a null library is ignored.
void platformFreeLibrary(PlatformLibrary library);

// Milliseconds of a monotonic clock, truncated to 32 bits (it wraps).
uint32_t platformTickCount();

// Suspends the calling thread for at least the given milliseconds, resuming
// after signals.
void platformSleep(uint32_t milliseconds);

// The calling thread's last system error code (GetLastError / errno).
uint32_t platformLastError();
void platformSetLastError(uint32_t code);

// Number of symbol look-ups made by this process so far: lets tests observe
// that an entry point is looked up once.
uint64_t platformSymbolLookupCount();

#endif
