#include "ThreadCount.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "Eventually.h"

#ifdef _WIN32
#include <windows.h>
#include <tlhelp32.h>

int processThreadCount() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    const DWORD self = GetCurrentProcessId();
    int count = 0;
    THREADENTRY32 entry{};
    // Thread32First fails unless dwSize is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        // The snapshot holds the threads of the whole system, so other processes' threads are left
        // out here.
        if (entry.th32OwnerProcessID == self) ++count;
    }
    CloseHandle(snapshot);
    return count;
}

// Toolhelp and the system's thread list under wine count no switches.
std::vector<long> processThreadIds() { return {}; }

ThreadSwitches threadSwitches(long) { return {}; }

long currentThreadId() { return -1; }

ThreadState threadState(long) { return ThreadState::Unknown; }
#else
#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

long currentThreadId() { return static_cast<long>(syscall(SYS_gettid)); }

// The state letter follows the command name, which is in parentheses and
// may itself hold spaces and parentheses.
ThreadState threadState(long thread) {
    const std::string path = "/proc/self/task/" + std::to_string(thread) + "/stat";
    FILE* stat = std::fopen(path.c_str(), "r");
    if (!stat) return ThreadState::Unknown;
    char line[512] = {};
    const bool read = std::fgets(line, sizeof line, stat) != nullptr;
    std::fclose(stat);
    const char* nameEnd = read ? std::strrchr(line, ')') : nullptr;
    if (!nameEnd || nameEnd[1] != ' ' || !nameEnd[2]) return ThreadState::Unknown;
    return nameEnd[2] == 'S' ? ThreadState::Blocked : ThreadState::NotBlocked;
}

int processThreadCount() {
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return -1;
    int count = 0;
    while (const dirent* entry = readdir(tasks)) {
        // Skips "." and ".."; the other entries are one per thread.
        if (entry->d_name[0] != '.') ++count;
    }
    closedir(tasks);
    return count;
}

std::vector<long> processThreadIds() {
    std::vector<long> ids;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return ids;
    while (const dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] != '.') ids.push_back(std::strtol(entry->d_name, nullptr, 10));
    }
    closedir(tasks);
    return ids;
}

ThreadSwitches threadSwitches(long thread) {
    ThreadSwitches switches;
    const std::string path = "/proc/self/task/" + std::to_string(thread) + "/status";
    FILE* status = std::fopen(path.c_str(), "r");
    if (!status) return switches;
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
        // Matching begins at the start of the line, so the nonvoluntary line does not match here;
        // without a match the field keeps its -1.
        std::sscanf(line, "voluntary_ctxt_switches: %ld", &switches.voluntary);
        std::sscanf(line, "nonvoluntary_ctxt_switches: %ld", &switches.involuntary);
    }
    std::fclose(status);
    return switches;
}
#endif

long voluntarySwitches(long thread) { return threadSwitches(thread).voluntary; }

long newThread(const std::vector<long>& before, const std::vector<long>& now) {
    long found = -1;
    for (long id : now) {
        if (std::find(before.begin(), before.end(), id) != before.end()) continue;
        // A second new id leaves no single answer: from {10}, {10, 12} gives 12 but {10, 12, 13}
        // gives -1.
        if (found >= 0) return -1;
        found = id;
    }
    return found;
}

int threadCountBaseline() {
    std::thread([] {}).join();
    return processThreadCount();
}

bool threadCountFallsTo(int expected) {
    return eventually([expected] {
        const int count = processThreadCount();
        return count >= 0 && count <= expected;
    });
}
