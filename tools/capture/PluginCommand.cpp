#include "tools/capture/PluginCommand.h"

#include <iostream>
#include <optional>
#include <string>

#include "tools/capture/Enrolment.h"
#include "tools/capture/EventJson.h"
#include "tools/capture/EventPrinter.h"
#include "tools/capture/PluginHost.h"
#include "tools/capture/Session.h"
#include "tools/cli/ExitStatus.h"
#include "tools/live/LiveSession.h"
#include "tools/cli/JsonLines.h"

namespace {

// "zocap 1.0.0" and "plug-in 1.0.0: <path>", read from the plug-in's file.
void printVersions(const PluginHost& host, const std::string& pluginPath) {
    const std::string version = host.pluginVersion();
    std::cout << versionText() << "\nplug-in " << (version.empty() ? "(version not declared)" : version) << ": "
              << pluginPath << std::endl;
}

JsonObject versionsJson() {
    return JsonObject("versions").field("tool", versionText().substr(std::string("zocap ").size()));
}

void writeVersions(const PluginHost& host, const std::string& pluginPath) {
    const std::string version = host.pluginVersion();
    JsonObject versions = versionsJson();
    (version.empty() ? versions.null("plugin") : versions.field("plugin", version)).field("pluginPath", pluginPath);
    JsonLines(std::cout).write(versions);
}

void writeSensorTable(SensorInfo** table) {
    JsonLines json(std::cout);
    for (const JsonObject& row : sensorTableJson(table)) json.write(row);
}

int failWith(const Options& options, const std::string& message) {
    std::cerr << "zocap: " << message << std::endl;
    if (options.json) JsonLines(std::cout).write(JsonObject("error").field("message", message));
    return kExitError;
}

}  // namespace

int runPluginCommand(const Options& options, const char* argv0,
                     const std::function<int(ZoCaptureBase*, PlatformLibrary)>& hostSession) {
    PluginHost host;
    std::string error;
    if (!options.scannerLibraryPath.empty()) {
        if (!host.loadScannerLibrary(options.scannerLibraryPath, error)) return failWith(options, error);
        if (options.json)
            JsonLines(std::cout).write(JsonObject("scanner library").field("path", options.scannerLibraryPath));
        else std::cout << "scanner library: " << options.scannerLibraryPath << std::endl;
    }
    std::string pluginPath = options.pluginPath.empty() ? defaultPluginPath(argv0) : options.pluginPath;
    if (!host.loadPlugin(pluginPath, error)) {
        // The tool's own version is an answer even without a plug-in.
        if (options.version && options.json) {
            JsonLines(std::cout).write(versionsJson().null("plugin").field("pluginError", error));
            return kExitDone;
        }
        if (options.version) {
            std::cout << versionText() << "\nplug-in: none, " << error << std::endl;
            return kExitDone;
        }
        return failWith(options, error);
    }
    if (options.json) writeVersions(host, pluginPath);
    else printVersions(host, pluginPath);
    if (options.version) return kExitDone;
    if (options.json) writeSensorTable(host.sensorTable());
    else std::cout << "sensors served:\n" << formatSensorTable(host.sensorTable()) << std::flush;
    if (options.command == Command::Sensors) return kExitDone;
    if (hostSession) return hostSession(host.capture(), host.scannerLibrary());

    auto startUpProblem = [&host] {
        std::string problem = host.scannerScenarioProblem();
        return problem.empty() ? problem : "the scanner emulator did not load its " + problem;
    };
    std::optional<EnrolmentPlan> enrolment;
    if (options.command == Command::Enroll || options.enrol)
        enrolment = EnrolmentPlan{options.fingers, options.printsPerFinger, options.minQuality};
    if (options.command == Command::Live) {
        Options live = options;
        // A page is watched until the person is done, not for one touch.
        if (!options.wasGiven("--touches")) live.touches = 0;
        LiveSettings settings;
        settings.port = static_cast<uint16_t>(options.port);
        settings.enrolment = enrolment;
        return runLiveSession(live, settings, host.capture(), startUpProblem);
    }
    SessionExtras extras;
    extras.enrolment = enrolment;
    Session session(options, host.capture(), startUpProblem, extras);
    return session.run();
}
