// What a process holds of the system, for the tests that check that a
// plug-in session or a load/unload cycle of the plug-in leaves nothing
// behind. The plug-in does not use it.
#ifndef PLATFORM_PROCESS_RESOURCES_H
#define PLATFORM_PROCESS_RESOURCES_H

#include <cstdint>

struct ProcessResources {
    // Threads of this process.
    int64_t threads = -1;
    // Windows: committed virtual memory of every kind (private, mapped and
    // image), so a module left mapped counts too. POSIX: bytes the C
    // library's allocator has handed out and not got back.
    int64_t memoryBytes = -1;
    // Windows: kernel object handles; POSIX: open file descriptors.
    int64_t handles = -1;
};

// -1 in a field the system does not report.
ProcessResources platformProcessResources();

// What the figures are called on this system, for messages.
const char* platformMemoryFigureName();
const char* platformHandleFigureName();

#endif
