/*
 * Counts threads and descriptors by listing this process's folders under /proc, and takes the heap
 * figure from glibc. Where mallinfo2 is not available, before glibc 2.33 or with another C
 * library, the memory field keeps its -1.
 */
#include "process_resources.h"

#include <dirent.h>
#include <malloc.h>

namespace {

// Entries of a /proc folder, "." and ".." aside.
int64_t entriesOf(const char* folder) {
    DIR* listing = opendir(folder);
    if (!listing) return -1;
    int64_t count = 0;
    while (const dirent* entry = readdir(listing))
        if (entry->d_name[0] != '.') ++count;
    closedir(listing);
    return count;
}

}  // namespace

ProcessResources platformProcessResources() {
    ProcessResources resources;
    resources.threads = entriesOf("/proc/self/task");
    // The listing's own descriptor is one of those listed.
    const int64_t descriptors = entriesOf("/proc/self/fd");
    // With three descriptors open the listing shows four, so one is taken off. A failed listing
    // must stay -1 and not become -2.
    resources.handles = descriptors < 0 ? -1 : descriptors - 1;
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
    const struct mallinfo2 heap = mallinfo2();
    // Large blocks that malloc maps on their own are counted only in hblkhd, so both figures are
    // needed.
    resources.memoryBytes = static_cast<int64_t>(heap.uordblks + heap.hblkhd);
#endif
    return resources;
}

const char* platformMemoryFigureName() { return "heap in use"; }
const char* platformHandleFigureName() { return "open descriptors"; }
