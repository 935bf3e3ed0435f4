// A library that only starts and joins one POSIX thread, linked as the
// plug-in is: what the threads runtime alone leaves at each unload.
#include <pthread.h>

namespace {
void* doNothing(void* argument) { return argument; }
}  // namespace

extern "C" __declspec(dllexport) int runOnce() {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, doNothing, nullptr) != 0) return -1;
    return pthread_join(thread, nullptr);
}
