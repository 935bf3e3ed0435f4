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

#include "tools/capture/Session.h"
#include "tools/trace/TraceToScenarioCommand.h"
#include "tools/files/WholeFile.h"
#include "platform/diagnostics.h"
#include "platform/platform.h"
#include "tracer/TracerNames.h"

namespace {

const char* const kScenarioVariable = "ZOCAP_EMULATOR_SCENARIO";
const char* const kScenarioFileName = "replay.scenario";
// The session ends with finalize, whose calls are its last: the host's
// clock ran about as long.
const double kEndSlackSeconds = 0.05;

bool given(const std::vector<std::string>& options, const std::string& name) {
    return std::any_of(options.begin(), options.end(), [&](const std::string& option) {
        return option == name || option.compare(0, name.size() + 1, name + "=") == 0;
    });
}

std::string valueOf(const std::vector<std::string>& options, const std::string& name, const std::string& fallback) {
    for (size_t i = 0; i < options.size(); ++i) {
        if (options[i] == name && i + 1 < options.size()) return options[i + 1];
        if (options[i].compare(0, name.size() + 1, name + "=") == 0) return options[i].substr(name.size() + 1);
    }
    return fallback;
}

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

bool prepareReplay(const TraceCommandLine& line, const char* argv0, std::vector<std::string>& capture, int& status,
                   bool& startsCaptures) {
    status = kExitError;
    const std::vector<std::string>& options = line.others;
    if (!given(options, "--scanner-lib")) {
        std::cerr << "zocap: replay needs --scanner-lib naming the scanner emulator (or the tracing library in "
                     "front of it)" << std::endl;
        status = kExitUsage;
        return false;
    }
    std::string why;
    if (!playsScenarios(valueOf(options, "--scanner-lib", ""), why)) {
        std::cerr << "zocap: " << why << std::endl;
        return false;
    }
    ConvertedScenario converted;
    if (!convertTrace(line, std::cout, converted)) return false;
    std::string path;
    const std::string folder = valueOf(options, "--out", "captures");
    if (!writeScenario(folder, converted.text, path, why)) {
        std::cerr << "zocap: cannot write the scenario into '" << folder << "': " << why << std::endl;
        return false;
    }
    std::cout << "replaying " << line.logPath << " with the scenario " << path
              << (converted.framesUsed ? " and " + std::to_string(converted.framesUsed) + " recorded frames" : "")
              << std::endl;
    platformSetEnvironment(kScenarioVariable, path.c_str());
    startsCaptures = converted.captured;
    capture = {argv0, "capture"};
    capture.insert(capture.end(), options.begin(), options.end());
    if (!given(options, "--touches")) capture.insert(capture.end(), {"--touches", "0"});
    if (!given(options, "--timeout"))
        capture.insert(capture.end(),
                       {"--timeout", std::to_string(static_cast<double>(converted.durationMs) / 1000.0 + kEndSlackSeconds)});
    if (!given(options, "--params") && !converted.parameters.empty())
        capture.insert(capture.end(), {"--params", converted.parameters});
    return true;
}
