// A library that only starts and joins one thread of the system's own: the
// unload leaves nothing, so the measurement itself adds nothing.
#include <windows.h>

namespace {
DWORD WINAPI doNothing(void*) { return 0; }
}  // namespace

extern "C" __declspec(dllexport) int runOnce() {
    HANDLE thread = CreateThread(nullptr, 0, doNothing, nullptr, 0, nullptr);
    if (!thread) return -1;
    const bool ended = WaitForSingleObject(thread, INFINITE) == WAIT_OBJECT_0;
    CloseHandle(thread);
    return ended ? 0 : -1;
}
