// The plug-in as a host sees it: a library loaded by path, reached only
// through its three exported functions.
#ifndef TESTS_SUPPORT_PLUGINLIBRARY_H
#define TESTS_SUPPORT_PLUGINLIBRARY_H

#include "ZoCapture.h"
#include "platform/platform.h"

class PluginLibrary {
public:
    // Loads the library named by the ZOCAP_PLUGIN environment variable.
    PluginLibrary();
    explicit PluginLibrary(const char* path);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    bool loaded() const { return library_ != nullptr; }
    PlatformLibrary library() const { return library_; }

    GetSensorInfoListFunction getSensorInfoList = nullptr;
    GetCapPluginsFunction getCapPlugins = nullptr;
    GetCapPluginsExFunction getCapPluginsEx = nullptr;

    // The capture object, from getCapPlugins().
    ZoCaptureBase* capture() const;

private:
    PlatformLibrary library_ = nullptr;
};

#endif
