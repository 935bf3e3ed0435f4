// Converting a trace log's session into an emulator scenario, for the
// trace-to-scenario and replay commands.
#ifndef TOOLS_TRACETOSCENARIO_H
#define TOOLS_TRACETOSCENARIO_H

#include <ostream>

#include "tools/trace/SessionConverter.h"
#include "tools/cli/TraceCommandLine.h"

// Reads the log and converts the chosen session; notes (sessions found,
// frames missing) go to notes, problems to the error stream.
bool convertTrace(const TraceCommandLine& line, std::ostream& notes, ConvertedScenario& converted);

int runTraceToScenario(const TraceCommandLine& line);
int runTraceSummary(const TraceCommandLine& line);

#endif
