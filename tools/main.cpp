// zocap: a host for the capture plug-in, for trying a scanner (or the
// emulator) out and for looking at what the plug-in delivers.
#include <iostream>
#include <string>
#include <vector>

#include "platform/diagnostics.h"
#include "tools/capture/EventPrinter.h"
#include "tools/capture/PluginCommand.h"
#include "tools/cli/CommandDocs.h"
#include "tools/cli/CommandLine.h"
#include "tools/cli/ExitStatus.h"
#include "tools/cli/Interrupt.h"
#include "tools/cli/JsonLines.h"
#include "tools/doctor/Doctor.h"
#include "tools/files/Convert.h"
#include "tools/files/Synth.h"
#include "tools/trace/HostReplay.h"
#include "tools/trace/ReplayCommand.h"
#include "tools/trace/TraceSummaryCommand.h"
#include "tools/trace/TraceToScenarioCommand.h"

namespace {

int runCommand(Options options, const char* argv0) {
    // Reading a trace log is stopped by Ctrl-C at once; the rest finish
    // what they hold first.
    if (options.command == Command::TraceToScenario) return runTraceToScenario(options);
    if (options.command == Command::TraceSummary) return runTraceSummary(options);
    installInterruptHandler();
    switch (options.command) {
        case Command::Doctor: return runDoctor(options, argv0);
        case Command::Convert: return runConvert(options);
        case Command::Synth: return runSynth(options);
        case Command::Replay: {
            const int status = prepareReplay(options);
            if (status != kExitDone) return status;
            if (preparedHostSteps().empty()) return runPluginCommand(options, argv0);
            return runPluginCommand(options, argv0, [&options](ZoCaptureBase* capture, PlatformLibrary scanner) {
                return replayHost(capture, scanner, preparedHostSteps(),
                                  static_cast<int64_t>(options.timeoutSeconds * 1000.0), options.outputDirectory);
            });
        }
        // live and enroll run a capture session too.
        default: return runPluginCommand(options, argv0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    startToolClock();
    // In UTF-8 from here on, whatever language the names are in.
    const std::vector<std::string> arguments = platformCommandLineArguments(argc, argv);
    const char* const argv0 = arguments.empty() ? "zocap" : arguments.front().c_str();
    // For the build, which installs what they print; not in the help.
    if (arguments.size() == 2 && arguments[1] == "--man")
        return std::cout << manualPage() << std::flush ? kExitDone : kExitError;
    if (arguments.size() == 2 && arguments[1] == "--bash-completion")
        return std::cout << bashCompletion() << std::flush ? kExitDone : kExitError;
    ParsedCommandLine parsed = parseCommandLine(arguments);
    if (!parsed.ok) {
        std::cerr << "zocap: " << parsed.error << "\n(zocap --help tells the usage)" << std::endl;
        return kExitUsage;
    }
    const Options& options = parsed.options;
    if (options.help) {
        std::cout << (options.commandGiven ? commandUsageText(options.command) : usageText());
        return kExitDone;
    }
    const int status = runCommand(options, argv0);
    // The last line tells a script reading only the JSON how it ended.
    if (options.json) JsonLines(std::cout).write(JsonObject("exit").field("status", status));
    return status;
}
