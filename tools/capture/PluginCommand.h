// The commands that load the plug-in (sensors, wait, info, capture and a
// prepared replay): the scanner library preloaded if named, the versions
// and the sensor table printed, and the session run.
#ifndef TOOLS_PLUGINCOMMAND_H
#define TOOLS_PLUGINCOMMAND_H

#include "tools/cli/CommandLine.h"

// argv0 locates the default plug-in; answers the exit status.
int runPluginCommand(const Options& options, const char* argv0);

#endif
