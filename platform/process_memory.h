// What tests and benchmarks read of the process's memory; the plug-in does
// not use it, so it lives beside the platform layer in a library of its own.
#ifndef PLATFORM_PROCESS_MEMORY_H
#define PLATFORM_PROCESS_MEMORY_H

#include <cstdint>

// Resident memory of this process in bytes, or 0 when the system does not
// tell.
uint64_t platformResidentBytes();

#endif
