// Threads through POSIX threads.
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>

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

// The host's signal handlers run on the host's threads, never on ours: a
// handler would end our pauses early and run host code on a thread the
// host did not make. Faults stay deliverable, so that a host's crash
// handler still sees one on our thread.
sigset_t asynchronousSignals() {
    sigset_t signals;
    sigfillset(&signals);
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT}) sigdelset(&signals, fault);
    return signals;
}

// The C library can give the new thread its mask as it starts, which saves
// the creating thread two system calls; elsewhere the creating thread's mask
// is what a new thread starts with.
bool startWithMask(pthread_t* thread, PlatformThreadRecord* record, const sigset_t& mask) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 32)
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    bool started = pthread_attr_setsigmask_np(&attributes, &mask) == 0 &&
                   pthread_create(thread, &attributes, threadStart, record) == 0;
    pthread_attr_destroy(&attributes);
    return started;
#else
    sigset_t hostMask;
    pthread_sigmask(SIG_BLOCK, &mask, &hostMask);
    const bool started = pthread_create(thread, nullptr, threadStart, record) == 0;
    pthread_sigmask(SIG_SETMASK, &hostMask, nullptr);
    return started;
#endif
}
}  // namespace

PlatformThread platformStartThread(PlatformThreadMain main, void* argument) {
    PlatformThreadRecord* record = new (std::nothrow) PlatformThreadRecord{};
    if (!record) return nullptr;
    record->main = main;
    record->argument = argument;
    if (!startWithMask(&record->thread, record, asynchronousSignals())) {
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

namespace {
// A POSIX thread has no way to drop the last reference to the library its
// code is in and end without returning into it, so a detached thread pins
// the library for the rest of the process instead.
void keepOwnLibraryLoaded() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&threadStart), &info) || !info.dli_fname) return;
    void* self = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    if (self) dlclose(self);
}
}  // namespace

void platformDetachThread(PlatformThread thread) {
    if (!thread) return;
    keepOwnLibraryLoaded();
    pthread_detach(thread->thread);
    delete thread;
}

uint64_t platformCurrentThreadId() { return static_cast<uint64_t>(pthread_self()); }

bool platformIsCurrentThread(PlatformThread thread) {
    return thread && pthread_equal(pthread_self(), thread->thread) != 0;
}
