#include "process_resources.h"

#include <windows.h>
#include <tlhelp32.h>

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

// -1 where the system keeps no count (wine answers 0). Wine's list of every
// handle in the system is no stand-in: walking it while many processes start
// and end has taken the server down, and every process with it.
int64_t handleCount() {
    DWORD handles = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &handles) && handles > 0) return static_cast<int64_t>(handles);
    return -1;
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
