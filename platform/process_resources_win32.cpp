#include "process_resources.h"

#include <windows.h>
#include <tlhelp32.h>

#include <cstddef>
#include <vector>

namespace {

int64_t threadsOfThisProcess() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    const DWORD self = GetCurrentProcessId();
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    int64_t count = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == self) ++count;
    CloseHandle(snapshot);
    return count;
}

// Walks the whole address space: the system's own counters leave out mapped
// and image memory, and some report none at all.
int64_t committedBytes() {
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    const char* address = static_cast<const char*>(system.lpMinimumApplicationAddress);
    const char* const end = static_cast<const char*>(system.lpMaximumApplicationAddress);
    int64_t committed = 0;
    MEMORY_BASIC_INFORMATION region{};
    while (address < end && VirtualQuery(address, &region, sizeof region) == sizeof region) {
        if (region.State == MEM_COMMIT) committed += static_cast<int64_t>(region.RegionSize);
        address = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
    }
    return committed;
}

// One entry of the system's list of every open handle (its extended form,
// the same on both architectures' systems).
struct SystemHandleEntry {
    void* object;
    ULONG_PTR processId;
    ULONG_PTR handleValue;
    ULONG grantedAccess;
    USHORT creatorBackTraceIndex;
    USHORT objectTypeIndex;
    ULONG handleAttributes;
    ULONG reserved;
};
struct SystemHandleList {
    ULONG_PTR count;
    ULONG_PTR reserved;
    SystemHandleEntry entries[1];
};
const ULONG kSystemExtendedHandleInformation = 64;
const LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004L);

// Where the process's own count is missing (wine answers 0), the handles
// of this process in the system's list.
int64_t handlesInSystemList() {
    typedef LONG(WINAPI * QuerySystemInformation)(ULONG, void*, ULONG, ULONG*);
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    auto query = ntdll ? reinterpret_cast<QuerySystemInformation>(
                             reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "NtQuerySystemInformation")))
                       : nullptr;
    if (!query) return -1;
    std::vector<unsigned char> buffer(1 << 16);
    LONG status = kInfoLengthMismatch;
    while (buffer.size() <= (64u << 20)) {
        ULONG needed = 0;
        status = query(kSystemExtendedHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
        if (status != kInfoLengthMismatch) break;
        buffer.resize(buffer.size() * 2);
    }
    if (status != 0) return -1;
    const SystemHandleList* list = reinterpret_cast<const SystemHandleList*>(buffer.data());
    const size_t capacity = (buffer.size() - offsetof(SystemHandleList, entries)) / sizeof(SystemHandleEntry);
    const ULONG_PTR self = GetCurrentProcessId();
    int64_t count = 0;
    for (size_t i = 0; i < list->count && i < capacity; ++i)
        if (list->entries[i].processId == self) ++count;
    return count;
}

int64_t handleCount() {
    DWORD handles = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &handles) && handles > 0) return static_cast<int64_t>(handles);
    const int64_t listed = handlesInSystemList();
    return listed > 0 ? listed : -1;
}

}  // namespace

ProcessResources platformProcessResources() {
    ProcessResources resources;
    resources.threads = threadsOfThisProcess();
    resources.handles = handleCount();
    resources.memoryBytes = committedBytes();
    return resources;
}

const char* platformMemoryFigureName() { return "committed memory"; }
const char* platformHandleFigureName() { return "handles"; }
