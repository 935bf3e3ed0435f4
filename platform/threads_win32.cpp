// Threads of the Windows system itself. Each holds a reference to the module
// its code lives in and gives it up only as it ends, with
// FreeLibraryAndExitThread, so a host that unloads the plug-in while a
// detached thread is still on its way out never pulls the code from under it.
#include <windows.h>

#include <cstdint>
#include <new>

#include "platform.h"

struct PlatformThreadRecord {
    HANDLE handle;
    DWORD id;
    PlatformThreadMain main;
    void* argument;
    HMODULE module;
};

namespace {
DWORD WINAPI threadStart(LPVOID record) {
    PlatformThreadRecord* self = static_cast<PlatformThreadRecord*>(record);
    // Copied first: a detached thread's record may be freed while it runs.
    PlatformThreadMain main = self->main;
    void* argument = self->argument;
    HMODULE module = self->module;
    const DWORD result = static_cast<DWORD>(main(argument));
    if (module) FreeLibraryAndExitThread(module, result);
    return result;
}

HMODULE referenceOwnModule() {
    HMODULE module = nullptr;
    const DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS;
    if (!GetModuleHandleExW(flags, reinterpret_cast<LPCWSTR>(&threadStart), &module)) return nullptr;
    return module;
}
}  // namespace

PlatformThread platformStartThread(PlatformThreadMain main, void* argument) {
    PlatformThreadRecord* record = new (std::nothrow) PlatformThreadRecord{};
    if (!record) return nullptr;
    record->main = main;
    record->argument = argument;
    record->module = referenceOwnModule();
    if (!record->module) {
        delete record;
        return nullptr;
    }
    record->handle = CreateThread(nullptr, 0, threadStart, record, 0, &record->id);
    if (!record->handle) {
        FreeLibrary(record->module);
        delete record;
        return nullptr;
    }
    return record;
}

int32_t platformJoinThread(PlatformThread thread) {
    if (!thread) return 0;
    WaitForSingleObject(thread->handle, INFINITE);
    DWORD exitCode = 0;
    GetExitCodeThread(thread->handle, &exitCode);
    CloseHandle(thread->handle);
    delete thread;
    return static_cast<int32_t>(exitCode);
}

void platformDetachThread(PlatformThread thread) {
    if (!thread) return;
    CloseHandle(thread->handle);
    delete thread;
}

uint64_t platformCurrentThreadId() { return GetCurrentThreadId(); }

bool platformIsCurrentThread(PlatformThread thread) { return thread && GetCurrentThreadId() == thread->id; }
