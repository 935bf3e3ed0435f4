#include "tools/capture/PluginHost.h"

#include <cstdio>

#include "platform/diagnostics.h"

namespace {
// The file name the plug-in loads the scanner library by.
const char* const kScannerLibraryFileName = "ftrScanAPI.dll";
typedef int32_t (*ScenarioStateFunction)(char* message, int32_t size);

// Taken right after the failed load, before anything else can replace it.
std::string loadFailure(const char* what, const std::string& path) {
    std::string reason = platformLastLoadErrorText();
    if (reason.empty()) reason = "missing or not a loadable library";
    return std::string("cannot load ") + what + " '" + path + "': " + reason;
}
}

bool PluginHost::loadScannerLibrary(const std::string& path, std::string& error) {
    // Known to the plug-in's load by name whatever the file's name or SONAME.
    scannerLibrary_ = platformLoadLibraryAs(path.c_str(), kScannerLibraryFileName);
    if (!scannerLibrary_) {
        error = loadFailure("the scanner library", path);
        return false;
    }
    return true;
}

bool PluginHost::loadPlugin(const std::string& path, std::string& error) {
    plugin_ = platformLoadLibrary(path.c_str());
    if (!plugin_) {
        error = loadFailure("the plug-in", path);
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

// Loading by the plug-in's file name reaches the copy the plug-in loaded.
std::string PluginHost::scannerScenarioProblem() const {
    PlatformLibrary library = scannerLibrary_ ? scannerLibrary_ : platformLoadLibrary(kScannerLibraryFileName);
    if (!library) return std::string();
    ScenarioStateFunction scenarioState =
        reinterpret_cast<ScenarioStateFunction>(platformLookupSymbol(library, "emuScenarioState"));
    char message[256] = {};
    bool failed = scenarioState && scenarioState(message, sizeof message) < 0;
    if (library != scannerLibrary_) platformFreeLibrary(library);
    if (!failed) return std::string();
    return message[0] ? std::string(message) : std::string("the scenario did not load");
}

std::string scannerLibraryLoadFailure() {
    PlatformLibrary library = platformLoadLibrary(kScannerLibraryFileName);
    if (!library) return platformLastLoadErrorText();
    platformFreeLibrary(library);
    return std::string();
}

std::string formatSensorTable(SensorInfo** table) {
    if (!table || !table[0]) return "  (none)\n";
    std::string text;
    for (int i = 0; i < kMaxSensorEntries && table[i]; ++i) {
        char line[80];
        std::snprintf(line, sizeof line, "  vendor 0x%04x product 0x%04x flag %u\n",
                      static_cast<unsigned>(table[i]->vendorId), static_cast<unsigned>(table[i]->productId),
                      static_cast<unsigned>(table[i]->flag));
        text += line;
    }
    return text;
}
