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
}  // namespace

ZoCaptureBase** handOutCaptureObject() {
    MutexLock lock(creationMutex);
    if (!captureObject) captureObject = ZoCaptureFutronic::create(forgetCaptureObject);
    pluginList[0] = captureObject ? static_cast<ZoCaptureBase*>(captureObject) : nullptr;
    pluginList[1] = nullptr;
    return pluginList;
}

ZoCaptureBase** emptyPluginList() {
    MutexLock lock(creationMutex);
    pluginList[0] = nullptr;
    return pluginList;
}
