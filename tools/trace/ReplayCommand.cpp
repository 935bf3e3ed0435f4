// zocap replay LOG [--process PID] [--session N] [--frames DIR] [capture options],
// or zocap replay --scenario FILE [capture options]:
// the session converted (or the scenario taken as it stands), then played
// by the emulator under the plug-in while the tool acts as the session's
// host did.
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
#include "tools/trace/EmulatorPacing.h"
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

bool isEmulator(PlatformLibrary library) { return platformLookupSymbol(library, "emuScenarioState") != nullptr; }

// Only the emulator plays scenarios: a genuine library would capture from a
// real scanner instead, and the replay would mislead; so would the tracing
// library in front of one.
bool playsScenarios(const std::string& path, std::string& why) {
    PlatformLibrary library = platformLoadLibrary(path.c_str());
    if (!library) {
        why = "cannot load the scanner library '" + path + "'";
        return false;
    }
    bool emulator = isEmulator(library), tracer = !emulator && fileHolds(path, kTracerSignature), loaded = false;
    std::string behind;
    if (tracer) {
        behind = genuineLibraryBehindTracer(library);
        PlatformLibrary genuine = behind.empty() ? nullptr : platformLoadLibrary(behind.c_str());
        loaded = genuine != nullptr;
        emulator = loaded && isEmulator(genuine);
        if (genuine) platformFreeLibrary(genuine);
    }
    platformFreeLibrary(library);
    if (emulator) return true;
    const char* const onlyTheEmulator = "only the emulator plays a replay";
    if (!tracer) why = "'" + path + "' is not the scanner emulator, and " + onlyTheEmulator;
    else if (behind.empty()) why = "the tracing library '" + path + "' cannot tell which library it is in front of";
    else
        why = "the tracing library '" + path + "' is in front of '" + behind + "', which " +
              (loaded ? "is not the scanner emulator, and " + std::string(onlyTheEmulator) : "cannot be loaded");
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

const std::streamoff kMaxScenarioBytes = 1 << 20;

bool readScenario(const std::string& path, std::string& text) {
    std::ifstream file(platformFileSystemPath(path), std::ios::binary);
    if (!file) return false;
    // No more than one byte past what a scenario may be is read.
    text.assign(static_cast<size_t>(kMaxScenarioBytes) + 1, '\0');
    file.read(&text[0], static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(file.gcount()));
    return !file.bad() && static_cast<std::streamoff>(text.size()) <= kMaxScenarioBytes;
}

// A scenario given as it stands: the emulator plays the file itself (its
// frames are read beside it), and its host steps are made.
int prepareScenarioReplay(Options& options) {
    std::string text, error;
    if (!readScenario(options.scenarioPath, text)) {
        std::cerr << "zocap: cannot read the scenario '" << options.scenarioPath << "' (at most 1 MiB)" << std::endl;
        return kExitError;
    }
    std::vector<HostStep> steps;
    int64_t lengthMs = 0;
    if (!hostStepsFromScenario(text, steps, lengthMs, error)) {
        std::cerr << "zocap: " << options.scenarioPath << ": " << error << std::endl;
        return kExitError;
    }
    std::error_code failed;
    const std::string path =
        std::filesystem::absolute(std::filesystem::u8path(options.scenarioPath), failed).u8string();
    std::filesystem::create_directories(platformFileSystemPath(options.outputDirectory), failed);
    if (failed) {
        std::cerr << "zocap: cannot make the folder '" << options.outputDirectory << "' for the images" << std::endl;
        return kExitError;
    }
    std::cout << "replaying the scenario " << path << std::endl;
    platformSetEnvironment(kScenarioVariable, path.c_str());
    options.command = Command::Capture;
    options.startsCaptures = true;
    if (!options.wasGiven("--touches")) options.touches = 0;
    if (!options.wasGiven("--timeout"))
        options.timeoutSeconds = static_cast<double>(lengthMs) / 1000.0 + kEndSlackSeconds;
    if (steps.empty()) {
        std::cout
            << "the scenario has no host steps: the replay acts as zocap's own host: it initializes, at each event "
               "21 asks the serial number and the version"
            << (options.hasParameters ? ", applies the parameters " + options.parameters : std::string())
            << " and starts a capture, and finalizes at the end" << std::endl;
    } else {
        std::cout << "the replay makes the scenario's " << steps.size() << " host steps, from " << threadCount(steps)
                  << " and in its callbacks, and none of its own" << std::endl;
        for (const char* option : {"--params", "--touches"})
            if (options.wasGiven(option))
                std::cout << option << " is not used: the scenario's host steps are made instead" << std::endl;
    }
    preparedSteps = steps;
    return kExitDone;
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
    if (options.wasGiven("--scenario")) return prepareScenarioReplay(options);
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
    // The steps as the scenario written holds them, each with its line there,
    // which the emulator is told as the step begins.
    preparedSteps.clear();
    int64_t lengthMs = 0;
    if (converted.hostEdge && !hostStepsFromScenario(converted.text, preparedSteps, lengthMs, why)) {
        std::cerr << "zocap: the scenario written to " << path << ": " << why << std::endl;
        return kExitError;
    }
    // The traced host decides what these would: said rather than dropped.
    for (const char* option : {"--params", "--touches"})
        if (converted.hostEdge && options.wasGiven(option))
            std::cout << option << " is not used: the traced host's own calls are made instead" << std::endl;
    return kExitDone;
}
