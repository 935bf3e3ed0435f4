// zocap trace-to-scenario LOG [--out FILE] [--process PID] [--session N] [--frames DIR]
#include "tools/trace/TraceToScenarioCommand.h"

#include <iostream>

#include "platform/diagnostics.h"
#include "tools/cli/ExitStatus.h"
#include "tools/files/WholeFile.h"
#include "tools/trace/TraceLoading.h"

bool convertTrace(const Options& options, std::ostream& notes, ConvertedScenario& converted) {
    LoadedTrace loaded;
    if (!loadTrace(options, loaded, notes)) return false;
    ScenarioOrigin origin{logFileName(options.logPath), framesFolderFor(options, *loaded.session)};
    converted = scenarioFromSession(*loaded.session, origin);
    if (converted.framesMissing > 0)
        notes << converted.framesMissing << " recorded frames named in the log are not in " << origin.framesFolder
              << " (give their folder with --frames); synthetic prints stand in for them" << std::endl;
    return true;
}

int runTraceToScenario(const Options& options) {
    const bool toFile = !options.scenarioPath.empty() && options.scenarioPath != "-";
    ConvertedScenario converted;
    if (!convertTrace(options, toFile ? std::cout : std::cerr, converted)) return kExitError;
    if (!toFile) {
        std::cout << converted.text << std::flush;
        return kExitDone;
    }
    std::string error;
    if (!writeWholeFile(options.scenarioPath, converted.text, error)) {
        std::cerr << "zocap: cannot write the scenario to '" << options.scenarioPath << "': " << error << std::endl;
        return kExitError;
    }
    std::cout << "scenario written to " << options.scenarioPath << std::endl;
    return kExitDone;
}
