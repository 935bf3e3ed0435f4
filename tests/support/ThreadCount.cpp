/*
 * Counts the process's threads and tells them apart, through Toolhelp on Windows and
 * /proc/self/task elsewhere. A caller can take a baseline and later poll until the count falls
 * back to it, or compare two id lists to find a new thread and read its context switches.
 */
#include "ThreadCount.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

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
#else
#include <dirent.h>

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
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        const int count = processThreadCount();
        if (count >= 0 && count <= expected) return true;
        // A failed count is -1, below any expected number, so it ends the wait as a failure.
        if (count < 0 || std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
