/*
 * Puts the platform calls on top of the Windows API: loading libraries and finding their symbols,
 * the last error, ticks, sleep and a stop signal made from a kernel event. Library names arrive as
 * UTF-8 and are widened before the system sees them. A failed load answers null and leaves its
 * reason in the thread's last error, so the error text must be asked for on the same thread before
 * another system call replaces it. Both symbol lookups feed one shared counter. A stop signal must
 * outlive every raise, lower and wait made on it.
 */
#include "platform.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <windows.h>

#include "library_search_win32.h"
#include "wide_text_win32.h"

namespace {
std::atomic<uint64_t> lookupCount{0};
}

PlatformLibrary platformLoadLibrary(const char* fileName) {
    if (!fileName || !*fileName) return nullptr;
    // A separator or a drive colon makes the name a path, which is loaded from exactly there;
    // "C:x.dll" counts too. A bare name such as "x.dll" goes through the folder search instead.
    bool hasFolder = std::strpbrk(fileName, "\\/:") != nullptr;
    try {
        const std::wstring name = wideFromUtf8(fileName);
        HMODULE module = hasFolder ? LoadLibraryW(systemPath(name).c_str()) : loadLibraryFromTrustedFolders(name);
        return reinterpret_cast<PlatformLibrary>(module);
    } catch (const std::bad_alloc&) {
        // Running out of memory while the name is converted is reported like a failed load: null
        // plus a last error, with no exception reaching the caller.
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

std::string platformLastLoadErrorText() {
    // Read before anything else, since the calls below may change the thread's last error.
    DWORD code = GetLastError();
    if (code == 0) return std::string();
    wchar_t text[512] = {};
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                  sizeof text / sizeof text[0], nullptr);
    while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n' || text[length - 1] == L' ')) --length;
    // System messages end in a line break, trimmed above so that the code fits on the same line. A
    // code the system has no text for gives length 0, and the result is just " (error N)".
    return utf8FromWide(text, length) + " (error " + std::to_string(code) + ")";
}

PlatformProc platformLookupSymbol(PlatformLibrary library, const char* name) {
    // Counted before the arguments are checked, so calls with a null library or name count as
    // well. Relaxed order is enough because no other data depends on the counter.
    lookupCount.fetch_add(1, std::memory_order_relaxed);
    if (!library || !name) return nullptr;
    return reinterpret_cast<PlatformProc>(GetProcAddress(static_cast<HMODULE>(library), name));
}

PlatformProc platformLookupEntryPoint(PlatformLibrary library, const char* name, uint32_t argumentBytes) {
    lookupCount.fetch_add(1, std::memory_order_relaxed);
    if (!library || !name) return nullptr;
    HMODULE module = static_cast<HMODULE>(library);
    FARPROC address = GetProcAddress(module, name);
#if defined(_M_IX86) || defined(__i386__)
    // 32-bit stdcall exports may carry the size of their arguments. With the name "f" and 8 bytes,
    // the plain "f" has been tried above, then come "_f@8" and "f@8"; the first hit ends the
    // search.
    const char* const decorations[] = {"_%s@%u", "%s@%u"};
    for (const char* decoration : decorations) {
        if (address) break;
        char decorated[128];
        int length = std::snprintf(decorated, sizeof decorated, decoration, name, static_cast<unsigned>(argumentBytes));
        // snprintf answers the length it needed, so a name of 128 characters or more is skipped
        // rather than looked up cut short.
        if (length > 0 && static_cast<size_t>(length) < sizeof decorated) address = GetProcAddress(module, decorated);
    }
#else
    (void)argumentBytes;
#endif
    return reinterpret_cast<PlatformProc>(address);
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
    // Created lowered: a wait blocks until the first raise.
    signal->event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!signal->event) {
        delete signal;
        return nullptr;
    }
    return signal;
}

void platformDestroyStopSignal(PlatformStopSignal signal) {
    if (!signal) return;
    // No thread may still be waiting here, since the handle and the record are both gone
    // afterwards.
    CloseHandle(signal->event);
    delete signal;
}

void platformRaiseStopSignal(PlatformStopSignal signal) { SetEvent(signal->event); }

void platformLowerStopSignal(PlatformStopSignal signal) { ResetEvent(signal->event); }

namespace {
// The tick count moves in steps of about 16 ms, which could end a pause up to
// one step early; the performance counter does not.
double millisecondsNow() {
    // The counter's frequency is fixed while the system runs, so it is read once, on the first
    // call.
    static const double ticksPerMs = [] {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        return static_cast<double>(frequency.QuadPart) / 1000.0;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / ticksPerMs;
}
}  // namespace

bool platformWaitStopSignal(PlatformStopSignal signal, uint32_t milliseconds) {
    // The deadline is fixed once, so repeated waits do not add up to a longer pause. With 10 ms
    // asked and 9.7 left, the system waits 10; should it return with 0.8 still left, the loop
    // waits 1 more.
    const double deadline = millisecondsNow() + milliseconds;
    for (;;) {
        const double left = deadline - millisecondsNow();
        // Rounded up, so the wait never ends before the deadline on its own.
        DWORD remaining = left <= 0 ? 0 : static_cast<DWORD>(left) + 1;
        // The signal is tested before the clock, so even a wait of 0 ms sees a signal that is
        // already raised.
        if (WaitForSingleObject(signal->event, remaining) == WAIT_OBJECT_0) return true;
        if (millisecondsNow() >= deadline) return false;
    }
}
