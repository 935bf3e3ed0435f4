#include "tools/capture/PluginCommand.h"

#include <iostream>
#include <string>

#include "tools/capture/EventPrinter.h"
#include "tools/capture/PluginHost.h"
#include "tools/capture/Session.h"
#include "tools/cli/ExitStatus.h"

namespace {
// "zocap 1.0.0" and "plug-in 1.0.0: <path>", read from the plug-in's file.
void printVersions(const PluginHost& host, const std::string& pluginPath) {
    const std::string version = host.pluginVersion();
    std::cout << versionText() << "\nplug-in " << (version.empty() ? "(version not declared)" : version) << ": "
              << pluginPath << std::endl;
}
}  // namespace

int runPluginCommand(const Options& options, const char* argv0,
                     const std::function<int(ZoCaptureBase*)>& hostSession) {
    PluginHost host;
    std::string error;
    if (!options.scannerLibraryPath.empty()) {
        if (!host.loadScannerLibrary(options.scannerLibraryPath, error)) {
            std::cerr << "zocap: " << error << std::endl;
            return kExitError;
        }
        std::cout << "scanner library: " << options.scannerLibraryPath << std::endl;
    }
    std::string pluginPath = options.pluginPath.empty() ? defaultPluginPath(argv0) : options.pluginPath;
    if (!host.loadPlugin(pluginPath, error)) {
        // The tool's own version is an answer even without a plug-in.
        if (options.version) {
            std::cout << versionText() << "\nplug-in: none, " << error << std::endl;
            return kExitDone;
        }
        std::cerr << "zocap: " << error << std::endl;
        return kExitError;
    }
    printVersions(host, pluginPath);
    if (options.version) return kExitDone;
    std::cout << "sensors served:\n" << formatSensorTable(host.sensorTable()) << std::flush;
    if (options.command == Command::Sensors) return kExitDone;
    if (hostSession) return hostSession(host.capture());

    Session session(options, host.capture(), [&host] {
        std::string problem = host.scannerScenarioProblem();
        return problem.empty() ? problem : "the scanner emulator did not load its " + problem;
    });
    return session.run();
}
