// zocap: a host for the capture plug-in, for trying a scanner (or the
// emulator) out and for looking at what the plug-in delivers.
#include <iostream>
#include <string>

#include "CommandLine.h"
#include "Doctor.h"
#include "EventPrinter.h"
#include "Interrupt.h"
#include "PluginHost.h"
#include "Session.h"

int main(int argc, char** argv) {
    startToolClock();
    ParsedCommandLine parsed = parseCommandLine(argc, argv);
    if (!parsed.ok) {
        std::cerr << "zocap: " << parsed.error << "\n(zocap --help tells the usage)" << std::endl;
        return kExitUsage;
    }
    const Options& options = parsed.options;
    if (options.help) {
        std::cout << usageText();
        return kExitDone;
    }
    if (options.version) {
        std::cout << versionText();
        return kExitDone;
    }
    installInterruptHandler();
    if (options.command == Command::Doctor) return runDoctor(options, argv[0]);

    PluginHost host;
    std::string error;
    if (!options.scannerLibraryPath.empty()) {
        if (!host.loadScannerLibrary(options.scannerLibraryPath, error)) {
            std::cerr << "zocap: " << error << std::endl;
            return kExitError;
        }
        std::cout << "scanner library: " << options.scannerLibraryPath << std::endl;
    }
    std::string pluginPath = options.pluginPath.empty() ? defaultPluginPath(argv[0]) : options.pluginPath;
    if (!host.loadPlugin(pluginPath, error)) {
        std::cerr << "zocap: " << error << std::endl;
        return kExitError;
    }
    std::cout << "plug-in: " << pluginPath << "\nsensors served:\n" << formatSensorTable(host.sensorTable())
              << std::flush;
    if (options.command == Command::Sensors) return kExitDone;

    Session session(options, host.capture(), [&host] {
        std::string problem = host.scannerScenarioProblem();
        return problem.empty() ? problem : "the scanner emulator did not load its " + problem;
    });
    return session.run();
}
