// The plug-in's only exported functions. No exception leaves them.
#include "PluginList.h"
#include "SensorTable.h"
#include "platform/linked_runtime.h"

namespace {
// Destroyed as the library is unloaded. What it gives back serves only
// exceptions thrown while memory is short, and nothing throws from here on.
struct LinkedRuntimeRelease {
    ~LinkedRuntimeRelease() { platformReleaseLinkedRuntime(); }
} linkedRuntimeRelease;
}  // namespace

extern "C" {

ZOCAP_EXPORT SensorInfo** getSensorInfoList() { return sensorTable(); }

ZOCAP_EXPORT ZoCaptureBase** getCapPlugins() {
    try {
        return handOutCaptureObject();
    } catch (...) {
        return emptyPluginList();
    }
}

ZOCAP_EXPORT ZoCaptureBase** getCapPluginsEx(int32_t vendorId, int32_t productId) {
    try {
        return acceptsSensorPair(vendorId, productId) ? handOutCaptureObject() : emptyPluginList();
    } catch (...) {
        return emptyPluginList();
    }
}
}
