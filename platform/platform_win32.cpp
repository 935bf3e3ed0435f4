#include "platform.h"

#include <atomic>
#include <cstring>
#include <string>
#include <windows.h>

#include <new>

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

std::string platformLibraryVersion(PlatformLibrary library) {
    HMODULE module = reinterpret_cast<HMODULE>(library);
    if (!module) return std::string();
    // Read from the loaded image: no version.dll, and no second copy of the file.
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(VS_VERSION_INFO), MAKEINTRESOURCEW(16));
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const unsigned char* bytes = loaded ? static_cast<const unsigned char*>(LockResource(loaded)) : nullptr;
    const DWORD size = found ? SizeofResource(module, found) : 0;
    // The fixed part follows the block's header and key, 32-bit aligned.
    for (DWORD at = 0; bytes && at + sizeof(VS_FIXEDFILEINFO) <= size; at += 4) {
        VS_FIXEDFILEINFO fixed;
        std::memcpy(&fixed, bytes + at, sizeof fixed);
        if (fixed.dwSignature != 0xFEEF04BD) continue;
        return std::to_string(HIWORD(fixed.dwFileVersionMS)) + "." + std::to_string(LOWORD(fixed.dwFileVersionMS)) +
               "." + std::to_string(HIWORD(fixed.dwFileVersionLS)) + "." +
               std::to_string(LOWORD(fixed.dwFileVersionLS));
    }
    return std::string();
}

void platformFreeLibrary(PlatformLibrary library) {
    if (library) FreeLibrary(static_cast<HMODULE>(library));
}

uint32_t platformTickCount() { return static_cast<uint32_t>(GetTickCount()); }

void platformSleep(uint32_t milliseconds) { Sleep(milliseconds); }

uint32_t platformLastError() { return static_cast<uint32_t>(GetLastError()); }

void platformSetLastError(uint32_t code) { SetLastError(static_cast<DWORD>(code)); }

uint64_t platformSymbolLookupCount() { return lookupCount.load(std::memory_order_relaxed); }

// A manual-reset event: raised, it stays signalled for every later wait.
struct PlatformStopSignalRecord {
    HANDLE event;
};

PlatformStopSignal platformCreateStopSignal() {
    PlatformStopSignalRecord* signal = new (std::nothrow) PlatformStopSignalRecord{};
    if (!signal) return nullptr;
    signal->event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!signal->event) {
        delete signal;
        return nullptr;
    }
    return signal;
}

void platformDestroyStopSignal(PlatformStopSignal signal) {
    if (!signal) return;
    CloseHandle(signal->event);
    delete signal;
}

void platformRaiseStopSignal(PlatformStopSignal signal) { SetEvent(signal->event); }

void platformLowerStopSignal(PlatformStopSignal signal) { ResetEvent(signal->event); }

bool platformWaitStopSignal(PlatformStopSignal signal, uint32_t milliseconds) {
    const ULONGLONG deadline = GetTickCount64() + milliseconds;
    for (;;) {
        ULONGLONG now = GetTickCount64();
        DWORD remaining = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
        if (WaitForSingleObject(signal->event, remaining) == WAIT_OBJECT_0) return true;
        // The wait may end a tick early: wait again for what is left.
        if (GetTickCount64() >= deadline) return false;
    }
}
