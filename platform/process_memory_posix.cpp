#include "process_memory.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {
// The second number of a /proc/self/statm line: the resident pages; 0 when
// the line does not hold two numbers.
uint64_t residentPages(const char* line) {
    char* end = nullptr;
    errno = 0;
    (void)std::strtoull(line, &end, 10);
    const char* resident = end;
    const unsigned long long pages = std::strtoull(resident, &end, 10);
    return end == resident || end == line || errno == ERANGE ? 0 : pages;
}
}  // namespace

uint64_t platformResidentBytes() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) return 0;
    char line[128] = {};
    const bool read = std::fgets(line, sizeof line, statm) != nullptr;
    (void)std::fclose(statm);
    const long page = sysconf(_SC_PAGESIZE);
    return read && page > 0 ? residentPages(line) * static_cast<uint64_t>(page) : 0;
}
