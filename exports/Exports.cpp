// The plug-in's only exported functions. No exception leaves them.
#include "PluginList.h"
#include "SensorTable.h"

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
