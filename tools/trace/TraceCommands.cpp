#include "tools/trace/TraceCommands.h"

#include <iostream>

#include "tools/trace/ReplayCommand.h"
#include "tools/capture/Session.h"
#include "tools/trace/TraceToScenarioCommand.h"

namespace {
bool replayCaptures = true;
}  // namespace

bool replayStartsCaptures() { return replayCaptures; }

bool runTraceCommand(int argc, char** argv, std::vector<std::string>& captureArguments, int& status) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command != "trace-to-scenario" && command != "trace-summary" && command != "replay") return false;
    captureArguments.clear();
    const TraceCommandLine line = parseTraceCommandLine(argc, argv, command == "trace-to-scenario");
    if (!line.error.empty()) {
        std::cerr << "zocap: " << line.error << "\n(zocap --help tells the usage)" << std::endl;
        status = kExitUsage;
        return true;
    }
    if (command == "trace-to-scenario") status = runTraceToScenario(line);
    else if (command == "trace-summary") status = runTraceSummary(line);
    else if (!line.others.empty() && (line.others.front() == "-h" || line.others.front() == "--help")) {
        std::cout << traceCommandsUsage();
        status = kExitDone;
    } else if (prepareReplay(line, argv[0], captureArguments, status, replayCaptures)) status = kExitDone;
    else captureArguments.clear();
    return true;
}

std::string traceCommandsUsage() {
    return "  trace-to-scenario LOG [--out FILE] [--process PID] [--session N] [--frames DIR]\n"
           "            turn a tracing library's log into an emulator scenario that\n"
           "            answers as the scanner library did (to FILE, or printed);\n"
           "            lists the sessions found and takes the last one of the process\n"
           "            that made the most calls unless told otherwise\n"
           "  replay LOG [--process PID] [--session N] [--frames DIR] [capture options]\n"
           "            convert and play it at once: the plug-in against the emulator\n"
           "            (--scanner-lib names it), the timeline printed as capture\n"
           "            prints it; the scenario is kept in the --out folder; recorded\n"
           "            frames, when the log has them, stand in for synthetic prints\n"
           "  trace-summary LOG\n"
           "            sessions, scanners, captures, touches, fake fingers and every\n"
           "            failure by entry point and error, for reading a long log\n";
}
