// The commands that load the plug-in (sensors, wait, info, capture and a
// prepared replay): the scanner library preloaded if named, the versions
// and the sensor table printed, and the session run.
#ifndef TOOLS_PLUGINCOMMAND_H
#define TOOLS_PLUGINCOMMAND_H

#include <functional>

#include "ZoCapture.h"
#include "platform/platform.h"
#include "tools/cli/CommandLine.h"

// argv0 locates the default plug-in; answers the exit status. hostSession,
// when given, drives the capture object in place of the command's session;
// it also gets the scanner library loaded ahead of the plug-in (or null).
int runPluginCommand(const Options& options, const char* argv0,
                     const std::function<int(ZoCaptureBase*, PlatformLibrary)>& hostSession = nullptr);

#endif
