// zocap replay LOG [--process PID] [--session N] [--frames DIR] [capture options]:
// the session converted, then played by the emulator under the plug-in
// while the tool acts as the session's host did.
#include "tools/trace/ReplayCommand.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <system_error>

#include "platform/diagnostics.h"
#include "platform/platform.h"
#include "tools/capture/ParameterCheck.h"
#include "tools/cli/ExitStatus.h"
#include "tools/files/WholeFile.h"
#include "tools/trace/TraceToScenarioCommand.h"
#include "tracer/TracerNames.h"

namespace {

const char* const kScenarioVariable = "ZOCAP_EMULATOR_SCENARIO";
const char* const kScenarioFileName = "replay.scenario";
// The session ends with finalize, whose calls are its last: the host's
// clock ran about as long.
const double kEndSlackSeconds = 0.05;

bool fileHolds(const std::string& path, const std::string& text) {
    std::vector<unsigned char> bytes;
    std::string unused;
    if (!readWholeFile(path, bytes, unused)) return false;
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

// Only the emulator plays scenarios: a genuine library would capture from a
// real scanner instead, and the replay would mislead.
bool playsScenarios(const std::string& path, std::string& why) {
    PlatformLibrary library = platformLoadLibrary(path.c_str());
    if (!library) {
        why = "cannot load the scanner library '" + path + "'";
        return false;
    }
    const bool emulator = platformLookupSymbol(library, "emuScenarioState") != nullptr;
    platformFreeLibrary(library);
    if (emulator || fileHolds(path, kTracerSignature)) return true;
    why = "'" + path + "' is not the scanner emulator, and only the emulator plays a replay";
    return false;
}

bool writeScenario(const std::string& folder, const std::string& text, std::string& path, std::string& why) {
    std::error_code error;
    std::filesystem::create_directories(platformFileSystemPath(folder), error);
    const std::filesystem::path file =
        error ? std::filesystem::path()
              : std::filesystem::absolute(std::filesystem::u8path(folder) / kScenarioFileName, error);
    if (error) {
        why = "cannot create the directory '" + folder + "': " + error.message();
        return false;
    }
    path = file.u8string();
    return writeWholeFile(path, text, why);
}

std::vector<HostStep> preparedSteps;

std::string threadCount(const std::vector<HostStep>& steps) {
    std::vector<std::string> threads;
    for (const HostStep& step : steps)
        if (step.thread != "callback" && std::find(threads.begin(), threads.end(), step.thread) == threads.end())
            threads.push_back(step.thread);
    return std::to_string(threads.size()) + (threads.size() == 1 ? " thread" : " threads");
}

// What the replay's host does in place of the traced one, said so that
// nobody reads the tool's own calls as the field host's.
std::string assumedHostPolicy(const ConvertedScenario& converted, const std::string& parameters) {
    if (converted.hostEdge)
        return "the log has the host edge: the replay makes the traced host's " +
               std::to_string(converted.hostSteps.size()) + " calls, from " + threadCount(converted.hostSteps) +
               " and in its callbacks, and none of its own";
    std::string text = "the log has no host edge (the plug-in logs one with ZOCAP_TRACE_LOG set): ";
    text +=
        "the replay acts as zocap's own host: it initializes, at each event 21 asks the serial number and the version";
    if (!parameters.empty()) text += ", applies the parameters " + parameters;
    text += converted.captured ? " and starts a capture" : " and starts no capture (the log reads no frame)";
    return text + ", and finalizes at the end";
}

}  // namespace

const std::vector<HostStep>& preparedHostSteps() { return preparedSteps; }

int prepareReplay(Options& options) {
    if (options.scannerLibraryPath.empty()) {
        std::cerr << "zocap: replay needs --scanner-lib naming the scanner emulator (or the tracing library in "
                     "front of it)"
                  << std::endl;
        return kExitUsage;
    }
    std::string why;
    if (!playsScenarios(options.scannerLibraryPath, why)) {
        std::cerr << "zocap: " << why << std::endl;
        return kExitError;
    }
    ConvertedScenario converted;
    if (!convertTrace(options, std::cout, converted)) return kExitError;
    const bool tracedParameters = !options.wasGiven("--params") && !converted.parameters.empty();
    const std::string parameterProblem = tracedParameters ? parameterStringProblem(converted.parameters) : "";
    if (!parameterProblem.empty()) {
        std::cerr << "zocap: the traced host's parameter string: " << parameterProblem << std::endl;
        return kExitError;
    }
    std::string path;
    if (!writeScenario(options.outputDirectory, converted.text, path, why)) {
        std::cerr << "zocap: cannot write the scenario into '" << options.outputDirectory << "': " << why << std::endl;
        return kExitError;
    }
    std::cout << "replaying " << options.logPath << " with the scenario " << path
              << (converted.framesUsed ? " and " + std::to_string(converted.framesUsed) + " recorded frames" : "")
              << std::endl;
    platformSetEnvironment(kScenarioVariable, path.c_str());
    options.command = Command::Capture;
    options.startsCaptures = converted.captured;
    if (!options.wasGiven("--touches")) options.touches = 0;
    if (!options.wasGiven("--timeout"))
        options.timeoutSeconds = static_cast<double>(converted.durationMs) / 1000.0 + kEndSlackSeconds;
    if (tracedParameters) {
        options.hasParameters = true;
        options.parameters = converted.parameters;
    }
    std::cout << assumedHostPolicy(converted, options.hasParameters ? options.parameters : std::string()) << std::endl;
    preparedSteps = converted.hostEdge ? converted.hostSteps : std::vector<HostStep>();
    // The traced host decides what these would: said rather than dropped.
    for (const char* option : {"--params", "--touches"})
        if (converted.hostEdge && options.wasGiven(option))
            std::cout << option << " is not used: the traced host's own calls are made instead" << std::endl;
    return kExitDone;
}
