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
        error ? std::filesystem::path() : std::filesystem::absolute(std::filesystem::u8path(folder) / kScenarioFileName, error);
    if (error) {
        why = "cannot create the directory '" + folder + "': " + error.message();
        return false;
    }
    path = file.u8string();
    return writeWholeFile(path, text, why);
}

}  // namespace

int prepareReplay(Options& options) {
    if (options.scannerLibraryPath.empty()) {
        std::cerr << "zocap: replay needs --scanner-lib naming the scanner emulator (or the tracing library in "
                     "front of it)" << std::endl;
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
    return kExitDone;
}
