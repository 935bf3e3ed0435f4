// Loads the plug-in from where the package says it is and takes its capture
// object, as a host does before initialize.
#include <dlfcn.h>

#include <cstdio>

#include "ZoCapture.h"

int main() {
    void* plugin = dlopen(ZOCAPTURE_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    if (!plugin) {
        std::fprintf(stderr, "cannot load %s: %s\n", ZOCAPTURE_PLUGIN, dlerror());
        return 1;
    }
    GetSensorInfoListFunction sensors = reinterpret_cast<GetSensorInfoListFunction>(dlsym(plugin, "getSensorInfoList"));
    GetCapPluginsFunction plugins = reinterpret_cast<GetCapPluginsFunction>(dlsym(plugin, "getCapPlugins"));
    if (!sensors || !plugins) {
        std::fprintf(stderr, "%s lacks its exports\n", ZOCAPTURE_PLUGIN);
        return 1;
    }
    SensorInfo** table = sensors();
    int count = 0;
    while (table && table[count]) ++count;
    ZoCaptureBase** list = plugins();
    std::printf("%d sensors, capture object %s\n", count, list && list[0] ? "handed out" : "missing");
    return count > 0 && list && list[0] ? 0 : 1;
}
