#include "platform.h"

#include <atomic>
#include <windows.h>

namespace {
std::atomic<uint64_t> lookupCount{0};
}

PlatformLibrary platformLoadLibrary(const char* fileName) {
    if (!fileName) return nullptr;
    return reinterpret_cast<PlatformLibrary>(LoadLibraryA(fileName));
}

PlatformProc platformLookupSymbol(PlatformLibrary library, const char* name) {
    lookupCount.fetch_add(1, std::memory_order_relaxed);
    if (!library || !name) return nullptr;
    return reinterpret_cast<PlatformProc>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void platformFreeLibrary(PlatformLibrary library) {
    if (library) FreeLibrary(static_cast<HMODULE>(library));
}

uint32_t platformTickCount() { return static_cast<uint32_t>(GetTickCount()); }

void platformSleep(uint32_t milliseconds) { Sleep(milliseconds); }

uint32_t platformLastError() { return static_cast<uint32_t>(GetLastError()); }

void platformSetLastError(uint32_t code) { SetLastError(static_cast<DWORD>(code)); }

uint64_t platformSymbolLookupCount() { return lookupCount.load(std::memory_order_relaxed); }
