// zocap trace-to-scenario LOG [--out FILE] [--process PID] [--session N] [--frames DIR]
#include "tools/trace/TraceToScenarioCommand.h"

#include <iostream>

#include "tools/trace/SessionConverter.h"
#include "tools/capture/Session.h"
#include "tools/files/WholeFile.h"
#include "platform/diagnostics.h"

bool convertTrace(const TraceCommandLine& line, std::ostream& notes, ConvertedScenario& converted) {
    LoadedTrace loaded;
    if (!loadTrace(line, loaded, notes)) return false;
    ScenarioOrigin origin{logFileName(line.logPath), framesFolderFor(line, *loaded.session)};
    converted = scenarioFromSession(*loaded.session, origin);
    if (converted.framesMissing > 0)
        notes << converted.framesMissing << " recorded frames named in the log are not in " << origin.framesFolder
              << " (give their folder with --frames); synthetic prints stand in for them" << std::endl;
    return true;
}

int runTraceToScenario(const TraceCommandLine& line) {
    const bool toFile = !line.outPath.empty() && line.outPath != "-";
    ConvertedScenario converted;
    if (!convertTrace(line, toFile ? std::cout : std::cerr, converted)) return kExitError;
    if (!toFile) {
        std::cout << converted.text << std::flush;
        return kExitDone;
    }
    std::string error;
    if (!writeWholeFile(line.outPath, converted.text, error)) {
        std::cerr << "zocap: cannot write the scenario to '" << line.outPath << "': " << error << std::endl;
        return kExitError;
    }
    std::cout << "scenario written to " << line.outPath << std::endl;
    return kExitDone;
}
