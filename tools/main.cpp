// zocap: a host for the capture plug-in, for trying a scanner (or the
// emulator) out and for looking at what the plug-in delivers.
#include <iostream>
#include <string>
#include <vector>

#include "tools/cli/CommandLine.h"
#include "tools/files/Convert.h"
#include "tools/doctor/Doctor.h"
#include "tools/capture/EventPrinter.h"
#include "tools/cli/Interrupt.h"
#include "tools/capture/PluginHost.h"
#include "tools/capture/Session.h"
#include "tools/trace/TraceCommands.h"
#include "platform/diagnostics.h"

namespace {
// "zocap 1.0.0" and "plug-in 1.0.0: <path>", read from the plug-in's file.
void printVersions(const PluginHost& host, const std::string& pluginPath) {
    const std::string version = host.pluginVersion();
    std::cout << versionText() << "\nplug-in " << (version.empty() ? "(version not declared)" : version) << ": "
              << pluginPath << std::endl;
}
}  // namespace

int main(int argc, char** argv) {
    startToolClock();
    // In UTF-8 from here on, whatever language the names are in.
    std::vector<std::string> arguments = platformCommandLineArguments(argc, argv);
    std::vector<char*> utf8Arguments;
    for (std::string& argument : arguments) utf8Arguments.push_back(&argument[0]);
    utf8Arguments.push_back(nullptr);
    argv = utf8Arguments.data();
    std::vector<std::string> replay;
    int traceStatus = kExitDone;
    if (runTraceCommand(argc, argv, replay, traceStatus) && replay.empty()) return traceStatus;
    std::vector<const char*> replayArgv;
    for (const std::string& argument : replay) replayArgv.push_back(argument.c_str());
    ParsedCommandLine parsed = replay.empty() ? parseCommandLine(argc, argv)
                                              : parseCommandLine(static_cast<int>(replayArgv.size()), replayArgv.data());
    if (!replay.empty()) parsed.options.startsCaptures = replayStartsCaptures();
    if (!parsed.ok) {
        std::cerr << "zocap: " << parsed.error << "\n(zocap --help tells the usage)" << std::endl;
        return kExitUsage;
    }
    const Options& options = parsed.options;
    if (options.help) {
        std::cout << usageText();
        return kExitDone;
    }
    installInterruptHandler();
    if (options.command == Command::Doctor) return runDoctor(options, argv[0]);
    if (options.command == Command::Convert) return runConvert(options);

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

    Session session(options, host.capture(), [&host] {
        std::string problem = host.scannerScenarioProblem();
        return problem.empty() ? problem : "the scanner emulator did not load its " + problem;
    });
    return session.run();
}
