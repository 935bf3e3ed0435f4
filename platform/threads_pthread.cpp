// Threads through POSIX threads: the native library on Linux, winpthreads
// under MinGW.
#include <pthread.h>

#include <cstdint>
#include <new>

#include "platform.h"

struct PlatformThreadRecord {
    pthread_t thread;
    PlatformThreadMain main;
    void* argument;
};

namespace {
void* threadStart(void* record) {
    PlatformThreadRecord* self = static_cast<PlatformThreadRecord*>(record);
    // Copied first: a detached thread's record may be freed while it runs.
    PlatformThreadMain main = self->main;
    void* argument = self->argument;
    return reinterpret_cast<void*>(static_cast<intptr_t>(main(argument)));
}
}  // namespace

PlatformThread platformStartThread(PlatformThreadMain main, void* argument) {
    PlatformThreadRecord* record = new (std::nothrow) PlatformThreadRecord{};
    if (!record) return nullptr;
    record->main = main;
    record->argument = argument;
    if (pthread_create(&record->thread, nullptr, threadStart, record) != 0) {
        delete record;
        return nullptr;
    }
    return record;
}

int32_t platformJoinThread(PlatformThread thread) {
    if (!thread) return 0;
    void* exitValue = nullptr;
    pthread_join(thread->thread, &exitValue);
    delete thread;
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(exitValue));
}

void platformCancelAndJoinThread(PlatformThread thread) {
    if (!thread) return;
    if (platformIsCurrentThread(thread)) {
        platformDetachThread(thread);
        return;
    }
    pthread_cancel(thread->thread);
    platformJoinThread(thread);
}

void platformDetachThread(PlatformThread thread) {
    if (!thread) return;
    pthread_detach(thread->thread);
    delete thread;
}

bool platformIsCurrentThread(PlatformThread thread) {
    return thread && pthread_equal(pthread_self(), thread->thread) != 0;
}
