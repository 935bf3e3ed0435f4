#include "PluginLibrary.h"

#include <cstdlib>

PluginLibrary::PluginLibrary() : PluginLibrary(std::getenv("ZOCAP_PLUGIN")) {}

PluginLibrary::PluginLibrary(const char* path) : library_(platformLoadLibrary(path)) {
    getSensorInfoList =
        reinterpret_cast<GetSensorInfoListFunction>(platformLookupSymbol(library_, "getSensorInfoList"));
    getCapPlugins = reinterpret_cast<GetCapPluginsFunction>(platformLookupSymbol(library_, "getCapPlugins"));
    getCapPluginsEx = reinterpret_cast<GetCapPluginsExFunction>(platformLookupSymbol(library_, "getCapPluginsEx"));
}

// The library is left loaded: the plug-in never destroys its object on unload.
PluginLibrary::~PluginLibrary() {}

// Null when the export was not found or gave no list; otherwise the list's first entry as it
// stands.
ZoCaptureBase* PluginLibrary::capture() const {
    if (!getCapPlugins) return nullptr;
    ZoCaptureBase** list = getCapPlugins();
    return list ? list[0] : nullptr;
}
