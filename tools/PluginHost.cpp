#include "PluginHost.h"

#include <cstdio>

namespace {
// A table longer than this is not a sensor table: it is read no further.
const int kMaxSensorEntries = 64;
}

bool PluginHost::loadScannerLibrary(const std::string& path, std::string& error) {
    scannerLibrary_ = platformLoadLibrary(path.c_str());
    if (!scannerLibrary_) {
        error = "cannot load the scanner library '" + path + "' (missing or not a loadable library)";
        return false;
    }
    return true;
}

bool PluginHost::loadPlugin(const std::string& path, std::string& error) {
    plugin_ = platformLoadLibrary(path.c_str());
    if (!plugin_) {
        error = "cannot load the plug-in '" + path + "' (missing or not a loadable library)";
        return false;
    }
    getSensorInfoList_ =
        reinterpret_cast<GetSensorInfoListFunction>(platformLookupSymbol(plugin_, "getSensorInfoList"));
    GetCapPluginsFunction getCapPlugins =
        reinterpret_cast<GetCapPluginsFunction>(platformLookupSymbol(plugin_, "getCapPlugins"));
    if (!getSensorInfoList_ || !getCapPlugins) {
        error = "'" + path + "' is not a capture plug-in: it lacks " +
                (getCapPlugins ? "getSensorInfoList" : "getCapPlugins");
        return false;
    }
    ZoCaptureBase** list = getCapPlugins();
    capture_ = list ? list[0] : nullptr;
    if (!capture_) {
        error = "the plug-in '" + path + "' handed out no capture object";
        return false;
    }
    return true;
}

std::string formatSensorTable(SensorInfo** table) {
    if (!table || !table[0]) return "  (none)\n";
    std::string text;
    // The table ends at a null entry; the limit stops the walk when there is none within 64.
    for (int i = 0; i < kMaxSensorEntries && table[i]; ++i) {
        char line[80];
        // Even with full 32-bit values the line takes at most 55 characters, well within the 80.
        std::snprintf(line, sizeof line, "  vendor 0x%04x product 0x%04x flag %u\n",
                      static_cast<unsigned>(table[i]->vendorId), static_cast<unsigned>(table[i]->productId),
                      static_cast<unsigned>(table[i]->flag));
        text += line;
    }
    return text;
}
