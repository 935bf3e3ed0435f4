/*
 * Answers the working set size from the system's counters for this process, or 0 when the query
 * fails.
 */
#include "process_memory.h"

#include <windows.h>
#include <psapi.h>

uint64_t platformResidentBytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return counters.WorkingSetSize;
}
