#include "PluginList.h"

#include "capture/ZoCaptureFutronic.h"
#include "platform/annotated_mutex.h"

namespace {
Mutex creationMutex;
ZoCaptureBase* pluginList[2] ZOCAP_GUARDED_BY(creationMutex) = {nullptr, nullptr};
ZoCaptureFutronic* captureObject ZOCAP_GUARDED_BY(creationMutex) = nullptr;

// The destroyed object is forgotten, so the next handing-out call creates a
// fresh object instead of handing out a destroyed one.
void forgetCaptureObject(ZoCaptureFutronic* capture) {
    MutexLock lock(creationMutex);
    if (captureObject != capture) return;
    captureObject = nullptr;
    if (pluginList[0] == static_cast<ZoCaptureBase*>(capture)) pluginList[0] = nullptr;
}
// A host that loads and unloads the library again and again would lose an
// object each time. One still initialized stays: its thread may be running,
// and no thread may be joined while the library is being unloaded.
struct ReleasedAtUnload {
    ~ReleasedAtUnload() {
        if (captureObject && !captureObject->isInitialized()) delete captureObject;
    }
} releasedAtUnload;

// The list is read by the host after the lock is released, so an entry is
// written only when it changes: hosts asking at once for the same answer
// never write under each other's reads.
void showInList(ZoCaptureBase* entry) ZOCAP_REQUIRES(creationMutex) {
    if (pluginList[0] != entry) pluginList[0] = entry;
}
}  // namespace

ZoCaptureBase** handOutCaptureObject() {
    MutexLock lock(creationMutex);
    if (!captureObject) captureObject = ZoCaptureFutronic::create(forgetCaptureObject);
    showInList(captureObject);
    return pluginList;
}

ZoCaptureBase** emptyPluginList() {
    MutexLock lock(creationMutex);
    showInList(nullptr);
    return pluginList;
}
