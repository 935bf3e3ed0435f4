// The only interface to the operating system. One implementation file per OS
// is compiled; nothing outside platform/ includes an OS header.
#ifndef PLATFORM_PLATFORM_H
#define PLATFORM_PLATFORM_H

#include <cstdint>
#include <string>

typedef void* PlatformLibrary;
typedef void (*PlatformProc)();

// Loads a library by file name, exactly as given; null when it cannot be
// loaded. Safe from any thread.
PlatformLibrary platformLoadLibrary(const char* fileName);

// The system's reason why the calling thread's last platformLoadLibrary
// failed (dlerror, FormatMessage); empty when the system gives none.
std::string platformLastLoadErrorText();

// Address of an exported symbol, or null when the library lacks it. Safe from
// any thread, concurrently with other look-ups in the same library.
PlatformProc platformLookupSymbol(PlatformLibrary library, const char* name);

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
