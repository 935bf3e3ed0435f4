// The plug-in as the tool loads it: by path, through its exported functions.
#ifndef TOOLS_PLUGINHOST_H
#define TOOLS_PLUGINHOST_H

#include <string>

#include "ZoCapture.h"
#include "platform/platform.h"

class PluginHost {
public:
    // Neither library is unloaded: the plug-in never destroys its capture
    // object, and the scanner library must outlive the plug-in's use of it.
    PluginHost() = default;
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    // Loads the scanner library by path ahead of the plug-in, so that the
    // plug-in's load by file name gets this copy, whatever the file is
    // called (on Linux the tool may start itself again for that).
    bool loadScannerLibrary(const std::string& path, std::string& error);

    // Loads the plug-in, resolves its exports and takes the capture object.
    bool loadPlugin(const std::string& path, std::string& error);

    // What the loaded plug-in's file declares ("1.2.3", on Windows "1.2.3.0");
    // empty when it declares none.
    std::string pluginVersion() const { return platformLibraryVersion(plugin_); }

    // Once the plug-in has loaded the scanner library: when it is our
    // emulator and the scenario it was given did not load, the reason;
    // otherwise empty (the genuine library has no scenarios).
    std::string scannerScenarioProblem() const;

    SensorInfo** sensorTable() const { return getSensorInfoList_ ? getSensorInfoList_() : nullptr; }
    ZoCaptureBase* capture() const { return capture_; }
    // The scanner library loaded ahead of the plug-in; null when none was.
    PlatformLibrary scannerLibrary() const { return scannerLibrary_; }

private:
    PlatformLibrary scannerLibrary_ = nullptr;
    PlatformLibrary plugin_ = nullptr;
    GetSensorInfoListFunction getSensorInfoList_ = nullptr;
    ZoCaptureBase* capture_ = nullptr;
};

// Why the scanner library does not load by the file name the plug-in uses,
// as the system says when the tool tries it; empty when it loads.
std::string scannerLibraryLoadFailure();

// A table longer than this is not a sensor table: it is read no further.
const int kMaxSensorEntries = 64;

// One line per supported sensor: "  vendor 0x1491 product 0x0020 flag 0".
std::string formatSensorTable(SensorInfo** table);

#endif
