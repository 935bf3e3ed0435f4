// zocap trace-to-scenario: a trace log's session as an emulator scenario,
// also the first half of the replay.
#ifndef TOOLS_TRACETOSCENARIOCOMMAND_H
#define TOOLS_TRACETOSCENARIOCOMMAND_H

#include <ostream>

#include "tools/cli/CommandLine.h"
#include "tools/trace/SessionConverter.h"

// Reads the log and converts the chosen session; notes (sessions found,
// frames missing) go to notes, problems to the error stream.
bool convertTrace(const Options& options, std::ostream& notes, ConvertedScenario& converted);

int runTraceToScenario(const Options& options);

#endif
